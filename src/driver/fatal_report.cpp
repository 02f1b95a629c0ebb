/*
 * Ends a run in a fixed order: the statement in progress is settled, the fault that results is
 * reported, the exit pause runs and the printer is closed. The line for standard error is built
 * apart from this, because the caller writes it only after the console is gone.
 */
#include "driver/fatal_report.h"

#include <cstring>
#include <string>

#include "devices/signals.h"

namespace grovan {

namespace {

int exitCodeFor(FaultCode code) {
  switch (code) {
    case FaultCode::Stop:
      return EXIT_STOPPED;
    case FaultCode::Break:
      return EXIT_BREAK;
    default:
      return EXIT_FAULT;
  }
}

// "GROVAN" filled with blanks to 8 characters.
std::string paddedModuleName() {
  std::string name = MODULE_NAME;
  // Six letters gain two blanks here; a name longer than 8 characters would be cut to 8.
  name.resize(8, ' ');
  return name;
}

bool isPrinterCondition(FaultCode code) {
  switch (code) {
    case FaultCode::DeviceTimeout:
    case FaultCode::DeviceFault:
    case FaultCode::OutOfPaper:
    case FaultCode::DeviceIOError:
    case FaultCode::DeviceUnavailable:
      return true;
    default:
      return false;
  }
}

constexpr std::string_view PAUSE_TEXT = "Hit any key to return to system";

}  // namespace

void exitPause(Console& console) {
  KeyInput* keys = console.keyInput();
  if (!keys || !console.outputIsTerminal()) return;
  // A window closed or a SIGTERM now ends the pause, not the program: the
  // cause of a fault still reaches standard error, the exit code stays.
  holdEndingSignals();
  console.writeLineEnd();
  console.setCursorShape(CursorShape::Underline);
  console.writeText(PAUSE_TEXT);
  keys->pause();
  // Keys typed before the text appeared must not end the pause, so they are dropped before the
  // first read.
  console.discardTypeAhead();
  for (;;) {
    const Key key = keys->readKey();
    if (key.kind == KeyKind::WindowChanged) continue;
    if (key.kind != KeyKind::Continued) break;
    console.writeLineEnd();
    console.writeText(PAUSE_TEXT);
  }
  console.writeLineEnd();
}

std::string faultDiagnostic(FaultCode code, std::string_view printerPath, int printerErrno) {
  if (code == FaultCode::Stop || code == FaultCode::Break) return {};
  std::string line = "grovan: ";
  line += faultMessage(code);
  // Other faults keep the bare message even when a path is passed in.
  if (isPrinterCondition(code) && !printerPath.empty()) {
    line += ": ";
    line += printerPath;
    if (printerErrno != 0) {
      line += ": ";
      line += std::strerror(printerErrno);
    }
  }
  line += '\n';
  return line;
}

int reportFatal(const Fault& raised, Console& console, PrintStatements& output,
                FaultCode* reported) {
  // The fault handed back may differ from the one raised, so the code, the address and the exit
  // code below all come from it.
  const Fault fault = output.abandonStatement(raised);
  const FaultCode code = fault.code();
  if (reported) *reported = code;
  if (code == FaultCode::Break) {
    console.discardTypeAhead();
    console.writeText(faultMessage(code));
  } else {
    // A stop gets one line end more than a fault, which leaves a blank row if the cursor was at
    // the start of a row.
    if (code == FaultCode::Stop) console.writeLineEnd();
    console.writeLineEnd();
    console.writeText(faultMessage(code));
    console.writeText(" in module ");
    console.writeText(paddedModuleName());
    console.writeText(" at address ");
    console.writeText(faultAddress(fault.where()));
    console.writeLineEnd();
  }
  exitPause(console);
  output.closePrinter();
  return exitCodeFor(code);
}

}  // namespace grovan
