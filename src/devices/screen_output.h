// The output half of both real consoles: standard output through write(2),
// each call's bytes in one write (a short one goes on from the first byte
// not taken), so that a statement or a redraw reaches the screen whole and
// at once, the prompt before the program waits, a report before it ends.
//
// The cursor's sequences follow the console's mode, not where standard
// output goes: in terminal mode they go out also to a pipe or a file.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <string_view>

#include "devices/console.h"

namespace grovan {

class ScreenOutput {
 public:
  // terminalBytes: terminal mode.  The window's size is asked of fd, or
  // of sizeFd when fd is not a terminal (the keyboard's terminal, when
  // standard output is a pipe).
  ScreenOutput(int fd, bool terminalBytes, int sizeFd = -1);

  // Whether standard output itself is a terminal.
  bool isTerminal() const { return terminal_; }
  // The common case in one call: the screen takes every byte.
  void writeBytes(std::string_view bytes) {
    if (bytes.empty()) return;
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written != static_cast<ssize_t>(bytes.size())) [[unlikely]]
      writeRest(bytes, written);
  }
  // Underline (steady), block (steady) or hidden; only in terminal mode.
  // The way out (restoreTerminalState) puts the default cursor back.
  void setCursorShape(CursorShape shape);
  // The window's columns and rows (80 and 24 when they cannot be told).
  int width() const;
  int height() const;

 private:
  void writeRest(std::string_view bytes, ssize_t written);

  int fd_;
  bool terminal_;
  bool terminalBytes_;
  int sizeFd_;
};

// A real console's screen half, shared by the terminal and the redirected
// console: every output operation goes to standard output.
class ScreenConsole : public Console {
 public:
  ScreenConsole(int outputFd, bool terminalBytes, int sizeFd = -1)
      : output_(outputFd, terminalBytes, sizeFd) {}

  void writeText(std::string_view bytes) override { output_.writeBytes(bytes); }
  void setCursorShape(CursorShape shape) override { output_.setCursorShape(shape); }
  int width() override { return output_.width(); }
  int height() override { return output_.height(); }
  bool outputIsTerminal() override { return output_.isTerminal(); }

 protected:
  ScreenOutput output_;
};

}  // namespace grovan
