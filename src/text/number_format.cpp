#include "text/number_format.h"

#include <cstdint>
#include <cstring>

#include "text/digit_chars.h"
#include "text/exact_decimal.h"

namespace grovan {

namespace {

constexpr int SIGNIFICANT_DIGITS = 7;

// The value rounded to seven significant digits: |value| = D x 10^exponent
// with D the first `count` characters of `digits`, the first not "0" and
// no trailing "0".  The buffer is longer than seven, so that the writers
// below may copy eight characters at a time and keep only those they need.
struct SevenDigits {
  char digits[16];
  int count;
  int exponent;
};

// The 8th significant digit rounds the 7th half away from zero; the digits
// after it cannot change the result, so the first eight are all it reads.
SevenDigits roundToSeven(const DecimalPrefix& d) {
  SevenDigits r{};
  const std::uint64_t eight = d.leading(SIGNIFICANT_DIGITS + 1);
  auto whole = static_cast<std::uint32_t>(eight / 10 + (eight % 10 >= 5 ? 1 : 0));
  r.exponent = d.pointExponent() - SIGNIFICANT_DIGITS;
  if (whole == 10000000) {  // 9999999 carried over into an eighth digit
    whole = 1000000;
    ++r.exponent;
  }
  putDigits(r.digits, whole, SIGNIFICANT_DIGITS);
  r.count = SIGNIFICANT_DIGITS;
  while (r.digits[r.count - 1] == '0') {
    --r.count;
    ++r.exponent;
  }
  return r;
}

// Appends characters to a NumberText.  Every text fits with room to spare
// (13 characters at most, and a copy reaches at most 8 past the end).
class TextWriter {
 public:
  explicit TextWriter(NumberText& text) : text_(text) {}
  void put(char c) { text_.characters[text_.length++] = c; }

  // The count characters from `from`, count at most 8: a fixed eight are
  // copied (one move), and the length takes only count of them.
  void copy(const char* from, int count) {
    std::memcpy(text_.characters + text_.length, from, 8);
    text_.length += count;
  }
  void zeros(int count) { copy("00000000", count); }
  void exponent(int x) {
    text_.length = static_cast<int>(putExponent(end(), x) - text_.characters);
  }

 private:
  char* end() { return text_.characters + text_.length; }
  NumberText& text_;
};

void writeExponentForm(TextWriter& out, const SevenDigits& r) {
  out.put(r.digits[0]);
  if (r.count > 1) {
    out.put('.');
    out.copy(r.digits + 1, r.count - 1);
  }
  out.exponent(r.exponent + r.count - 1);
}

void writePlainForm(TextWriter& out, const SevenDigits& r) {
  const int before = r.exponent + r.count;  // digits before the point
  if (before > 0 && r.exponent >= 0) {
    out.copy(r.digits, r.count);
    out.zeros(r.exponent);
  } else if (before > 0) {
    out.copy(r.digits, before);
    out.put('.');
    out.copy(r.digits + before, r.count - before);
  } else {
    out.put('.');
    out.zeros(-before);
    out.copy(r.digits, r.count);
  }
}

}  // namespace

NumberText formatNumber(Real32 value) {
  NumberText text;
  TextWriter out(text);
  out.put(value < 0 ? '-' : ' ');
  const DecimalPrefix d = decimalPrefix(value);
  if (d.isZero()) {
    out.put('0');
    return text;
  }
  const SevenDigits r = roundToSeven(d);
  const int e = r.exponent;
  if (e > 7 || e < -7 || e + r.count > 7)
    writeExponentForm(out, r);
  else
    writePlainForm(out, r);
  return text;
}

}  // namespace grovan
