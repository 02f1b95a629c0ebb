// The printer device: the first printer port as an unbuffered byte stream
// that reports device conditions.  FilePrinter is the real one; tests
// drive a fake.
#pragma once

#include <cstddef>

#include "core/fault.h"

namespace grovan {

enum class PrinterStatus {
  Ok,
  Refused,  // refused without a device condition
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
  // A run of bytes, exactly as writeByte of each in turn: it stops at the
  // first refused byte, `written` telling how many went out before it.  A
  // device may take the run in one go only if that is what it would do
  // with the bytes one by one (a printer in memory); the real printer
  // keeps one write per byte.
  virtual PrinterStatus writeBytes(const unsigned char* bytes, std::size_t count,
                                   std::size_t& written) {
    for (written = 0; written < count; ++written) {
      const PrinterStatus status = writeByte(bytes[written]);
      if (status != PrinterStatus::Ok) return status;
    }
    return PrinterStatus::Ok;
  }
  // printerClose: no bytes are added.
  virtual void close() = 0;
};

// The fault a failed write raises ("Device timeout", "Out of paper", ...).
// A failed open always raises "Device unavailable".
FaultCode faultForPrinterStatus(PrinterStatus status);

}  // namespace grovan
