#include "text/template_layout.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/digit_chars.h"
#include "text/exact_decimal.h"
#include "text/plain_text.h"

namespace grovan {

namespace {

// The string field starting at the backslash at `start`, or kind None.
TemplateField stringFieldAt(std::string_view pattern, std::size_t start) {
  std::size_t end = start + 1;
  while (end < pattern.size() && pattern[end] == ' ') ++end;
  TemplateField field;
  if (end < pattern.size() && pattern[end] == '\\') {
    field.kind = FieldKind::String;
    field.width = static_cast<int>(end - start + 1);
  }
  return field;
}

std::size_t countHashes(std::string_view pattern, std::size_t from) {
  std::size_t end = from;
  while (end < pattern.size() && pattern[end] == '#') ++end;
  return end - from;
}

// The numeric field starting at `start` ("#" or ".#"), or kind None.
TemplateField numericFieldAt(std::string_view pattern, std::size_t start) {
  TemplateField field;
  const std::size_t p = countHashes(pattern, start);
  std::size_t q = 0;
  const std::size_t point = start + p;
  const bool hasPoint = point < pattern.size() && pattern[point] == '.';
  if (hasPoint) q = countHashes(pattern, point + 1);
  if (p == 0 && q == 0) return field;
  field.kind = FieldKind::Numeric;
  field.integerDigits = static_cast<int>(p);
  field.decimals = static_cast<int>(q);
  field.hasPoint = hasPoint;
  field.width = static_cast<int>(p + q + (hasPoint ? 1 : 0));
  return field;
}

TemplateField fieldAt(std::string_view pattern, std::size_t position) {
  switch (pattern[position]) {
    case '\\':
      return stringFieldAt(pattern, position);
    case '#':
    case '.':
      return numericFieldAt(pattern, position);
    default:
      return {};
  }
}

// The digits of |value| rounded at one place, half away from zero, read
// one at a time without a buffer: the rounded value is the integer R of
// `length` digits (R x 10^-scale is the value).
class RoundedDigits {
 public:
  // Keeps `kept` significant digits (none or fewer when the rounding place
  // lies at or before the first digit).
  RoundedDigits(const ExactDecimal& exact, int kept) : exact_(exact) {
    roundUp_ = kept >= 0 && exact.digit(kept) >= 5;
    lastBelowNine_ = -1;
    for (int i = 0; i < kept; ++i)
      if (exact.digit(i) != 9) lastBelowNine_ = i;
    carryOut_ = roundUp_ && lastBelowNine_ < 0;
    length_ = kept > 0 ? kept + (carryOut_ ? 1 : 0) : (roundUp_ ? 1 : 0);
  }

  int length() const { return length_; }
  bool carriedOut() const { return carryOut_; }

  // Digit j of R, counted from its most significant end; 0 outside it.
  int digit(int j) const {
    if (j < 0 || j >= length_) return 0;
    if (carryOut_) return j == 0 ? 1 : 0;
    if (!roundUp_) return exact_.digit(j);
    if (j < lastBelowNine_) return exact_.digit(j);
    return j == lastBelowNine_ ? exact_.digit(j) + 1 : 0;
  }

 private:
  const ExactDecimal& exact_;
  bool roundUp_ = false;
  bool carryOut_ = false;
  int lastBelowNine_ = -1;
  int length_ = 0;
};

char digitChar(int digit) { return static_cast<char>('0' + digit); }

void appendExponent(std::string& text, int exponent) {
  char part[5];
  text.append(part, static_cast<std::size_t>(putExponent(part, exponent) - part));
}

// "%", the sign character and the value rounded to (p - 1) + q significant
// digits, p - 1 of them before the point, and the exponent that goes with
// them.
void appendExponentLayout(std::string& text, const TemplateField& field, const ExactDecimal& exact,
                          bool negative) {
  int before = field.integerDigits - 1;
  int after = field.decimals;
  if (before + after == 0) before = 1;  // "#" alone still shows one digit
  const RoundedDigits r(exact, before + after);
  const int leading = exact.pointExponent - 1 + (r.carriedOut() ? 1 : 0);
  text += '%';
  text += negative ? '-' : ' ';
  for (int j = 0; j < before; ++j) text += digitChar(r.digit(j));
  if (field.hasPoint) text += '.';
  for (int j = before; j < before + after; ++j) text += digitChar(r.digit(j));
  appendExponent(text, leading - before + 1);
}

// Appends to a FieldText.  A numeric field laid out from the leading
// digits has at most p + q + 6 characters in the plain form and p + q + 8
// in the exponent form, 22 in all, which leaves room for the wide copy of
// the blanks.
class FieldWriter {
 public:
  explicit FieldWriter(FieldText& text) : text_(text) { text_.length = 0; }
  void put(char c) { text_.characters[text_.length++] = c; }
  // Blanks come only first, at most p - 1 <= 12 of them: a fixed sixteen
  // are copied (one move) and the length takes only count of them.
  void blanks(int count) {
    std::memcpy(text_.characters + text_.length, "                ", 16);
    text_.length += static_cast<std::size_t>(count);
  }
  // The count digits of n, most significant first, with leading zeros.
  void digits(std::uint64_t n, int count) {
    putDigits(text_.characters + text_.length, n, count);
    text_.length += static_cast<std::size_t>(count);
  }
  void exponent(int x) {
    text_.length = static_cast<std::size_t>(putExponent(text_.characters + text_.length, x) -
                                            text_.characters);
  }

