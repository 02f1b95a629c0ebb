// A small model of an xterm-like screen for tests: it plays back the bytes
// a console received (characters, CR, LF, BEL and the control sequences
// the line editor and the print statements use) and tells what the rows
// show and where the cursor stands.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace grovan::testing {

class ScreenModel {
 public:
  // With lineFeedReturns, LF also goes to the first column, as it reads in
  // a file of redirected output.
  explicit ScreenModel(int width = 80, int height = 24, bool lineFeedReturns = false);

  void play(std::string_view bytes);
  // The window changes its size as xterm's does: no row is wrapped anew;
  // rows are cut or filled at the right; a shorter window loses rows at the
  // top (into the rows scrolled off) while the cursor would be below it,
  // then at the bottom; the cursor keeps its row and column, within the
  // window.
  void resize(int width, int height);

  // Every row from the first one written, the rows scrolled off the top
  // included, trailing blanks removed; trailing empty rows are dropped
  // unless the cursor stands on them.
  std::vector<std::string> rows() const;
  // The rows the window shows now, top to bottom, trailing blanks removed.
  std::vector<std::string> screenRows() const;
  // The cursor's row in the window.
  int cursorScreenRow() const { return row_; }
  // The cursor, as a row index into rows() and a column.
  int cursorRow() const { return scrolled_ + row_; }
  int cursorColumn() const { return column_; }
  int beeps() const { return beeps_; }

 private:
  void put(char c);
  void lineFeed();
  void control(char final, const std::vector<int>& numbers, bool privateMode);
  std::string& line(int row);

  int width_;
  bool lineFeedReturns_;
  int height_;
  std::vector<std::string> history_;  // rows scrolled off the top
  std::vector<std::string> screen_;
  int scrolled_ = 0;
  int row_ = 0;
  int column_ = 0;
  bool pendingWrap_ = false;
  int savedRow_ = 0;
  int savedColumn_ = 0;
  int beeps_ = 0;
};

}  // namespace grovan::testing
