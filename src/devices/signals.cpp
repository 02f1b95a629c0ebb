#include "devices/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/fault.h"
#include "devices/write_all.h"

namespace grovan {

namespace {

// Everything the handlers touch is plain data written before they can run,
// or flags and pointers that are read and written whole.
volatile sig_atomic_t installed = 0;
volatile sig_atomic_t terminalInstalled = 0;
volatile sig_atomic_t breakFlag = 0;
volatile sig_atomic_t windowFlag = 0;
volatile sig_atomic_t continueFlag = 0;
volatile sig_atomic_t continues = 0;  // SIGCONTs seen, to tell a stop that did not happen
int wakePipe[2] = {-1, -1};

volatile sig_atomic_t terminalSaved = 0;
int terminalFd = -1;
termios savedSettings{};
termios rawSettings{};
volatile sig_atomic_t cursorChanged = 0;
int cursorFd = -1;
std::atomic<const char*> cursorSequence{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);
std::atomic<void (*)()> endingWriteOut{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free);

const int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT};
const int STOP_SIGNALS[] = {SIGTSTP, SIGTTIN, SIGTTOU};

// The exit pause holds the ending signals: one that comes then only ends
// the wait.
volatile sig_atomic_t endingHeld = 0;
volatile sig_atomic_t endingFlag = 0;

// The signals the program handles, and which of them its parent had set
// to be ignored (noted once, before the first handler is installed).
const int HANDLED_SIGNALS[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGWINCH,
                               SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU};
bool startNoted = false;
bool ignoredAtStart[NSIG] = {};

void noteStart() {
  if (startNoted) return;
  for (int signal : HANDLED_SIGNALS) {
    struct sigaction before {};
    ignoredAtStart[signal] =
        sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN;
  }
  startNoted = true;
}

void wake() {
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    (void)!::write(wakePipe[1], &byte, 1);  // a full pipe is already awake
  }
}

void setTerminal(const termios& settings) {
  while (tcsetattr(terminalFd, TCSANOW, &settings) != 0 && errno == EINTR) {
  }
}

// The terminal may be changed only by the foreground process group: from
// the background, tcsetattr would stop the program (or, with SIGTTOU
// blocked, change the terminal under the shell).  A terminal that is not
// the controlling one has no foreground group to respect.
bool inForeground() {
  const pid_t group = tcgetpgrp(terminalFd);
  return group < 0 || group == getpgrp();
}

// The settings and the default cursor, without forgetting them.  From the
// background nothing is written either: with TOSTOP set, the write would
// raise SIGTTOU and so this handler again.
void putTerminalBack() {
  if (!terminalSaved || !inForeground()) return;
  setTerminal(savedSettings);
  if (cursorChanged)
    writeAll(cursorFd, CURSOR_DEFAULT_SEQUENCE, sizeof CURSOR_DEFAULT_SEQUENCE - 1);
}

// Raw mode and the cursor of the moment, as before the stop.
void takeTerminalAgain() {
  if (!terminalSaved || !inForeground()) return;
  setTerminal(rawSettings);
  const char* sequence = cursorSequence.load();
  if (cursorChanged && sequence != nullptr) writeAll(cursorFd, sequence, std::strlen(sequence));
}

// A signal ignored at start keeps being ignored: no handler is installed
// for it, and it is not handed back to its default action either.
void setHandler(int signal, void (*handler)(int)) {
  if (ignoredAtStart[signal]) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read sees EINTR
  sigaction(signal, &action, nullptr);
}

void onInterrupt(int) {
  const int savedErrno = errno;
  breakFlag = 1;
  wake();
  errno = savedErrno;
}

void onEndingSignal(int signal) {
  // Held by the exit pause, the signal only ends the wait: the run then
  // ends as after a key, the printer closed on the way.
  if (endingHeld) {
    const int savedErrno = errno;
    endingFlag = 1;
    wake();
    errno = savedErrno;
    return;
  }
  if (void (*writeOut)() = endingWriteOut.load()) writeOut();
  restoreTerminalState();
  // Blocked while this handler runs, the signal raised again is delivered
  // with its default action as soon as the handler returns.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void onWindowChange(int) {
  const int savedErrno = errno;
  windowFlag = 1;
  wake();
  errno = savedErrno;
}

void onContinue(int) {
  const int savedErrno = errno;
  continues = continues + 1;
  takeTerminalAgain();
  continueFlag = 1;
  wake();
  errno = savedErrno;
}

// Raises the signal with its default action, the signal unblocked for the
// moment of the raise and blocked again after it (a handler that raises
// its own signal runs with it blocked): a stop stops here, an ending
// signal ends the program.
void raiseWithDefaultAction(int signal) {
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  sigprocmask(SIG_BLOCK, &only, nullptr);
}

