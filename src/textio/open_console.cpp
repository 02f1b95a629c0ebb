/*
 * Installs the signal handlers before any console exists, then chooses by standard input alone: a
 * terminal gets TerminalConsole, anything else RedirectedConsole, wherever output goes.
 */
#include "textio/open_console.h"

#include <unistd.h>

#include "textio/redirected_console.h"
#include "textio/signals.h"
#include "textio/terminal_console.h"

namespace grovan {

std::unique_ptr<Console> openConsole() {
  installSignalHandlers();
  if (isatty(STDIN_FILENO) == 1) return std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO);
  return std::make_unique<RedirectedConsole>(STDIN_FILENO, STDOUT_FILENO);
}

void restoreConsole() { restoreTerminalState(); }

}  // namespace grovan
