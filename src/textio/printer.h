// The printer device: the first printer port as an unbuffered byte stream
// that reports device conditions.  FilePrinter is the real one; tests
// drive a fake.
#pragma once

#include "textio/fault.h"

namespace grovan {

enum class PrinterStatus {
  Ok,
  Refused,       // refused without a device condition
  NotReady,
  OutOfPaper,
  WriteFault,
  AbsentDevice,
  Other,
};

class Printer {
 public:
  virtual ~Printer() = default;
  // printerOpen: Ok, or any other status for a refusal.
  virtual PrinterStatus open() = 0;
  // printerWriteByte: one byte, at once.
  virtual PrinterStatus writeByte(unsigned char byte) = 0;
  // printerClose: no bytes are added.
  virtual void close() = 0;
};

// The fault a failed write raises ("Device timeout", "Out of paper", ...).
// A failed open always raises "Device unavailable".
FaultCode faultForPrinterStatus(PrinterStatus status);

}  // namespace grovan
