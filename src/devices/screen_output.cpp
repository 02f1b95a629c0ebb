#include "devices/screen_output.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "devices/signals.h"

namespace grovan {

namespace {

constexpr int DEFAULT_WIDTH = 80;
constexpr int DEFAULT_HEIGHT = 24;

// The window's size from the first of the descriptors that is a terminal.
winsize windowSize(int fd, int sizeFd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0) return size;
  size = winsize{};
  if (sizeFd >= 0 && ioctl(sizeFd, TIOCGWINSZ, &size) == 0) return size;
  return winsize{};
}

// The sequences for each cursor shape.
std::string_view cursorShapeSequence(CursorShape shape) {
  switch (shape) {
    case CursorShape::Underline:
      return "\x1b[4 q\x1b[?25h";
    case CursorShape::HalfBlock:
      return "\x1b[2 q\x1b[?25h";
    case CursorShape::Hidden:
      return "\x1b[?25l";
  }
  return {};
}

}  // namespace

ScreenOutput::ScreenOutput(int fd, bool terminalBytes, int sizeFd)
    : fd_(fd), terminal_(isatty(fd) == 1), terminalBytes_(terminalBytes), sizeFd_(sizeFd) {}

// Console output is taken to succeed: a write that cannot go on (a closed
// pipe, a vanished terminal) drops the rest; a non-blocking descriptor
// that is full is waited for, so no byte is lost.  This goes on after a
// first call that took fewer bytes than given, or failed.
void ScreenOutput::writeRest(std::string_view bytes, ssize_t written) {
  const char* next = bytes.data();
  size_t left = bytes.size();
  for (;;) {
    if (written > 0) {
      next += written;
      left -= static_cast<size_t>(written);
      if (left == 0) return;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd wait{fd_, POLLOUT, 0};
      (void)poll(&wait, 1, -1);
    } else if (written == 0 || errno != EINTR) {
      return;  // the rest is dropped
    }
    written = ::write(fd_, next, left);
  }
}

void ScreenOutput::setCursorShape(CursorShape shape) {
  if (!terminalBytes_) return;
  const std::string_view sequence = cursorShapeSequence(shape);
  rememberCursorChanged(fd_, sequence.data());  // a literal: NUL-terminated
  writeBytes(sequence);
}

int ScreenOutput::width() const {
  const winsize size = windowSize(fd_, sizeFd_);
  return size.ws_col > 0 ? size.ws_col : DEFAULT_WIDTH;
}

int ScreenOutput::height() const {
  const winsize size = windowSize(fd_, sizeFd_);
  return size.ws_row > 0 ? size.ws_row : DEFAULT_HEIGHT;
}

}  // namespace grovan