// The terminal goes back, then the program stops by the signal's own
// default action, so that the shell sees the signal it sent.  SIGCONT's
// handler runs before raise() returns.  A stop that the system drops (a
// process group without a shell to continue it) leaves the program
// running: it takes the terminal again as after a SIGCONT.
void onStopSignal(int signal) {
  const int savedErrno = errno;
  putTerminalBack();
  const sig_atomic_t before = continues;
  raiseWithDefaultAction(signal);
  setHandler(signal, onStopSignal);
  if (continues == before) {
    takeTerminalAgain();
    continueFlag = 1;
    wake();
  }
  errno = savedErrno;
}

void drainWakePipe() {
  if (wakePipe[0] < 0) return;
  char bytes[64];
  while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

bool take(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  flag = 0;
  drainWakePipe();
  return true;
}

void restoreAtExit() { restoreTerminalState(); }

// A defect ends the program as an ending signal does: what the printer
// holds is written out, and the terminal is put back.
void cleanUpAfterDefect() {
  if (void (*writeOut)() = endingWriteOut.load()) writeOut();
  restoreTerminalState();
}

volatile sig_atomic_t loadingOnTerminal = 0;
constexpr int INTERRUPTED_EXIT_CODE = 128 + SIGINT;  // as a shell shows a SIGINT

void onInterruptWhileLoading(int) {
  if (loadingOnTerminal) _exit(INTERRUPTED_EXIT_CODE);
  ::signal(SIGINT, SIG_DFL);
  ::raise(SIGINT);
}

}  // namespace

void endOnInterruptWhileLoading(bool terminal) {
  noteStart();
  loadingOnTerminal = terminal ? 1 : 0;
  setHandler(SIGINT, onInterruptWhileLoading);
}

void installSignalHandlers() {
  if (installed) return;
  noteStart();
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
  std::atexit(restoreAtExit);
  setDefectCleanup(
      cleanUpAfterDefect);  // a defect, too, prints what is held and puts the terminal back
  setHandler(SIGPIPE, SIG_IGN);
  setHandler(SIGXFSZ, SIG_IGN);
  setHandler(SIGINT, onInterrupt);
  for (int signal : ENDING_SIGNALS) setHandler(signal, onEndingSignal);
  installed = 1;
}

void installTerminalSignalHandlers() {
  if (terminalInstalled) return;
  installSignalHandlers();
  setHandler(SIGWINCH, onWindowChange);
  setHandler(SIGCONT, onContinue);
  for (int signal : STOP_SIGNALS) setHandler(signal, onStopSignal);
  terminalInstalled = 1;
}

void restoreDefaultSignals() {
  if (terminalInstalled) {
    for (int signal : {SIGWINCH, SIGCONT, SIGTSTP, SIGTTIN, SIGTTOU}) setHandler(signal, SIG_DFL);
    terminalInstalled = 0;
    windowFlag = 0;
    continueFlag = 0;
  }
  endingHeld = 0;
  endingFlag = 0;
  if (!installed) return;
  // SIGPIPE and SIGXFSZ stay ignored to the end: the last words on
  // standard error may go to a closed pipe or to a file at its size limit,
  // and must not kill the program.
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) setHandler(signal, SIG_DFL);
  installed = 0;
  if (wakePipe[0] >= 0) {
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
  }
}

bool takeBreak() { return take(breakFlag); }
bool breakIsPending() { return breakFlag != 0; }
bool takeEndingSignal() { return take(endingFlag); }

void holdEndingSignals() { endingHeld = 1; }
bool takeWindowChange() { return take(windowFlag); }
bool takeContinue() { return take(continueFlag); }

int breakWakeFd() { return wakePipe[0]; }

void rememberTerminal(int fd, const termios& original, const termios& raw) {
  terminalSaved = 0;
  terminalFd = fd;
  savedSettings = original;
  rawSettings = raw;
  terminalSaved = 1;
}

void rememberCursorChanged(int fd, const char* currentSequence) {
  cursorFd = fd;
  cursorSequence.store(currentSequence);
  cursorChanged = 1;
}

void restoreTerminalState() {
  if (terminalSaved) {
    terminalSaved = 0;
    if (inForeground()) setTerminal(savedSettings);
  }
  if (cursorChanged) {
    cursorChanged = 0;
    writeAll(cursorFd, CURSOR_DEFAULT_SEQUENCE, sizeof CURSOR_DEFAULT_SEQUENCE - 1);
  }
}

void setEndingWriteOut(void (*writeOut)()) { endingWriteOut.store(writeOut); }

EndingSignalsDeferred::EndingSignalsDeferred() {
  sigset_t ending;
  sigemptyset(&ending);
  for (int signal : ENDING_SIGNALS) sigaddset(&ending, signal);
  pthread_sigmask(SIG_BLOCK, &ending, &before_);
}

EndingSignalsDeferred::~EndingSignalsDeferred() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

void endWithSignal(int signal) {
  restoreTerminalState();
  if (signal < NSIG && ignoredAtStart[signal]) _exit(128 + signal);
  raiseWithDefaultAction(signal);
  _exit(128 + signal);  // a signal whose default action is to go on
}

}  // namespace grovan
