// The end of every run: the fault or stop report on the console, the exit
// pause, the printer closed.
#pragma once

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
// after the stop, 130 after a break, 1 after any other fault.
int reportFatal(const Fault& fault, Console& console, PrintStatements& output);

// "Hit any key to return to system" and the wait for a key; only when the
// console input and output are both the terminal.
void exitPause(Console& console);

}  // namespace grovan
