// The process's signal handling.
//
// SIGPIPE is ignored, so that a closed pipe is a refused write and not the
// end of the program.  SIGINT only raises a pending break, which the
// console takes at its next read.  SIGTERM, SIGHUP and SIGQUIT put the
// terminal back (its settings, the cursor's shape and visibility) and then
// end the program with the signal's own default action.
#pragma once

#include <termios.h>

namespace grovan {

// Installs the handlers; calling it again does nothing.
void installSignalHandlers();
// Hands SIGINT, SIGTERM, SIGHUP, SIGQUIT and SIGPIPE back to the system.
void restoreDefaultSignals();

// The break: set by SIGINT, taken (and cleared) by takeBreak().
bool takeBreak();
// A descriptor that is readable while a break is pending, to wait on
// beside the input with poll(2); -1 before installSignalHandlers().
int breakWakeFd();

// What the way out restores: the terminal settings to put back on fd, and
// that the cursor's shape or visibility was changed on cursorFd.
void rememberTerminal(int fd, const termios& settings);
void rememberCursorChanged(int cursorFd);
// Puts back what was remembered and forgets it; safe in a signal handler
// and when called more than once.
void restoreTerminalState();

// The sequences that give the terminal its default cursor, visible.
inline constexpr char CURSOR_DEFAULT_SEQUENCE[] = "\x1b[0 q\x1b[?25h";

// Ends the program through the signal's default action (after the break
// report of redirected mode, so that a calling shell sees the SIGINT).
[[noreturn]] void endWithSignal(int signal);

}  // namespace grovan
