// readNumberItem: the conversion of a number item of an answer line.
//
// The decimal form is scanned into at most 18 significant digits and a
// power of ten; the digits beyond the 18th count as zeros.  That decimal
// value goes to the nearest double, then to the nearest Real32.  The
// nearest double of at most 15 digits scaled by 10^-22 .. 10^22 is one
// double multiplication or division of two exact doubles, which rounds
// correctly by itself (every answer a menu takes is such a number); any
// other goes through strtod of a canonical string "DDD...De-NNN" (no
// point, so no locale can change its reading, and correctly rounded by
// the C library).  Every
// counter saturates, so a line of any length converts without overflow.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <limits>

#include "text/item_input.h"

namespace grovan {

namespace {

constexpr int SIGNIFICANT_DIGITS = 18;
// Beyond this the exponent no longer changes the result: the value is
// far beyond the largest Real32 or far below the smallest one.
constexpr std::int64_t EXPONENT_LIMIT = 100000;
// The smallest double that rounds to infinity as a Real32: the largest
// Real32 plus half of its last place.
constexpr double REAL32_OVERFLOW = 0x1.ffffffp127;

bool isNumberBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  const std::int64_t sum = a + b;  // both are kept within +-2 * EXPONENT_LIMIT
  if (sum > EXPONENT_LIMIT) return EXPONENT_LIMIT;
  if (sum < -EXPONENT_LIMIT) return -EXPONENT_LIMIT;
  return sum;
}

// Walks a line the way the decimal form reads it: blanks between the
// characters of a number are passed over, but the item ends right after
// its last non-blank character.
class NumberScanner {
 public:
  NumberScanner(std::string_view line, std::size_t position) : line_(line), end_(position) {}

  // The next non-blank character after the item so far, or 0 at the end.
  char peek() {
    next_ = end_;
    while (next_ < line_.size() && isNumberBlank(line_[next_])) ++next_;
    return next_ < line_.size() ? line_[next_] : '\0';
  }
  // Takes the character that peek() returned into the item.
  void take() { end_ = next_ + 1; }
  // The character right after the item, with no blank skipped.
  char direct() const { return end_ < line_.size() ? line_[end_] : '\0'; }
  void takeDirect() { ++end_; }
  std::size_t end() const { return end_; }

