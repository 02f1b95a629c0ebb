// The console of the run, chosen by whether standard input is a terminal.
#pragma once

#include <memory>

#include "devices/console.h"

namespace grovan {

// Installs the process's signal handling, then a TerminalConsole (raw
// mode) when standard input is a terminal, a RedirectedConsole otherwise.
// A TerminalConsole puts the terminal back when it is destroyed; call
// restoreConsole() before ending the program in any other way.
std::unique_ptr<Console> openConsole();

// Puts back the terminal's settings and cursor (nothing in redirected
// mode); safe to call more than once.
void restoreConsole();

}  // namespace grovan
