// The faults that end the program, and how they travel to the one place
// that reports them.
//
// Nothing in grovan recovers from a fault.  Any operation that meets one
// calls raiseFault(), which throws a Fault; only the top of the program
// (and tests) catch it, and the top of the program hands it to
// reportFatal() and ends.  The stop after "N" and the break key take the
// same road.
//
// A defect of the program itself (a broken invariant: never an answer, a
// file or a device) takes one other road, defect(), and no other: not
// assert, abort or an exception of its own.  An exception that nothing
// catches is a defect too.
#pragma once

#include <cstdint>
#include <exception>
#include <source_location>
#include <string>
#include <string_view>

namespace grovan {

enum class FaultCode : int {
  IllegalFunctionCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  DivisionByZero = 11,
  DeviceTimeout = 24,
  DeviceFault = 25,
  OutOfPaper = 27,
  DeviceIOError = 57,
  InputPastEnd = 62,
  DeviceUnavailable = 68,
  Stop = 1000,   // "N" at the closing question
  Break = 1001,  // Ctrl+C while an answer is typed
};

// The text the console shows for a fault: "Overflow", "STOP", "*Break*", ...
std::string_view faultMessage(FaultCode code);

// "hhhh:hhhh": eight upper-case hexadecimal digits naming a place in the
// program: a hash of the file's own name, the bare name of the function
// the place is in (every instance of a template alike) and the place's
// column.  The same place always gives the same digits, on every build;
// lines added or removed elsewhere, above the place included, leave them.
// Places in different files or functions, or at different columns of one
// function, give different digits; two raise sites of one function that
// stand at the same column share them, so a new raise site is put where
// its function has none at that column.
std::string faultAddress(const std::source_location& where);

class Fault : public std::exception {
 public:
  Fault(FaultCode code, const std::source_location& where) : code_(code), where_(where) {}
  FaultCode code() const { return code_; }
  const std::source_location& where() const { return where_; }
  const char* what() const noexcept override;

 private:
  FaultCode code_;
  std::source_location where_;
};

[[noreturn]] void raiseFault(FaultCode code,
                             const std::source_location& where = std::source_location::current());

// Ends the program on a defect: runs the cleanup set below (the terminal
// put back), writes "grovan: defect: WHAT (FILE:LINE)" on standard error
// and aborts (SIGABRT, a core dump where the system keeps one).
[[noreturn]] void defect(std::string_view what,
                         const std::source_location& where = std::source_location::current());

// Sets what a defect runs before the program ends: one function, safe to
// call more than once and in a signal handler (a defect may come from any
// thread).  From then on an exception that nothing catches is reported as
// a defect, with its what(), instead of by the runtime's own terminate.
void setDefectCleanup(void (*cleanup)());

}  // namespace grovan
