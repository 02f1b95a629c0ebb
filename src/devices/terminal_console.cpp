#include "devices/terminal_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "devices/signals.h"

namespace grovan {

termios rawSettings(const termios& original) {
  termios raw = original;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

TerminalConsole::TerminalConsole(int inputFd, int outputFd)
    : ScreenConsole(outputFd, true, inputFd),
      inputFd_(inputFd),
      inputTerminal_(isatty(inputFd) == 1) {
  termios original{};
  if (!inputTerminal_ || tcgetattr(inputFd_, &original) != 0) return;
  installTerminalSignalHandlers();
  const termios raw = rawSettings(original);
  rememberTerminal(inputFd_, original, raw);
  while (tcsetattr(inputFd_, TCSANOW, &raw) != 0) {
    if (errno != EINTR) return;
  }
}

TerminalConsole::~TerminalConsole() { restore(); }

void TerminalConsole::restore() { restoreTerminalState(); }

bool TerminalConsole::readInto(int timeoutMs, bool& timedOut) {
  timedOut = false;
  pollfd waits[2] = {{inputFd_, POLLIN, 0}, {breakWakeFd(), POLLIN, 0}};
  const int ready = poll(waits, waits[1].fd >= 0 ? 2 : 1, timeoutMs);
  if (ready < 0) return errno == EINTR;
  if (ready == 0) {
    timedOut = true;
    return true;
  }
  if (waits[0].revents == 0) return true;  // the break woke us
  unsigned char bytes[256];
  const ssize_t got = ::read(inputFd_, bytes, sizeof bytes);
  if (got < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
  if (got == 0) return false;
  for (ssize_t i = 0; i < got; ++i) decoder_.feed(bytes[i]);
  return true;
}

Key TerminalConsole::readKey() {
  for (;;) {
    if (takeBreak() || takeEndingSignal()) return Key{KeyKind::Break, 0, 0};
    // After a stop the window may have changed too, unseen in the background.
    if (takeContinue()) {
      (void)takeWindowChange();
      return Key{KeyKind::Continued, 0, 0};
    }
    if (takeWindowChange()) return Key{KeyKind::WindowChanged, 0, 0};
    if (decoder_.hasKey()) return decoder_.takeKey();
    const int timeoutMs = decoder_.pending() ? KeyDecoder::ESCAPE_WAIT_MS : -1;
    bool timedOut = false;
    if (ended_ || !readInto(timeoutMs, timedOut)) {
      decoder_.clear();
      return Key{KeyKind::Break, 0, 0};
    }
    if (timedOut) decoder_.timeout();
  }
}

void TerminalConsole::dropWindowEvents() {
  (void)takeContinue();
  (void)takeWindowChange();
}

void TerminalConsole::discardTypeAhead() {
  if (inputTerminal_) tcflush(inputFd_, TCIFLUSH);
  decoder_.clear();
  (void)takeBreak();
}

bool TerminalConsole::breakPending() {
  if (breakIsPending() || ended_) return true;
  if (decoder_.keyCount() < TYPE_AHEAD_KEPT) {
    bool timedOut = false;
    ended_ = !readInto(0, timedOut);
  }
  return ended_ || breakIsPending() || decoder_.holdsBreak();
}

void TerminalConsole::pause() {
  timespec left{0, 100 * 1000 * 1000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace grovan
