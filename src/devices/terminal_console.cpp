/*
 * Puts the keyboard's terminal into raw mode and turns its bytes and the pending signal marks into
 * keys. readInto() moves bytes into decoder_, for readKey() when it must wait and for
 * breakPending() without waiting, so keys typed during a run are kept for the next read.
 * askCursorPlace() reads the same descriptor and feeds the decoder what it finds around the
 * terminal's answer. The way back to the original settings is shared with the signal handlers,
 * through rememberTerminal() and restoreTerminalState().
 */
#include "devices/terminal_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "devices/signals.h"

namespace grovan {

termios rawSettings(const termios& original) {
  termios raw = original;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // Without ISIG, Ctrl-C arrives as a byte for the decoder instead of raising SIGINT.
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
  // Remembered before the switch to raw mode, so that a signal arriving between the two already
  // finds the settings to put back.
  rememberTerminal(inputFd_, original, raw);
  while (tcsetattr(inputFd_, TCSANOW, &raw) != 0) {
    if (errno != EINTR) return;
  }
}

TerminalConsole::~TerminalConsole() { restore(); }

void TerminalConsole::restore() { restoreTerminalState(); }

// False means that the input has ended or failed. An interrupted wait, a wake-up and a timeout all
// return true, so that the caller looks at the signal marks again before it waits.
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
    // Signal marks come before keys already decoded, so a break is not held up behind type-ahead.
    if (takeBreak() || takeEndingSignal()) return Key{KeyKind::Break, 0, 0};
    // After a stop the window may have changed too, unseen in the background.
    if (takeContinue()) {
      (void)takeWindowChange();
      return Key{KeyKind::Continued, 0, 0};
    }
    if (takeWindowChange()) return Key{KeyKind::WindowChanged, 0, 0};
    if (decoder_.hasKey()) return decoder_.takeKey();
    // Only a half-received sequence limits the wait; when the time runs out, decoder_.timeout()
    // settles it. Otherwise the wait lasts until input or a signal.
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
  // At the limit nothing more is read, and further input stays with the terminal. The end of input
  // is kept in ended_, since it counts as a break from then on.
  if (decoder_.keyCount() < TYPE_AHEAD_KEPT) {
    bool timedOut = false;
    ended_ = !readInto(0, timedOut);
  }
  return ended_ || breakIsPending() || decoder_.holdsBreak();
}

namespace {

// Picks the answer ESC [ row ; column R out of the bytes that come back,
// the keys typed around it aside.
class CursorAnswer {
 public:
  // Takes one byte; the bytes that turn out not to be part of the answer
  // go to `other`.  True once the answer is whole.
  template <typename Other>
  bool feed(unsigned char byte, Other&& other) {
    const bool fits = held_.empty() ? byte == 0x1b
                      : held_.size() == 1
                          ? byte == '['
                          : (byte >= '0' && byte <= '9') || byte == ';' || byte == 'R';
    // An arrow key's ESC [ A is held up to the A, which does not fit, and then all three bytes are
    // passed on in order. An ESC that does not fit may start the real answer, so it is held
    // afresh.
    if (!fits) {
      for (unsigned char b : held_) other(b);
      held_.clear();
      if (byte == 0x1b)
        held_.push_back(byte);
      else
        other(byte);
      return false;
    }
    held_.push_back(byte);
    if (byte != 'R') return false;
    return parse();
  }
  template <typename Other>
  void giveBack(Other&& other) {
    for (unsigned char b : held_) other(b);
    held_.clear();
  }
  CursorPlace place() const { return place_; }

 private:
  bool parse() {
    // Drops ESC [ in front and R behind: ESC [ 5;12R leaves 5;12, which becomes row 4 and column
    // 11, counted from 0.
    const std::string text(held_.begin() + 2, held_.end() - 1);
    held_.clear();
    const std::size_t semicolon = text.find(';');
    if (semicolon == std::string::npos || semicolon == 0 || semicolon + 1 == text.size() ||
        text.size() > 12)
      return false;
    place_.row = std::stoi(text.substr(0, semicolon)) - 1;
    place_.column = std::stoi(text.substr(semicolon + 1)) - 1;
    return true;
  }

  std::string held_;
  CursorPlace place_;
};

int millisecondsSince(const timespec& start) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The nanosecond part may be negative: from 1.9 s to 2.1 s it gives 1000 - 800 = 200.
  return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 +
                          (now.tv_nsec - start.tv_nsec) / 1000000);
}

}  // namespace

std::optional<CursorPlace> TerminalConsole::askCursorPlace() {
  if (!inputTerminal_ || cursorUnanswered_ || ended_) return std::nullopt;
  static constexpr char QUERY[] = "\x1b[6n";
  // Asked on the keyboard's descriptor, because standard output may be a pipe.
  if (::write(inputFd_, QUERY, sizeof QUERY - 1) != static_cast<ssize_t>(sizeof QUERY - 1)) {
    cursorUnanswered_ = true;
    return std::nullopt;
  }
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  CursorAnswer answer;
  auto key = [this](unsigned char byte) { decoder_.feed(byte); };
  // The limit covers the whole exchange: each round waits only for what is left, so steady typing
  // or signals cannot prolong it.
  for (int waited = 0; waited < CURSOR_ANSWER_WAIT_MS; waited = millisecondsSince(start)) {
    pollfd ready{inputFd_, POLLIN, 0};
    const int got = poll(&ready, 1, CURSOR_ANSWER_WAIT_MS - waited);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    unsigned char bytes[64];
    const ssize_t count = ::read(inputFd_, bytes, sizeof bytes);
    if (count <= 0) break;
    for (ssize_t i = 0; i < count; ++i) {
      if (!answer.feed(bytes[i], key)) continue;
      for (ssize_t j = i + 1; j < count; ++j) decoder_.feed(bytes[j]);
      return answer.place();
    }
  }
  answer.giveBack(key);
  // A terminal that failed to answer once is not asked again, which spares later calls the same
  // wait.
  cursorUnanswered_ = true;
  return std::nullopt;
}

void TerminalConsole::pause() {
  timespec left{0, 100 * 1000 * 1000};
  // nanosleep() stores the unslept time in left, so a signal does not shorten the pause.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace grovan
