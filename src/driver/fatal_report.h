// The end of every run: the fault or stop report on the console, the exit
// pause, the printer closed.
#pragma once

#include <string>
#include <string_view>

#include "core/fault.h"
#include "devices/console.h"
#include "io/print_statement.h"

namespace grovan {

inline constexpr const char* MODULE_NAME = "GROVAN";

// Exit codes of the program.
inline constexpr int EXIT_STOPPED = 0;
inline constexpr int EXIT_FAULT = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_BREAK = 130;

// Hands over what the statement in progress had produced (a printer that
// refuses it turns the fault into its own), writes the report of the fault
// to the console, runs exitPause when input and output are both the
// terminal, closes the printer and returns the exit code for the end: 0
// after the stop, 130 after a break, 1 after any other fault.  The code of
// the fault reported goes to `reported` when it is given.
int reportFatal(const Fault& fault, Console& console, PrintStatements& output,
                FaultCode* reported = nullptr);

// "Hit any key to return to system" and the wait for a key, with the
// cursor shown; only when the console input and output are both the
// terminal.  Window events are not keys: after a stop the text is shown
// again on a new row.  A SIGTERM, SIGHUP or SIGQUIT during the pause ends
// it as a key would (holdEndingSignals).
void exitPause(Console& console);

// The line for standard error once the run has ended with a fault and the
// terminal is back: "grovan: MESSAGE" and a line end, or for a printer
// condition "grovan: MESSAGE: PATH: REASON", with the printer's path and
// the system's text for the errno of the call that failed (without the
// reason when there was none).  Empty after the stop and a break.
std::string faultDiagnostic(FaultCode code, std::string_view printerPath, int printerErrno);

}  // namespace grovan