 private:
  FieldText& text_;
};

// The leading digits of a value reach every place a field reads when the
// plain form needs at most p + 4 + q + 1 digits (a value with more before
// the point takes the exponent form) and the exponent form p + q; p = 0
// keeps to the digit by digit layout, whose exponent form has a place of
// its own there.
bool fitsLeadingDigits(const TemplateField& field) {
  return field.integerDigits >= 1 &&
         field.integerDigits + 4 + field.decimals + 1 <= DecimalPrefix::MAX_DIGITS;
}

// The first `kept` significant digits rounded half away from zero at the
// next one, as a whole number: it has `kept` digits, or kept + 1 when all
// nines carry over (or 0 or 1 for kept = 0).
std::uint64_t roundedLeading(const DecimalPrefix& d, int kept) {
  const std::uint64_t withNext = d.leading(kept + 1);
  return withNext / 10 + (withNext % 10 >= 5 ? 1 : 0);
}

// "%", the sign character and the value rounded to (p - 1) + q significant
// digits, p - 1 of them before the point, and the exponent that goes with
// them.  p is at least 1 here, and the value is not zero.
void layoutExponentForm(const TemplateField& field, const DecimalPrefix& d, bool negative,
                        FieldWriter& out) {
  int before = field.integerDigits - 1;
  const int after = field.decimals;
  if (before + after == 0) before = 1;  // "#" alone still shows one digit
  const int kept = before + after;
  std::uint64_t r = roundedLeading(d, kept);
  int leading = d.pointExponent() - 1;
  if (r == powerOfTen(kept)) {  // all nines carried over: 1 and zeros
    r = powerOfTen(kept - 1);
    ++leading;
  }
  out.put('%');
  out.put(negative ? '-' : ' ');
  const std::uint64_t split = powerOfTen(after);
  out.digits(r / split, before);
  if (field.hasPoint) out.put('.');
  out.digits(r % split, after);
  out.exponent(leading - before + 1);
}

// The field from the leading digits; the same steps as the digit by digit
// layout, with the rounded value R = |value| x 10^q rounded held as one
// whole number (R has at most p + 4 + q + 1 digits here).
void layoutNumeric(const TemplateField& field, Real32 value, FieldWriter& out) {
  const bool negative = value < 0;
  const int p = field.integerDigits;
  const int q = field.decimals;
  const DecimalPrefix d = decimalPrefix(value);
  // At least pointExponent digits before the point: more than p + 4 needs
  // the exponent form whatever the rounding does.
  if (!d.isZero() && d.pointExponent() > p + 4) {
    layoutExponentForm(field, d, negative, out);
    return;
  }
  // Rounding at the q-th decimal keeps pointExponent + q significant
  // digits; with none kept the first digit alone decides between 0 and 1,
  // and below that the value rounds to 0.
  const int kept = d.pointExponent() + q;
  const std::uint64_t r = d.isZero() || kept < 0 ? 0 : roundedLeading(d, kept);
  const std::uint64_t split = powerOfTen(q);
  const std::uint64_t integerPart = r / split;
  const int k = decimalDigits(integerPart);  // digits before the point
  const int needed = k + (negative ? 1 : 0);
  if (needed > p + 4) {
    layoutExponentForm(field, d, negative, out);
    return;
  }

  bool zeroBeforePoint = false;
  if (needed > p) {
    out.put('%');
  } else {
    zeroBeforePoint = k == 0 && needed < p;
    out.blanks(p - needed - (zeroBeforePoint ? 1 : 0));
  }
  if (negative) out.put('-');
  if (zeroBeforePoint) out.put('0');
  out.digits(integerPart, k);
  if (field.hasPoint) out.put('.');
  out.digits(r % split, q);
}

}  // namespace

TemplatePiece readTemplate(std::string_view pattern, std::size_t position) {
  TemplatePiece piece;
  std::size_t at = position;
  for (; at < pattern.size(); ++at) {
    piece.field = fieldAt(pattern, at);
    if (piece.field.kind != FieldKind::None) break;
  }
  piece.literal = pattern.substr(position, at - position);
  piece.next = at + static_cast<std::size_t>(piece.field.width);
  return piece;
}

void layoutNumericByDigits(const TemplateField& field, Real32 value, std::string& text) {
  text.clear();
  const bool negative = value < 0;
  const ExactDecimal exact = exactDecimal(value);
  const int p = field.integerDigits;
  const int q = field.decimals;
  const RoundedDigits r(exact, exact.pointExponent + q);
  const int k = r.length() > q ? r.length() - q : 0;  // digits before the point
  const int needed = k + (negative ? 1 : 0);
  if (needed > p + 4) {
    appendExponentLayout(text, field, exact, negative);
    return;
  }

  bool zeroBeforePoint = false;
  if (needed > p) {
    text += '%';
  } else {
    zeroBeforePoint = k == 0 && needed < p;
    text.append(static_cast<std::size_t>(p - needed - (zeroBeforePoint ? 1 : 0)), ' ');
  }
  if (negative) text += '-';
  if (zeroBeforePoint) text += '0';
  for (int j = 0; j < k; ++j) text += digitChar(r.digit(j));
  if (field.hasPoint) text += '.';
  const int first = r.length() - q;  // position in R of the first decimal
  for (int i = 0; i < q; ++i) text += digitChar(r.digit(first + i));
}

// The fields that the leading digits lay out fit the buffer; the others
// keep to the digit by digit layout.
void layoutTemplateItem(const TemplateField& field, Real32 value, FieldText& out) {
  out.isWide = !fitsLeadingDigits(field);
  if (out.isWide) {
    layoutNumericByDigits(field, value, out.wide);
    return;
  }
  FieldWriter writer(out);
  layoutNumeric(field, value, writer);
}

namespace {

// The bytes of the first `width` characters of the text, a UTF-8
// character being its lead byte with the continuation bytes after it, and
// how many characters they are.
struct KeptCharacters {
  std::size_t bytes = 0;
  std::size_t characters = 0;
};

KeptCharacters firstCharacters(std::string_view text, std::size_t width) {
  KeptCharacters kept;
  while (kept.bytes < text.size() && kept.characters < width) {
    ++kept.bytes;
    while (kept.bytes < text.size() &&
           isContinuationByte(static_cast<unsigned char>(text[kept.bytes])))
      ++kept.bytes;
    ++kept.characters;
  }
  return kept;
}

// Whether no byte has its top bit set: words of eight (or four) bytes, the
// last one overlapping the ones before.
template <typename Word>
bool topBitIn(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return (word & static_cast<Word>(0x8080808080808080u)) != 0;
}

bool isAscii(std::string_view text) {
  const char* at = text.data();
  const std::size_t size = text.size();
  if (size >= 8) {
    for (std::size_t i = 0; i + 8 <= size; i += 8)
      if (topBitIn<std::uint64_t>(at + i)) return false;
    return !topBitIn<std::uint64_t>(at + size - 8);
  }
  if (size >= 4) return !topBitIn<std::uint32_t>(at) && !topBitIn<std::uint32_t>(at + size - 4);
  for (std::size_t i = 0; i < size; ++i)
    if (static_cast<unsigned char>(at[i]) >= 0x80) return false;
  return true;
}

}  // namespace

void layoutTemplateItem(const TemplateField& field, std::string_view text, FieldText& out) {
  const auto width = static_cast<std::size_t>(field.width);
  KeptCharacters kept;
  kept.bytes = std::min(text.size(), width);
  kept.characters = kept.bytes;
  if (!isAscii(text.substr(0, kept.bytes))) [[unlikely]]
    kept = firstCharacters(text, width);
  const std::size_t blanks = width - kept.characters;
  const std::size_t length = kept.bytes + blanks;
  out.isWide = length > FieldText::CAPACITY;
  if (out.isWide) {
    out.wide.assign(text.substr(0, kept.bytes));
    out.wide.append(blanks, ' ');
    return;
  }
  if (kept.bytes > 0) std::memcpy(out.characters, text.data(), kept.bytes);
  std::memset(out.characters + kept.bytes, ' ', blanks);
  out.length = length;
}

}  // namespace grovan