 private:
  std::string_view line_;
  std::size_t end_;
  std::size_t next_ = 0;
};

// A decimal number as scanned: value = digits x 10^scale.
struct DecimalNumber {
  bool negative = false;
  char digits[SIGNIFICANT_DIGITS + 1] = {};
  int count = 0;           // significant digits kept, the first one non-zero
  std::int64_t scale = 0;  // saturated at +-EXPONENT_LIMIT
  bool anyDigit = false;
  bool hasPoint = false;
  bool hasExponent = false;
};

void scanMantissa(NumberScanner& scan, DecimalNumber& number) {
  std::int64_t shift = 0;  // the power of ten the kept digits are scaled by
  for (char c = scan.peek();; c = scan.peek()) {
    if (isDigit(c)) {
      number.anyDigit = true;
      if (c != '0' || number.count > 0) {
        if (number.count < SIGNIFICANT_DIGITS) {
          number.digits[number.count++] = c;
          if (number.hasPoint) shift = saturatingAdd(shift, -1);
        } else if (!number.hasPoint) {
          shift = saturatingAdd(shift, 1);
        }
      } else if (number.hasPoint) {
        shift = saturatingAdd(shift, -1);  // a leading zero after the point
      }
    } else if (c == '.' && !number.hasPoint) {
      number.hasPoint = true;
    } else {
      break;
    }
    scan.take();
  }
  number.scale = shift;
}

void scanExponent(NumberScanner& scan, DecimalNumber& number) {
  const char letter = scan.peek();
  if (letter != 'E' && letter != 'e' && letter != 'D' && letter != 'd') return;
  scan.take();
  number.hasExponent = true;
  bool negative = false;
  const char sign = scan.peek();
  if (sign == '+' || sign == '-') {
    negative = sign == '-';
    scan.take();
  }
  std::int64_t exponent = 0;
  while (isDigit(scan.peek())) {
    if (exponent < EXPONENT_LIMIT) exponent = exponent * 10 + (scan.peek() - '0');
    scan.take();
  }
  number.scale = saturatingAdd(number.scale, negative ? -exponent : exponent);
}

// The exact value of a number with digits alone, when it has at most ten
// digits; otherwise a value beyond every type mark's range.
std::int64_t wholeValue(const DecimalNumber& number) {
  if (number.count + number.scale > 10) return std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  for (int i = 0; i < number.count; ++i) value = value * 10 + (number.digits[i] - '0');
  for (std::int64_t i = 0; i < number.scale; ++i) value *= 10;
  return number.negative ? -value : value;
}

// Whether the mark % (16 bits) or & (32 bits) qualifies the number.
bool markQualifies(const DecimalNumber& number, char mark) {
  if (!number.anyDigit || number.hasPoint || number.hasExponent) return false;
  const std::int64_t value = wholeValue(number);
  if (mark == '%') return value >= -32768 && value <= 32767;
  return value >= std::numeric_limits<std::int32_t>::min() &&
         value <= std::numeric_limits<std::int32_t>::max();
}

// The nearest Real32 to the nearest double of the decimal value.  Results
// below the smallest normal Real32 are the nearest subnormal, or 0; a zero
// result never keeps a sign.
NumberItem toReal32(const DecimalNumber& number, std::size_t end) {
  NumberItem item;
  item.end = end;
  if (number.count == 0) return item;
  const std::int64_t leadingExponent = number.scale + number.count;  // value < 10^this
  if (leadingExponent > 40) {
    item.refusal = ItemRefusal::Overflow;
    return item;
  }
  if (leadingExponent < -60) return item;  // far below half the smallest subnormal
  const double nearest =
      nearestDouble({number.digits, static_cast<std::size_t>(number.count)}, number.scale);
  if (nearest >= REAL32_OVERFLOW) {
    item.refusal = ItemRefusal::Overflow;
    return item;
  }
  const auto value = static_cast<Real32>(nearest);
  if (value != 0) item.value = number.negative ? -value : value;
  return item;
}

NumberItem readDecimal(std::string_view line, std::size_t position) {
  NumberScanner scan(line, position);
  DecimalNumber number;
  const char sign = scan.peek();
  if (sign == '+' || sign == '-') {
    number.negative = sign == '-';
    scan.take();
  }
  scanMantissa(scan, number);
  scanExponent(scan, number);
  const char mark = scan.direct();
  NumberItem item;
  if (mark == '!' || mark == '#') {
    scan.takeDirect();
  } else if (mark == '%' || mark == '&') {
    scan.takeDirect();
    if (!markQualifies(number, mark)) item = NumberItem{0, scan.end(), ItemRefusal::TypeMismatch};
  }
  if (item.refusal == ItemRefusal::None) item = toReal32(number, scan.end());
  item.hasDigit = number.anyDigit;
  return item;
}

// A whole number of any size read in a power-of-two base: the first 64
// bits exactly, every later bit folded into a sticky bit, and the count of
// bits dropped.
struct BinaryNumber {
  std::uint64_t high = 0;
  bool sticky = false;
  std::int64_t droppedBits = 0;

