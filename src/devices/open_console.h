// The console of the run, chosen by whether standard input is a terminal.
#pragma once

#include <memory>

#include "devices/console.h"

namespace grovan {

// Installs the process's signal handling, then a TerminalConsole (raw
// mode) when standard input is a terminal, a RedirectedConsole otherwise.
// A TerminalConsole puts the terminal back when it is destroyed; any other
// way out puts it back through restoreTerminalState (devices/signals.h).
std::unique_ptr<Console> openConsole();

}  // namespace grovan
