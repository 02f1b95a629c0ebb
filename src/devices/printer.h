// The printer device: the first printer port as an unbuffered stream of
// bytes that reports device conditions.  FilePrinter is the real one; tests
// drive a fake.
//
// The print statements hand a device or a FIFO the bytes of one statement
// in one call, as soon as the statement has produced them; the device
// takes them all at once or stops at the first call that fails.  A device
// that says so (a spool file) may be given many statements in one call
// instead, up to its gather limit; the bytes held back meanwhile are the
// caller's, and the device writes them out itself only when an ending
// signal ends the program first.
#pragma once

#include <atomic>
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

// The bytes a caller holds back for a gathering device: `size` bytes at
// `bytes`.  A signal handler reads them, so each is stored only once what
// it describes is in place, and whoever writes them out takes them away
// first (size 0).
struct HeldBytes {
  std::atomic<const char*> bytes{nullptr};
  std::atomic<std::size_t> size{0};
};
static_assert(std::atomic<const char*>::is_always_lock_free);
static_assert(std::atomic<std::size_t>::is_always_lock_free);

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
  // How many bytes may be given in one call, gathered from many
  // statements, once the device is open; 0 when each statement must go out
  // on its own (a device, a FIFO).
  virtual std::size_t gatherLimit() const { return 0; }
  // The bytes held back for this device, which it writes out before
  // SIGTERM, SIGHUP or SIGQUIT ends the program; nullptr forgets them.
  virtual void watchHeld(HeldBytes* held) { (void)held; }
};

// The fault a failed write raises ("Device timeout", "Out of paper", ...).
// A failed open always raises "Device unavailable".
FaultCode faultForPrinterStatus(PrinterStatus status);

}  // namespace grovan
