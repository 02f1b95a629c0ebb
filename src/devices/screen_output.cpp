#include "devices/screen_output.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "devices/signals.h"

namespace grovan {

namespace {

constexpr int DEFAULT_WIDTH = 80;

}  // namespace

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

ScreenOutput::ScreenOutput(int fd) : fd_(fd), terminal_(isatty(fd) == 1) {}

// Console output is taken to succeed: a write that cannot go on (a closed
// pipe, a vanished terminal) drops the rest; a non-blocking descriptor
// that is full is waited for, so no byte is lost.
void ScreenOutput::writeBytes(std::string_view bytes) {
  const char* next = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd_, next, left);
    if (written > 0) {
      next += written;
      left -= static_cast<size_t>(written);
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd wait{fd_, POLLOUT, 0};
      (void)poll(&wait, 1, -1);
      continue;
    }
    return;
  }
}

void ScreenOutput::setCursorShape(CursorShape shape) {
  if (!terminal_) return;
  rememberCursorChanged(fd_);
  writeBytes(cursorShapeSequence(shape));
}

int ScreenOutput::width() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return DEFAULT_WIDTH;
}

}  // namespace grovan
