/*
 * Redraws one terminal row in place, building each drawing in a reused buffer so that it goes out
 * as a single writeAll() call. erase() needs only drawn_, since draw() sets it after its own
 * terminal check.
 */
#include "devices/progress_line.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "devices/write_all.h"

namespace grovan {

namespace {

constexpr std::string_view ERASE = "\r\x1b[K";
constexpr int DEFAULT_COLUMNS = 80;

}  // namespace

ProgressLine::ProgressLine(int fd) : ProgressLine(fd, isatty(fd) == 1, 0) {}

ProgressLine::ProgressLine(int fd, bool terminal, int width)
    : fd_(fd), terminal_(terminal), width_(width) {}

int ProgressLine::columns() const {
  if (width_ > 0) return width_;
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return DEFAULT_COLUMNS;
}

void ProgressLine::draw(std::string_view text) {
  if (!terminal_) return;
  const auto room = static_cast<std::size_t>(columns() - 1);
  bytes_.clear();  // not assign(): through replace, GCC 12 sees an overlap (-Wrestrict)
  bytes_.push_back('\r');
  bytes_.append(text.substr(0, room));
  // The clear follows the text, so a shorter text leaves no tail of a longer one behind.
  bytes_.append("\x1b[K");
  writeAll(fd_, bytes_);
  drawn_ = true;
}

void ProgressLine::erase() {
  if (!drawn_) return;
  writeAll(fd_, ERASE);
  drawn_ = false;
}

}  // namespace grovan
