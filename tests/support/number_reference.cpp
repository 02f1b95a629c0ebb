/*
 * Checks decimal conversion in two independent ways. isNearestDouble compares the decimal value
 * with the points halfway to the candidate's neighbours, using whole numbers of unlimited size so
 * that no rounding enters. referenceDecimal instead normalises the item's text and leaves the
 * conversion to strtod, then narrows to float.
 */
#include "support/number_reference.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <vector>

namespace grovan::testing {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A non-negative whole number of any size, 32 bits a limb, lowest first.
class BigNumber {
 public:
  // Zero is stored as no limbs at all, which agrees with what trim() leaves.
  explicit BigNumber(std::uint64_t value = 0) {
    while (value != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(value));
      value >>= 32;
    }
  }
  static BigNumber fromDigits(const std::string& digits) {
    BigNumber n;
    for (char c : digits) n.multiplyAdd(10, static_cast<std::uint32_t>(c - '0'));
    return n;
  }
  void multiplyAdd(std::uint32_t factor, std::uint32_t addend) {
    std::uint64_t carry = addend;
    for (auto& limb : limbs_) {
      // This cannot overflow: the largest limb times the largest factor, plus a 32-bit carry,
      // still fits in 64 bits.
      const std::uint64_t t = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    trim();
  }
  void multiplyPower(std::uint32_t base, int count) {
    for (int i = 0; i < count; ++i) multiplyAdd(base, 0);
  }
  void add(const BigNumber& other) {
    std::uint64_t carry = 0;
    if (limbs_.size() < other.limbs_.size()) limbs_.resize(other.limbs_.size(), 0);
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint64_t t =
          std::uint64_t{limbs_[i]} + (i < other.limbs_.size() ? other.limbs_[i] : 0) + carry;
      limbs_[i] = static_cast<std::uint32_t>(t);
      carry = t >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }
  friend int compare(const BigNumber& a, const BigNumber& b) {
    // The limb count may decide first only because no number keeps zero limbs at its top.
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }

 private:
  void trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

// A double as mantissa x 2^exponent, both whole.
struct BinaryValue {
  std::uint64_t mantissa;
  int exponent;
};

// frexp gives a fraction from 0.5 up to but not including 1, and 53 more binary places make it
// whole. For 1.0 the fraction is 0.5 and the exponent 1, so the result is 2^52 x 2^-52. Zero gives
// mantissa 0 with exponent -53, which says nothing about its size.
BinaryValue split(double value) {
  int exponent = 0;
  const double fraction = std::frexp(value, &exponent);
  return {static_cast<std::uint64_t>(std::ldexp(fraction, 53)), exponent - 53};
}

// The point halfway between two adjacent doubles, as number x 2^exponent.
struct HalfwayPoint {
  BigNumber number;
  int exponent;
};

HalfwayPoint halfway(double a, double b) {
  const BinaryValue x = split(a);
  const BinaryValue y = split(b);
  // Both mantissas are brought to the lower exponent before adding. Zero's exponent is passed
  // over, as it would only scale the other number needlessly.
  const int low = std::min(a == 0 ? y.exponent : x.exponent, y.exponent);
  BigNumber sum(x.mantissa);
  sum.multiplyPower(2, a == 0 ? 0 : x.exponent - low);
  BigNumber other(y.mantissa);
  other.multiplyPower(2, y.exponent - low);
  sum.add(other);
  // Lowering the exponent by one halves the sum without losing a bit. For 1.0 and the next double
  // the sum is 2^53 + 1 with exponent -53.
  return {sum, low - 1};
}

// Compares digits x 10^exponent10 with point.number x 2^point.exponent.
int compareWith(const std::string& digits, int exponent10, const HalfwayPoint& point) {
  BigNumber left = BigNumber::fromDigits(digits);
  BigNumber right = point.number;
  // A negative power is moved to the other side as a positive one, so both sides stay whole. For
  // 15 x 10^-1 against 3 x 2^-1, the left becomes 15 * 2 = 30 and the right 3 * 10 = 30: equal.
  if (exponent10 >= 0)
    left.multiplyPower(10, exponent10);
  else
    right.multiplyPower(10, -exponent10);
  if (point.exponent >= 0)
    right.multiplyPower(2, point.exponent);
  else
    left.multiplyPower(2, -point.exponent);
  return compare(left, right);
}

}  // namespace

bool isNearestDouble(const std::string& digits, int exponent10, double candidate) {
  // The lowest bit of the pattern is the lowest mantissa bit; a tie goes to the double where it is
  // 0.
  const bool even = (std::bit_cast<std::uint64_t>(candidate) & 1u) == 0;
  const double above = std::nextafter(candidate, std::numeric_limits<double>::infinity());
  const int upper = compareWith(digits, exponent10, halfway(candidate, above));
  if (upper > 0 || (upper == 0 && !even)) return false;
  if (candidate == 0) return true;
  const double below = std::nextafter(candidate, 0.0);
  const int lower = compareWith(digits, exponent10, halfway(below, candidate));
  return lower > 0 || (lower == 0 && even);
}

std::optional<float> referenceDecimal(std::string_view item) {
  std::string text;
  int significant = 0;
  bool inExponent = false;
  for (char c : item) {
    if (isBlank(c)) continue;
    if (c == 'd' || c == 'D' || c == 'E') c = 'e';
    if (c == 'e') {
      inExponent = true;
    } else if (isDigit(c) && !inExponent) {
      // Leading zeros do not count, on either side of the point: in 0.0012 the first significant
      // digit is the 1.
      if (c != '0' || significant > 0) ++significant;
      // Later digits become 0 rather than vanish, so the others keep their place value:
      // 1234567890123456789 becomes 1234567890123456780.
      if (significant > 18) c = '0';
    }
    text += c;
  }
  // An unfinished exponent counts as zero, so 5E+ is read as 5e+0, and an empty item becomes 0.
  if (text.empty() || text.back() == 'e' || text.back() == '+' || text.back() == '-') text += '0';
  if (text.find_first_of("123456789") == std::string::npos ||
      (inExponent &&
       text.substr(0, text.find('e')).find_first_of("123456789") == std::string::npos)) {
    return 0.0f;
  }
  const double nearest = std::strtod(text.c_str(), nullptr);
  // This bound lies halfway between the largest float and 2^128; from there on, rounding to
  // nearest would give infinity.
  if (std::fabs(nearest) >= 0x1.ffffffp127) return std::nullopt;
  const float value = static_cast<float>(nearest);
  // A tiny negative value can round to -0, which is returned as +0.
  return value == 0 ? 0.0f : value;
}

}  // namespace grovan::testing
