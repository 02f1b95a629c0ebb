// The text of a data file: its cases, each a name and its values, read
// from the bytes as they come.
//
// The format:
//   - Lines end at LF; a CR right before an LF is dropped (so is a CR that
//     ends the text), a last line without LF counts, and a UTF-8 byte-order
//     mark at the very start is skipped.  A NUL byte anywhere refuses the
//     text: it is not text.
//   - A line that is empty or blank, or whose first non-blank character is
//     '#', is skipped.
//   - The first line that is not skipped decides the separator of every
//     line: a comma when it holds a comma outside double quotes, else a tab
//     when it holds a tab, else runs of blanks.
//   - Blanks (spaces and tabs) at both ends of a field are dropped.  A field
//     may be enclosed in double quotes ("" inside stands for one quote);
//     only blanks may follow the closing quote, and a quote inside a field
//     that does not begin with one is refused.  With commas or tabs, two
//     separators with nothing but blanks between them, or one at the end of
//     a line, leave an empty field, which is refused.
//   - The first line that is not skipped is a header when its second field
//     is not a number (or when it has no second field).  It has as many
//     fields as the cases or one fewer; its first field may be empty.
//   - Every other line is a case: a name (at least one character, each from
//     space to '~') and its values, each field one number as an answer would
//     give it (readNumberItem), the whole field, with at least one digit,
//     within the range of a stored value.  Every case has the same number
//     of values, at least 1; there are 2 to DATA_CASE_LIMIT cases.
//
// Invariants: what is kept is the values read so far, the first
// NAME_WIDTH characters of every name, the first characters of the
// header's first fields (for messages), and one field in progress of at
// most FIELD_KEEP bytes; never a whole line or the whole text, so memory
// grows with cases x values, not with the size of the text.  Every byte is
// looked at a few times at most, by each layer of the reader once (by
// three splitters on the first line that is not skipped, where the
// separator is not known until a comma or a tab shows it, or the line
// ends), so the time is linear in the size of the text.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/arithmetic.h"
#include "text/item_input.h"

namespace grovan {

inline constexpr long DATA_CASE_LIMIT = 32767;
// The report shows this many characters of a name.
inline constexpr std::size_t NAME_WIDTH = 8;
// A field longer than this (blanks at its ends dropped) is no number.
inline constexpr std::size_t FIELD_KEEP = 4096;

struct DataTable {
  long caseCount = 0;
  long variableCount = 0;
  std::vector<std::string> names;  // the first NAME_WIDTH characters of each name
  std::vector<Real32> values;      // case by case: value j of case i at (i-1) x V + j-1
  // Per variable, its name from the header, shortened, or empty where the
  // header gave none (or there is no header).
  std::vector<std::string> variableNames;

  Real32 value(long i, long j) const {
    return values[static_cast<std::size_t>((i - 1) * variableCount + (j - 1))];
  }
};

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
// finish().  Both throw DataTextError at the first rule broken.  Inside a
// line the bytes are taken a stretch at a time; byte at a time, every byte
// goes through the whole reader on its own, which is slower and gives the
// same table or the same refusal (the tests' reference).
class DataTextReader {
 public:
  explicit DataTextReader(bool byteAtATime = false);
  ~DataTextReader();
  DataTextReader(const DataTextReader&) = delete;
  DataTextReader& operator=(const DataTextReader&) = delete;

  void feed(std::string_view bytes);
  DataTable finish();

 private:
  class State;
  std::unique_ptr<State> state_;
};

// The whole text at once.
DataTable readDataText(std::string_view text);

// The number of one field, blanks at its ends dropped: the same item as
// readNumberItem(text, 0), found faster for a plain decimal ("-12.25").
NumberItem readFieldNumber(std::string_view text);

}  // namespace grovan
