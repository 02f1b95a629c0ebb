// The output half of both real consoles: standard output through write(2),
// each call's bytes at once, so that the prompt is on the screen before
// the program waits and a report is complete before it ends.
#pragma once

#include <string_view>

#include "devices/console.h"

namespace grovan {

class ScreenOutput {
 public:
  explicit ScreenOutput(int fd);

  bool isTerminal() const { return terminal_; }
  void writeBytes(std::string_view bytes);
  void writeChar(unsigned char byte);
  // CR LF on a terminal, LF otherwise.
  void writeLineEnd();
  // Cursor moves and the like: only to a terminal.
  void writeControl(std::string_view sequence);
  void clear();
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

  void writeChar(unsigned char byte) override { output_.writeChar(byte); }
  void writeLineEnd() override { output_.writeLineEnd(); }
  void writeControl(std::string_view sequence) override { output_.writeControl(sequence); }
  void clear() override { output_.clear(); }
  void setCursorShape(CursorShape shape) override { output_.setCursorShape(shape); }
  int width() override { return output_.width(); }
  bool outputIsTerminal() override { return output_.isTerminal(); }

 protected:
  ScreenOutput output_;
};

// The sequences for each cursor shape.
std::string_view cursorShapeSequence(CursorShape shape);

}  // namespace grovan
