// The printer device: the first printer port as an unbuffered stream of
// bytes that reports device conditions.  FilePrinter is the real one; tests
// drive a fake.
//
// The print statements hand the device the bytes of one statement in one
// call, as soon as the statement has produced them; the device takes them
// all at once or stops at the first call that fails.
#pragma once

#include <cstddef>
#include <string_view>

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
  // Opens the device: Ok, or any other status for a refusal.
  virtual PrinterStatus open() = 0;
  // The bytes, in order and at once.  Ok when the device took every one;
  // otherwise the condition of the call that failed, with `taken` telling
  // how many bytes the device took before it: those stay printed, the
  // rest are lost.
  virtual PrinterStatus write(std::string_view bytes, std::size_t& taken) = 0;
  // Closes the device; no bytes are added.
  virtual void close() = 0;
};

// The fault a failed write raises ("Device timeout", "Out of paper", ...).
// A failed open always raises "Device unavailable".
FaultCode faultForPrinterStatus(PrinterStatus status);

}  // namespace grovan