  void append(unsigned digit, int bits) {
    for (int b = bits - 1; b >= 0; --b) appendBit((digit >> b) & 1u);
  }
  void appendBit(unsigned bit) {
    if (high >> 63 == 0) {
      high = high << 1 | bit;
    } else {
      sticky = sticky || bit != 0;
      if (droppedBits < EXPONENT_LIMIT) ++droppedBits;
    }
  }
  bool fitsIn(int bits) const { return droppedBits == 0 && high >> bits == 0; }
  // The nearest double: 64 bits with the sticky bit in the lowest place
  // round exactly as the whole number would.
  double nearestDouble() const {
    if (droppedBits > 1100) return std::numeric_limits<double>::infinity();
    const auto bits = static_cast<double>(sticky ? high | 1u : high);
    return std::ldexp(bits, static_cast<int>(droppedBits));
  }
};

int digitValue(char c) {
  if (isDigit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// The value of a prefixed number whose digits end at `at`, with its mark.
NumberItem readPrefixedValue(const BinaryNumber& number, std::string_view line, std::size_t at) {
  const char mark = at < line.size() ? line[at] : '\0';
  bool signed16 = number.fitsIn(16);
  if (mark == '!' || mark == '#' || mark == '%' || mark == '&') ++at;
  if (mark == '%' && !signed16) return NumberItem{0, at, ItemRefusal::TypeMismatch};
  if (mark == '&') {
    signed16 = false;
    if (!number.fitsIn(31)) return NumberItem{0, at, ItemRefusal::TypeMismatch};
  }
  if (signed16) {
    const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(number.high));
    return NumberItem{static_cast<Real32>(value), at, ItemRefusal::None};
  }
  const double nearest = number.nearestDouble();
  if (nearest >= REAL32_OVERFLOW) return NumberItem{0, at, ItemRefusal::Overflow};
  return NumberItem{static_cast<Real32>(nearest), at, ItemRefusal::None};
}

// "&H" hexadecimal, "&O" or "&" octal; no blank inside.  A value of 16
// bits reads as a signed 16-bit number unless the mark & follows.
NumberItem readPrefixed(std::string_view line, std::size_t position) {
  std::size_t at = position + 1;  // past the "&"
  int base = 8;
  if (at < line.size() && (line[at] == 'H' || line[at] == 'h')) {
    base = 16;
    ++at;
  } else if (at < line.size() && (line[at] == 'O' || line[at] == 'o')) {
    ++at;
  }
  const int bitsPerDigit = base == 16 ? 4 : 3;
  BinaryNumber number;
  const std::size_t firstDigit = at;
  while (at < line.size() && digitValue(line[at]) < base) {
    number.append(static_cast<unsigned>(digitValue(line[at])), bitsPerDigit);
    ++at;
  }
  const bool hasDigit = at > firstDigit;
  NumberItem item = readPrefixedValue(number, line, at);
  item.hasDigit = hasDigit;
  return item;
}

}  // namespace

// 10^0 .. 10^22: every one is a double exactly.
constexpr double EXACT_POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr std::size_t EXACT_DIGITS = 15;  // every whole number of 15 digits is below 2^53

// With at most 15 digits and a scale within 22 both operands are exact
// doubles, and one IEEE operation on them is correctly rounded: the same
// double as strtod gives.  Any other number goes through strtod itself, as
// every number does where double expressions are evaluated in a wider
// format (the x87 unit of 32-bit x86 without SSE2): the product or
// quotient rounded there first and then to a double would be rounded
// twice, now and then a unit in the last place off.
double nearestDouble(std::string_view digits, std::int64_t scale) {
  constexpr auto POWERS = static_cast<std::int64_t>(std::size(EXACT_POWERS_OF_TEN));
  constexpr bool EXACT_DOUBLE_OPERATIONS = FLT_EVAL_METHOD == 0 || FLT_EVAL_METHOD == 1;
  if (EXACT_DOUBLE_OPERATIONS && digits.size() <= EXACT_DIGITS && scale > -POWERS &&
      scale < POWERS) {
    std::int64_t whole = 0;
    for (char digit : digits) whole = whole * 10 + (digit - '0');
    const auto exact = static_cast<double>(whole);
    const double power = EXACT_POWERS_OF_TEN[scale < 0 ? -scale : scale];
    return scale < 0 ? exact / power : exact * power;
  }
  char text[SIGNIFICANT_DIGITS + 16];
  std::snprintf(text, sizeof text, "%.*se%lld", static_cast<int>(digits.size()), digits.data(),
                static_cast<long long>(scale));
  return std::strtod(text, nullptr);
}

NumberItem readNumberItem(std::string_view line, std::size_t position) {
  std::size_t start = std::min(position, line.size());
  while (start < line.size() && isNumberBlank(line[start])) ++start;
  if (start < line.size() && line[start] == '&') return readPrefixed(line, start);
  return readDecimal(line, start);
}

}  // namespace grovan
