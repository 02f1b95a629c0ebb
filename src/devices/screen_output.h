// The output half of both real consoles: standard output through write(2),
// each call's bytes in one write (a short one goes on from the first byte
// not taken), so that a statement or a redraw reaches the screen whole and
// at once, the prompt before the program waits, a report before it ends.
#pragma once

#include <string_view>

#include "devices/console.h"

namespace grovan {

class ScreenOutput {
 public:
  explicit ScreenOutput(int fd);

  bool isTerminal() const { return terminal_; }
  void writeBytes(std::string_view bytes);
  // Underline (steady), block (steady) or hidden; only to a terminal.  The
  // way out (restoreTerminalState) puts the default cursor back.
  void setCursorShape(CursorShape shape);
  int width() const;

 private:
  int fd_;
  bool terminal_;
};

// A real console's screen half, shared by the terminal and the redirected
// console: every output operation goes to standard output.
class ScreenConsole : public Console {
 public:
  explicit ScreenConsole(int outputFd) : output_(outputFd) {}

  void writeText(std::string_view bytes) override { output_.writeBytes(bytes); }
  void setCursorShape(CursorShape shape) override { output_.setCursorShape(shape); }
  int width() override { return output_.width(); }
  bool outputIsTerminal() override { return output_.isTerminal(); }

 protected:
  ScreenOutput output_;
};

// The sequences for each cursor shape.
std::string_view cursorShapeSequence(CursorShape shape);

}  // namespace grovan
