// The number of a data file's field, read as an answer reads it
// (readNumberItem), whatever the field's length.
//
// A field can be longer than anything worth keeping (a value of 10^8
// digits), yet whether it is a number must not depend on its length.
// FieldNumber keeps, as the field's bytes come, a short text that the
// answer conversion reads exactly as it reads the whole field: the same
// value, the same refusal, the same "the whole of it is one number".
// That holds because the conversion's own counters stop: it keeps the
// first 18 significant digits, counts the others only up to where its
// exponents stop (100,000), stops an exponent there too, and reads a
// prefixed number's bits only until the value is beyond every Real32.
// So in each run of digits, its leading zeros beyond RUN_KEEP and its
// other digits beyond RUN_KEEP change nothing and are dropped.  Blanks,
// which the decimal form passes over, are dropped but one before a type
// mark (where the mark would then not follow the number); a prefixed
// number ends at a blank, so one with a blank inside is no number.  What
// is left of a number is at most TEXT_LIMIT bytes: a longer rest is no
// number.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "text/item_input.h"

namespace grovan {

class FieldNumber {
 public:
  // Every run of digits keeps at most this many leading zeros and this
  // many digits after them: beyond every counter of the conversion.
  static constexpr std::size_t RUN_KEEP = 100100;
  // A number's text is a sign, three runs of digits (whole part, fraction,
  // exponent), a point, an exponent letter and sign, a blank and a mark.
  static constexpr std::size_t TEXT_LIMIT = 6 * RUN_KEEP + 16;

  // `decimalComma`: a comma is the decimal point (it is given as '.').
  explicit FieldNumber(bool decimalComma = false) : decimalComma_(decimalComma) {}

  void clear();
  // The field's bytes after its leading blanks, in order; its blanks at
  // the end may come too, and are dropped.
  void add(char c);
  void add(std::string_view run);

  // Whether the field can still be one number, and the text that reads as
  // it does.
  bool possible() const { return !impossible_; }
  std::string_view text() const { return text_; }

 private:
  enum class Form { Unknown, Decimal, PrefixStart, Prefixed, Hexadecimal };

  bool isDigit(char c) const;
  void digits(std::string_view run);
  void other(char c);
  void append(std::string_view bytes);

  bool decimalComma_;
  std::string text_;
  Form form_ = Form::Unknown;
  bool impossible_ = false;
  bool blankPending_ = false;
  bool inRun_ = false;
  std::size_t runZeros_ = 0;
  std::size_t runRest_ = 0;
};

// The number of one field, blanks at its ends dropped: the same item as
// readNumberItem(text, 0), found faster for a plain decimal ("-12.25").
NumberItem readFieldNumber(std::string_view text);

}  // namespace grovan
