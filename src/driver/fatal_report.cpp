#include "driver/fatal_report.h"

#include <string>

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
  name.resize(8, ' ');
  return name;
}

}  // namespace

void exitPause(Console& console) {
  if (!console.isTerminal()) return;
  console.writeLineEnd();
  console.writeText("Hit any key to return to system");
  console.pause();
  console.discardTypeAhead();
  (void)console.readKey();
  console.writeLineEnd();
}

int reportFatal(const Fault& raised, Console& console, PrintStatements& output) {
  const Fault fault = output.abandonStatement(raised);
  const FaultCode code = fault.code();
  if (code == FaultCode::Break) {
    console.discardTypeAhead();
    console.writeText(faultMessage(code));
  } else {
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
