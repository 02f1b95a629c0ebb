/*
 * Hands faults to reportFatal() on fake devices and compares the screen text, the exit code and
 * the use of the printer with what a user should get. The screen tests go through report(), which
 * runs one fault on a console of their choice and returns what was left, and masked(), which hides
 * the address digits. Tests that queue keys for the pause or leave a printer statement unfinished
 * set up their devices themselves. The address and the two mappings, from fault to message and
 * from printer status to fault, are checked by direct calls without a console.
 */
#include "driver/fatal_report.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/fake_devices.h"

namespace grovan {
namespace {

using testing::FakeConsole;
using testing::FakePrinter;

// One raise place serves the tests whose result does not depend on the digits of its address.
const std::source_location kPlace = std::source_location::current();

// The report with the eight digits of the address written as hhhh:hhhh.
std::string masked(const std::string& screen) {
  // Only a well-formed address is replaced, so one with lower-case or missing digits stays in the
  // text and fails the comparison.
  return std::regex_replace(screen, std::regex("address [0-9A-F]{4}:[0-9A-F]{4}"),
                            "address hhhh:hhhh");
}

struct Ended {
  std::string screen;
  int exitCode;
  FakeConsole console;
};

// The console comes by value: the caller's own stays as it was, and the counters to check are
// those of the returned copy.
Ended report(FakeConsole console, FaultCode code) {
  FakePrinter printer;
  PrintStatements output(console, printer);
  console.anyKeyWhenEmpty = true;
  const int exitCode = reportFatal(Fault(code, kPlace), console, output);
  return Ended{console.screen, exitCode, console};
}

TEST(FatalReport, FormsOnARedirectedConsole) {
  struct Case {
    FaultCode code;
    const char* screen;
    int exitCode;
  };
  // STOP has an empty row before it and exits with 0, as a normal end. Break shows neither module
  // nor address and exits with 130, the shell's 128 plus 2 for SIGINT. The other faults here exit
  // with 1.
  const Case cases[] = {
      {FaultCode::Stop, "\n\nSTOP in module GROVAN   at address hhhh:hhhh\n", 0},
      {FaultCode::DivisionByZero, "\nDivision by zero in module GROVAN   at address hhhh:hhhh\n",
       1},
      {FaultCode::Overflow, "\nOverflow in module GROVAN   at address hhhh:hhhh\n", 1},
      {FaultCode::OutOfPaper, "\nOut of paper in module GROVAN   at address hhhh:hhhh\n", 1},
      {FaultCode::InputPastEnd, "\nInput past end in module GROVAN   at address hhhh:hhhh\n", 1},
      {FaultCode::Break, "*Break*", 130},
  };
  for (const Case& c : cases) {
    const Ended run = report(FakeConsole::redirected(), c.code);
    EXPECT_EQ(masked(run.screen), c.screen) << faultMessage(c.code);
    EXPECT_EQ(run.exitCode, c.exitCode) << faultMessage(c.code);
    EXPECT_EQ(run.console.pauses, 0) << "no exit pause without a terminal";
    EXPECT_EQ(run.console.keysWaitedFor, 0);
  }
}

TEST(FatalReport, ExitPauseOnATerminal) {
  const Ended stop = report(FakeConsole::terminal(), FaultCode::Stop);
  // The pause begins with its own CR LF. After the STOP row, which is already ended, that gives an
  // empty row; after "*Break*", which has no line end, it only ends the row, so the second screen
  // below has no empty one.
  EXPECT_EQ(masked(stop.screen),
            "\r\n\r\nSTOP in module GROVAN   at address hhhh:hhhh\r\n"
            "\r\nHit any key to return to system\r\n");
  EXPECT_EQ(stop.console.pauses, 1);
  EXPECT_EQ(stop.console.keysWaitedFor, 1);
  EXPECT_EQ(stop.exitCode, 0);

  FakeConsole console = FakeConsole::terminal();
  console.typeText("2");  // typed ahead: dropped, never taken as the pause's key
  const Ended broken = report(console, FaultCode::Break);
  EXPECT_EQ(broken.screen, "*Break*\r\nHit any key to return to system\r\n");
  EXPECT_EQ(broken.console.keysWaitedFor, 1);
  EXPECT_GE(broken.console.discards, 2);
  EXPECT_EQ(broken.exitCode, 130);
}

// Window events are no key press: the pause goes on, and after a stop it
// shows its text again on a new row.  The cursor shows while it waits.
TEST(FatalReport, ExitPauseWaitsThroughWindowEvents) {
  // Discarding is only counted here and leaves the queue alone; otherwise the keys queued before
  // the call could be dropped before the pause reads them.
  struct KeysAfterTheDelay : FakeConsole {
    KeysAfterTheDelay() : FakeConsole(true, true) {}
    void discardTypeAhead() override { ++discards; }  // these come after it
  } console;
  console.typeKey(KeyKind::WindowChanged);
  console.typeKey(KeyKind::Continued);
  console.typeText("x");
  exitPause(console);
  // Two events come before the key but the text stands there only twice, so just one of them, the
  // continue after a stop, shows it again.
  EXPECT_EQ(console.screen,
            "\r\nHit any key to return to system\r\nHit any key to return to system\r\n");
  EXPECT_TRUE(console.keys.empty());
  // The shape is set once for the whole pause, not again when the text is repeated.
  EXPECT_EQ(console.shapes, std::vector<CursorShape>{CursorShape::Underline});
}

TEST(FatalReport, PauseOnlyWhenInputAndOutputAreBothTheTerminal) {
  // One side is the terminal and the other is redirected, each way round.
  for (auto [in, out] : {std::pair{true, false}, std::pair{false, true}}) {
    const Ended run = report(FakeConsole(in, out), FaultCode::Overflow);
    EXPECT_EQ(run.console.pauses, 0);
    EXPECT_EQ(run.screen.find("Hit any key"), std::string::npos);
  }
}

TEST(FatalReport, AbandonsThePrinterStatementAndClosesThePrinter) {
  FakeConsole console = FakeConsole::redirected();
  FakePrinter printer;
  PrintStatements output(console, printer);
  output.beginPrinterStatement();
  // NO_GAP leaves the line unended, so the fault arrives in the middle of a statement.
  output.printText("HALF A LINE", NO_GAP);
  EXPECT_EQ(reportFatal(Fault(FaultCode::OutOfPaper, kPlace), console, output), 1);
  EXPECT_EQ(printer.bytes, "HALF A LINE") << "no CR, LF or form feed is added";
  EXPECT_EQ(printer.closes, 1);
  EXPECT_FALSE(printer.isOpen);
  EXPECT_NE(console.screen.find("Out of paper in module"), std::string::npos);
}

TEST(FatalReport, AddressIsStableForAPlaceAndDiffersBetweenPlaces) {
  // The two places differ in column as well as line, because "first" is one letter shorter than
  // "second". The address does not change with the line alone, so names of equal length would give
  // both the same address and fail the test.
  const auto first = std::source_location::current();
  const auto second = std::source_location::current();
  EXPECT_EQ(faultAddress(first), faultAddress(first));
  EXPECT_NE(faultAddress(first), faultAddress(second));
  EXPECT_TRUE(std::regex_match(faultAddress(first), std::regex("[0-9A-F]{4}:[0-9A-F]{4}")));
}

TEST(FatalReport, EveryFaultHasItsMessage) {
  const std::pair<FaultCode, const char*> messages[] = {
      {FaultCode::IllegalFunctionCall, "Illegal function call"},
      {FaultCode::Overflow, "Overflow"},
      {FaultCode::OutOfMemory, "Out of memory"},
      {FaultCode::DivisionByZero, "Division by zero"},
      {FaultCode::DeviceTimeout, "Device timeout"},
      {FaultCode::DeviceFault, "Device fault"},
      {FaultCode::OutOfPaper, "Out of paper"},
      {FaultCode::DeviceIOError, "Device I/O error"},
      {FaultCode::DeviceUnavailable, "Device unavailable"},
      {FaultCode::InputPastEnd, "Input past end"},
      {FaultCode::Stop, "STOP"},
      {FaultCode::Break, "*Break*"},
  };
  for (auto [code, message] : messages) EXPECT_EQ(faultMessage(code), message);
}

TEST(FatalReport, PrinterConditionsMapToTheirFaults) {
  // AbsentDevice and Refused share one fault, so the status cannot be told back from the fault.
  const std::pair<PrinterStatus, FaultCode> mapping[] = {
      {PrinterStatus::NotReady, FaultCode::DeviceTimeout},
      {PrinterStatus::OutOfPaper, FaultCode::OutOfPaper},
      {PrinterStatus::WriteFault, FaultCode::DeviceFault},
      {PrinterStatus::AbsentDevice, FaultCode::DeviceUnavailable},
      {PrinterStatus::Refused, FaultCode::DeviceUnavailable},
      {PrinterStatus::Other, FaultCode::DeviceIOError},
  };
  for (auto [status, code] : mapping) EXPECT_EQ(faultForPrinterStatus(status), code);
}

}  // namespace
}  // namespace grovan
