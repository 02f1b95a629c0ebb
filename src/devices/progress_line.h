// One line on standard error that says how far long work has come, drawn
// in place and erased without a trace.
//
// Invariants:
//   - nothing is ever written unless the descriptor is a terminal;
//   - a drawing is CR, the text cut to one column less than the window's
//     width (so that it never wraps onto a second row), ESC [ K; the
//     erasing is CR ESC [ K, and only after a drawing: the row and the
//     cursor's column are then as before the first drawing, when the
//     cursor stood at the start of an empty row;
//   - each drawing and erasing is one write(2).
#pragma once

#include <string>
#include <string_view>

namespace grovan {

class ProgressLine {
 public:
  // The line on fd, drawn only when fd is a terminal.
  explicit ProgressLine(int fd);
  // Test seam: the line on fd as if it were a terminal (terminal) of the
  // given width, or not one.
  ProgressLine(int fd, bool terminal, int width);

  bool active() const { return terminal_; }
  bool drawn() const { return drawn_; }
  void draw(std::string_view text);
  void erase();

 private:
  int columns() const;

  int fd_;
  bool terminal_;
  int width_;  // 0: asked of the terminal at each drawing
  bool drawn_ = false;
  std::string bytes_;
};

}  // namespace grovan
