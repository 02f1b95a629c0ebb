#include "devices/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "devices/write_all.h"

namespace grovan {

namespace {

// Everything the handlers touch is plain data written before they can run.
volatile sig_atomic_t installed = 0;
volatile sig_atomic_t breakFlag = 0;
int wakePipe[2] = {-1, -1};

volatile sig_atomic_t terminalSaved = 0;
int terminalFd = -1;
termios savedSettings{};
volatile sig_atomic_t cursorChanged = 0;
int cursorFd = -1;

const int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT};

void onInterrupt(int) {
  const int savedErrno = errno;
  breakFlag = 1;
  if (wakePipe[1] >= 0) {
    const char byte = 1;
    (void)!::write(wakePipe[1], &byte, 1);  // a full pipe is already awake
  }
  errno = savedErrno;
}

void onEndingSignal(int signal) {
  restoreTerminalState();
  // Blocked while this handler runs, the signal raised again is delivered
  // with its default action as soon as the handler returns.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void drainWakePipe() {
  if (wakePipe[0] < 0) return;
  char bytes[64];
  while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

void restoreAtExit() { restoreTerminalState(); }

void setHandler(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read sees EINTR
  sigaction(signal, &action, nullptr);
}

}  // namespace

void installSignalHandlers() {
  if (installed) return;
  if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) wakePipe[0] = wakePipe[1] = -1;
  std::atexit(restoreAtExit);
  setHandler(SIGPIPE, SIG_IGN);
  setHandler(SIGINT, onInterrupt);
  for (int signal : ENDING_SIGNALS) setHandler(signal, onEndingSignal);
  installed = 1;
}

void restoreDefaultSignals() {
  if (!installed) return;
  for (int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) setHandler(signal, SIG_DFL);
  installed = 0;
  if (wakePipe[0] >= 0) {
    ::close(wakePipe[0]);
    ::close(wakePipe[1]);
    wakePipe[0] = wakePipe[1] = -1;
  }
}

bool takeBreak() {
  if (!breakFlag) return false;
  breakFlag = 0;
  drainWakePipe();
  return true;
}

int breakWakeFd() { return wakePipe[0]; }

void rememberTerminal(int fd, const termios& settings) {
  terminalSaved = 0;
  terminalFd = fd;
  savedSettings = settings;
  terminalSaved = 1;
}

void rememberCursorChanged(int fd) {
  cursorFd = fd;
  cursorChanged = 1;
}

void restoreTerminalState() {
  if (terminalSaved) {
    terminalSaved = 0;
    while (tcsetattr(terminalFd, TCSANOW, &savedSettings) != 0 && errno == EINTR) {
    }
  }
  if (cursorChanged) {
    cursorChanged = 0;
    writeAll(cursorFd, CURSOR_DEFAULT_SEQUENCE, sizeof CURSOR_DEFAULT_SEQUENCE - 1);
  }
}

void endWithSignal(int signal) {
  restoreTerminalState();
  ::signal(signal, SIG_DFL);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  _exit(128 + signal);  // a signal whose default action is to go on
}

}  // namespace grovan
