// The process's signal handling.
//
// SIGPIPE and SIGXFSZ are ignored, so that a closed pipe and a file grown
// to its size limit (RLIMIT_FSIZE: EFBIG, "Out of paper") are refused
// writes and not the end of the program.  SIGINT only raises a pending
// break, which the console takes at its next read.  SIGTERM, SIGHUP and
// SIGQUIT first write out what the printer holds (the ending write-out),
// then put the terminal back (its settings, the cursor's shape and
// visibility) and end the program with the signal's own default action.
//
// In terminal mode the console adds the window and job-control signals:
// SIGWINCH marks the window as changed; SIGTSTP, SIGTTIN and SIGTTOU put
// the terminal back and stop the program; SIGCONT sets raw mode and the
// cursor of the moment again and marks the program as continued.  The
// console takes both marks at its next read, so that the line being
// edited is drawn again.  The terminal is touched only while the program's
// process group is the terminal's foreground group: a program in the
// background leaves the shell's terminal alone.
//
// A signal that the parent had set to be ignored (SIGHUP under nohup,
// SIGINT and SIGQUIT in a background job) stays ignored: no handler is
// installed for it, and it is never handed back to its default action.
#pragma once

#include <signal.h>
#include <termios.h>

namespace grovan {

// While the data file is read, before anything is shown: a SIGINT ends the
// program at once, with exit code 130 when the keys come from a terminal
// (terminal), by the SIGINT's own default action otherwise, so that a
// calling shell sees it.  installSignalHandlers() replaces this.
void endOnInterruptWhileLoading(bool terminal);

// Installs the handlers; calling it again does nothing.
void installSignalHandlers();
// Adds the handlers of SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU and SIGCONT
// (terminal mode only); calling it again does nothing.
void installTerminalSignalHandlers();
// Hands every signal above back to its default action (one ignored at
// start stays ignored), except SIGPIPE and SIGXFSZ, which stay ignored
// until the program ends.
void restoreDefaultSignals();

// The exit pause: from now until restoreDefaultSignals(), a SIGTERM,
// SIGHUP or SIGQUIT no longer ends the program at once but is kept as
// pending (takeEndingSignal()) and wakes the wait on breakWakeFd(), so
// that the run ends as after a key: the terminal put back, the last line
// on standard error written, the exit code of the end that was reported.
void holdEndingSignals();
bool takeEndingSignal();

// The break: set by SIGINT, taken (and cleared) by takeBreak(); looked at
// without taking it by breakIsPending().
bool takeBreak();
bool breakIsPending();
// The window changed size (SIGWINCH) / the program was continued after a
// stop (SIGCONT) since the last take; each taken and cleared.
bool takeWindowChange();
bool takeContinue();
// A descriptor that is readable while a break or one of the marks above is
// pending, to wait on beside the input with poll(2); -1 before
// installSignalHandlers().
int breakWakeFd();

// What the way out restores: the terminal settings to put back on fd (and
// the raw settings that SIGCONT sets again), and the cursor: that its
// shape or visibility was changed on cursorFd, and the sequence that gives
// it the shape of the moment again.  The sequence must stay valid for the
// whole run (a NUL-terminated constant).
void rememberTerminal(int fd, const termios& original, const termios& raw);
void rememberCursorChanged(int cursorFd, const char* currentSequence);
// Puts back what was remembered and forgets it; safe in a signal handler
// and when called more than once.
void restoreTerminalState();

// The sequences that give the terminal its default cursor, visible.
inline constexpr char CURSOR_DEFAULT_SEQUENCE[] = "\x1b[0 q\x1b[?25h";

// The ending write-out: what the ending signals' handlers call before
// anything else, so that the bytes a printer holds back for a regular file
// are printed when SIGTERM, SIGHUP or SIGQUIT ends the program.  It runs in
// a signal handler: it must be async-signal-safe.  nullptr for none.
void setEndingWriteOut(void (*writeOut)());

// While one lives, SIGTERM, SIGHUP and SIGQUIT wait on the calling thread
// (the one the worker team leaves them to), so that the ending write-out
// never runs while the same bytes are being written; one that came in the
// meantime is handled when it ends.
class EndingSignalsDeferred {
 public:
  EndingSignalsDeferred();
  ~EndingSignalsDeferred();
  EndingSignalsDeferred(const EndingSignalsDeferred&) = delete;
  EndingSignalsDeferred& operator=(const EndingSignalsDeferred&) = delete;

 private:
  sigset_t before_;
};

// Ends the program through the signal's default action (after the break
// report of redirected mode, so that a calling shell sees the SIGINT);
// with exit code 128 + signal for a signal ignored at start.
[[noreturn]] void endWithSignal(int signal);

}  // namespace grovan
