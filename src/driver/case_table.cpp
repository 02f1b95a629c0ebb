/*
 * Turns lines of comma-separated text into the workspace's case names and data matrix. A cursor
 * keeps a row and a position within it; a read converts the item found there and then steps past
 * its separator, so the loader simply asks for a name and that case's values in turn. Cases may
 * run across line ends, and a shortage, a surplus or a bad number ends in defect().
 */
#include "driver/case_table.h"

#include <string>

#include "core/fault.h"
#include "text/item_input.h"

namespace grovan {

const std::array<std::string_view, 5> BUILT_IN_CASE_LINES = {
    " ROMANS, 66.78, 24.39, 5.88, 2.94, 1stCORR, 67.62, 24.24, 5.58, 2.55",
    " 2ndCOR, 60.19, 26.96, 8.78, 4.08, GALAT, 68.45, 25.67, 2.67, 3.21",
    " PHILIP, 41.18, 28.43, 18.63, 11.76, COLOS, 28.40, 39.51, 20.99, 11.11",
    " 1stTHES, 41.98, 28.40, 9.88, 23.46, 1stTIM, 46.23, 35.85, 8.49, 9.43",
    " 2ndTIM, 51.41, 31.82, 12.50, 4.55, HEBRW, 50.00, 30.32, 11.94, 7.74",
};

namespace {

// Walks the items of a table of lines, one after another.
class ItemCursor {
 public:
  explicit ItemCursor(std::span<const std::string_view> lines) : lines_(lines) {}

  std::string nextText() {
    const TextItem item = readTextItem(line(), position_);
    passSeparator(item.end);
    return item.text;
  }

  Real32 nextNumber() {
    const NumberItem item = readNumberItem(line(), position_);
    if (item.refusal != ItemRefusal::None) fail("an item that is not a number");
    passSeparator(item.end);
    return item.value;
  }

  bool atEnd() const { return row_ >= lines_.size(); }

 private:
  // Reads go through here, so asking for an item beyond the last row fails before lines_ is
  // indexed.
  std::string_view line() const {
    if (atEnd()) fail("too few items");
    return lines_[row_];
  }

  // Blanks are passed over; then a comma leads to the next item on the line,
  // the end of the line to the first item of the next line.
  void passSeparator(std::size_t end) {
    const std::string_view text = lines_[row_];
    while (end < text.size() && (text[end] == ' ' || text[end] == '\t')) ++end;
    if (end >= text.size()) {
      ++row_;
      position_ = 0;
    } else if (text[end] == ',') {
      position_ = end + 1;
    } else {
      fail("an item not ended by a comma or the end of its line");
    }
  }

  [[noreturn]] void fail(const char* what) const {
    defect(std::string("case table: ") + what + " in line " + std::to_string(row_ + 1));
  }

  std::span<const std::string_view> lines_;
  std::size_t row_ = 0;
  std::size_t position_ = 0;
};

}  // namespace

void loadCaseTable(Workspace& ws) { loadCaseTable(ws, BUILT_IN_CASE_LINES); }

void loadCaseTable(Workspace& ws, std::span<const std::string_view> lines) {
  ItemCursor items(lines);
  for (long i = 1; i <= ws.CASE_COUNT; ++i) {
    ws.caseName(i) = items.nextText();
    for (long j = 1; j <= ws.VARIABLE_COUNT; ++j) {
      // Indices start at 1 and a variable's values lie together: with 10 cases, variable 2 of case
      // 3 goes to 3 + 1 * 10 = 13.
      ws.dataMatrix(i + (j - 1) * ws.CASE_COUNT) = items.nextNumber();
    }
  }
  if (!items.atEnd()) defect("case table: more items than the workspace holds");
}

}  // namespace grovan
