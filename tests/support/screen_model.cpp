/*
 * Turns a stream of terminal output into rows of characters and a cursor. play() splits the bytes,
 * giving printable ones to put() and finished sequences to control(); lineFeed() scrolls for both
 * an LF and a wrapped line. Rows that leave the top move to history_, and scrolled_ grows with
 * them, so cursorRow() fits the rows of rows(). Apart from private sequences, which are skipped,
 * unknown output throws, so a test fails rather than compares a wrong screen.
 */
#include "support/screen_model.h"

#include <algorithm>
#include <stdexcept>

namespace grovan::testing {

ScreenModel::ScreenModel(int width, int height, bool lineFeedReturns)
    : width_(width),
      lineFeedReturns_(lineFeedReturns),
      height_(height),
      screen_(height, std::string(width, ' ')) {}

std::string& ScreenModel::line(int row) { return screen_[static_cast<std::size_t>(row)]; }

// The column stays as it is; in the bottom row the top row goes to history_ instead and row_ keeps
// its value.
void ScreenModel::lineFeed() {
  pendingWrap_ = false;
  if (row_ + 1 < height_) {
    ++row_;
    return;
  }
  history_.push_back(screen_.front());
  screen_.erase(screen_.begin());
  screen_.emplace_back(width_, ' ');
  ++scrolled_;
}

void ScreenModel::put(char c) {
  // The wrap waits for the next character: at width 80 the 80th leaves the cursor in column 79,
  // and the 81st moves down first. Wrapping at once would add an empty row when CR LF follows a
  // full one.
  if (pendingWrap_) {
    column_ = 0;
    lineFeed();
  }
  line(row_)[static_cast<std::size_t>(column_)] = c;
  if (column_ + 1 < width_) {
    ++column_;
  } else {
    pendingWrap_ = true;
  }
}

void ScreenModel::control(char final, const std::vector<int>& numbers, bool privateMode) {
  if (privateMode) return;  // cursor visibility and the like
  // A missing or zero count moves by 1, while J and K need the real 0 to tell "from the cursor on"
  // from 2, "the whole".
  const int n = numbers.empty() || numbers[0] == 0 ? 1 : numbers[0];
  const int first = numbers.empty() ? 0 : numbers[0];
  pendingWrap_ = false;
  switch (final) {
    case 'A':
      row_ = std::max(0, row_ - n);
      break;
    case 'B':
      row_ = std::min(height_ - 1, row_ + n);
      break;
    case 'C':
      column_ = std::min(width_ - 1, column_ + n);
      break;
    case 'D':
      column_ = std::max(0, column_ - n);
      break;
    case 'H': {
      // Positions count from 1: 12;34 gives row_ 11 and column_ 33 on 80 by 24.
      row_ = std::clamp(n, 1, height_) - 1;
      const int c = numbers.size() > 1 && numbers[1] > 0 ? numbers[1] : 1;
      column_ = std::clamp(c, 1, width_) - 1;
      break;
    }
    case 'J':
      if (first == 2) {
        for (auto& r : screen_) r.assign(static_cast<std::size_t>(width_), ' ');
      } else if (first == 0) {
        line(row_).replace(static_cast<std::size_t>(column_), std::string::npos,
                           static_cast<std::size_t>(width_ - column_), ' ');
        for (int r = row_ + 1; r < height_; ++r)
          line(r).assign(static_cast<std::size_t>(width_), ' ');
      }
      break;
    case 'K':
      if (first == 2) line(row_).assign(static_cast<std::size_t>(width_), ' ');
      if (first == 0) {
        line(row_).replace(static_cast<std::size_t>(column_), std::string::npos,
                           static_cast<std::size_t>(width_ - column_), ' ');
      }
      break;
    case 'm':
    case 'q':
      break;  // attributes, cursor shape
    case 'n':
      break;  // a question to the terminal (where the cursor is): the screen stays
    default:
      throw std::runtime_error(std::string("ScreenModel: unknown sequence ending in ") + final);
  }
}

void ScreenModel::play(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      column_ = 0;
      pendingWrap_ = false;
    } else if (c == '\n') {
      lineFeed();
      if (lineFeedReturns_) column_ = 0;
    } else if (c == '\t') {
      column_ = std::min(width_ - 1, (column_ / 8 + 1) * 8);
    } else if (c == '\a') {
      ++beeps_;
    } else if (c == '\x1b' && i + 1 < bytes.size() &&
               (bytes[i + 1] == '7' || bytes[i + 1] == '8')) {
      if (bytes[++i] == '7') {
        savedRow_ = row_;
        savedColumn_ = column_;
      } else {
        row_ = savedRow_;
        column_ = savedColumn_;
      }
    } else if (c == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      bool privateMode = i < bytes.size() && bytes[i] == '?';
      if (privateMode) ++i;
      std::vector<int> numbers{0};
      // Stops on the final byte, which control() gets; "1;5" has become {1, 5} by then. A sequence
      // cut off by the end of the bytes throws, since nothing is kept for a later play().
      for (; i < bytes.size() && (bytes[i] < 0x40 || bytes[i] > 0x7E); ++i) {
        if (bytes[i] >= '0' && bytes[i] <= '9')
          numbers.back() = numbers.back() * 10 + (bytes[i] - '0');
        else if (bytes[i] == ';')
          numbers.push_back(0);
      }
      if (i >= bytes.size()) throw std::runtime_error("ScreenModel: unfinished sequence");
      if (numbers.size() == 1 && numbers[0] == 0) numbers.clear();
      control(bytes[i], numbers, privateMode);
    } else if (static_cast<unsigned char>(c) >= 32) {
      // Bytes count, not characters: a UTF-8 letter of two bytes fills two columns.
      put(c);
    } else {
      throw std::runtime_error("ScreenModel: unexpected control byte " + std::to_string(int(c)));
    }
  }
}

void ScreenModel::resize(int width, int height) {
  // From 24 rows to 10 with the cursor in row 15, six rows go to history_ and the cursor lands in
  // row 9; the resize below cuts the rest from the bottom, and history_ does not get those.
  while (height_ > height && row_ >= height) {
    history_.push_back(screen_.front());
    screen_.erase(screen_.begin());
    --height_;
    --row_;
    ++scrolled_;
  }
  width_ = width;
  height_ = height;
  screen_.resize(static_cast<std::size_t>(height),
                 std::string(static_cast<std::size_t>(width), ' '));
  for (auto& r : screen_) r.resize(static_cast<std::size_t>(width), ' ');
  column_ = std::min(column_, width - 1);
  row_ = std::min(row_, height - 1);
  pendingWrap_ = false;
}

std::vector<std::string> ScreenModel::screenRows() const {
  std::vector<std::string> shown = screen_;
  // For a blank row the search gives npos, and npos + 1 is 0, so the whole row is erased.
  for (auto& r : shown) r.erase(r.find_last_not_of(' ') + 1);
  return shown;
}

std::vector<std::string> ScreenModel::rows() const {
  std::vector<std::string> all = history_;
  all.insert(all.end(), screen_.begin(), screen_.end());
  for (auto& r : all) r.erase(r.find_last_not_of(' ') + 1);
  while (all.size() > static_cast<std::size_t>(cursorRow() + 1) && all.back().empty())
    all.pop_back();
  return all;
}

}  // namespace grovan::testing
