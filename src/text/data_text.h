// The text of a data file: its cases, each a name and its values, read
// from the bytes as they come.
//
// The format:
//   - UTF-8 text (a byte-order mark at the very start is skipped), or
//     UTF-16 of either byte order with its byte-order mark, read as the
//     same text.  Bytes that are not UTF-8 refuse the text, and so does a
//     NUL.  Lines end at LF, at CR LF or at a CR alone; a last line without
//     an end counts.
//   - A line that is empty or blank, or whose first non-blank character is
//     '#', is skipped.
//   - The first line that is not skipped decides the separator of every
//     line: a semicolon when it holds one outside double quotes, else a
//     comma when it holds one, else a tab when it holds one, else runs of
//     blanks.  With semicolons a comma in a value is its decimal point.
//   - Blanks (spaces and tabs) at both ends of a field are dropped.  A field
//     may be enclosed in double quotes ("" inside stands for one quote);
//     only blanks may follow the closing quote, and a quote inside a field
//     that does not begin with one is refused.  With semicolons, commas or
//     tabs, two separators with nothing but blanks between them, or one at
//     the end of a line, leave an empty field, which is refused.
//   - The first line that is not skipped is a header when its first field
//     is empty, when none of its other fields (with NameColumn::None: of
//     its fields) is a number, or when the options say so.  One with some
//     fields that are numbers and some that are not is refused.  A header
//     has as many fields as the cases or one fewer.
//   - Every other line is a case: a name (1 to NAME_LIMIT bytes of text
//     without control characters) and its values; with NameColumn::None
//     every field is a value and the cases are named 1 to N.  A value is
//     one number as an answer would give it (readNumberItem), the whole
//     field, with at least one digit, within the range of a stored value,
//     whatever the field's length.  Every case has the same number of
//     values, at least 1; there are 2 to DATA_CASE_LIMIT cases.
//   - With NameColumn::Decide, a file whose names are all numbers is
//     refused (it most likely has no column of names) unless its header
//     shows a column of names: an empty first field, or one field fewer
//     than the cases.
//
// Invariants: what is kept is the values read so far, every name, the
// first characters of the header's first fields (for messages), and one
// field in progress: its first FIELD_KEEP bytes and the text its number
// reads as (FieldNumber, bounded whatever the field's length); never a
// whole line or the whole text, so memory grows with the cases and
// values, not with the size of the text.  Every byte is looked at a few
// times at most, by each layer of the reader once (by up to four
// splitters on the first line that is not skipped, where the separator is
// not known until the line shows it, and once more where a line is first
// tried as a plain case line whole), so the time is linear in the size of
// the text.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/arithmetic.h"
#include "text/field_number.h"

namespace grovan {

inline constexpr long DATA_CASE_LIMIT = 32767;
// The report shows this many characters of a name.
inline constexpr std::size_t NAME_WIDTH = 8;
// The bytes of a field kept as text; a name may be no longer.
inline constexpr std::size_t FIELD_KEEP = 4096;
inline constexpr std::size_t NAME_LIMIT = FIELD_KEEP;

// Where the cases' names are.
enum class NameColumn {
  Decide,  // the first column, unless every name is a number (refused)
  First,   // the first column, numbers or not
  None,    // no column: every field is a value, the cases are named 1 to N
};

struct DataTextOptions {
  bool header = false;  // the first line that is not skipped is a header
  NameColumn names = NameColumn::Decide;
};

struct DataTable {
  long caseCount = 0;
  long variableCount = 0;
  std::vector<std::string> names;  // whole, UTF-8, blanks at their ends dropped
  std::vector<Real32> values;      // case by case: value j of case i at (i-1) x V + j-1
  // Per variable, its name from the header, shortened, or empty where the
  // header gave none (or there is no header).
  std::vector<std::string> variableNames;

  Real32 value(long i, long j) const {
    return values[static_cast<std::size_t>((i - 1) * variableCount + (j - 1))];
  }
};

// What the report shows of a name: its first NAME_WIDTH characters,
// blanks at the end of them dropped.
std::string shortName(std::string_view name);

// A refused text: the line at fault (0 where no one line is) and what is
// wrong with it.
class DataTextError : public std::exception {
 public:
  DataTextError(long line, std::string message) : line_(line), message_(std::move(message)) {}
  long line() const { return line_; }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  long line_;
  std::string message_;
};

// Reads a data text piece by piece: feed() every piece in order, then
// finish().  Both throw DataTextError at the first rule broken.  A plain
// case line is taken whole, and inside other lines the bytes are taken a
// stretch at a time; byte at a time, every byte goes through the whole
// reader on its own, which is slower and gives the same table or the same
// refusal (the tests' reference).
class DataTextReader {
 public:
  // byteAtATime: test seam.
  explicit DataTextReader(bool byteAtATime = false);
  explicit DataTextReader(const DataTextOptions& options, bool byteAtATime = false);
  ~DataTextReader();
  DataTextReader(const DataTextReader&) = delete;
  DataTextReader& operator=(const DataTextReader&) = delete;

  void feed(std::string_view bytes);
  DataTable finish();

 private:
  class State;
  std::unique_ptr<State> state_;
};

// The whole text at once.  // test seam
DataTable readDataText(std::string_view text, const DataTextOptions& options = {});

}  // namespace grovan
