/*
 * Sets up signal handling, then builds the console that suits standard input.
 */
#include "devices/open_console.h"

#include <unistd.h>

#include "devices/redirected_console.h"
#include "devices/signals.h"
#include "devices/terminal_console.h"

namespace grovan {

std::unique_ptr<Console> openConsole() {
  installSignalHandlers();
  // isatty also returns 0 on an error, so a closed standard input counts as redirected.
  if (isatty(STDIN_FILENO) == 1)
    return std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO);
  return std::make_unique<RedirectedConsole>(STDIN_FILENO, STDOUT_FILENO);
}

}  // namespace grovan
