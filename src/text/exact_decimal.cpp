#include "text/exact_decimal.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "core/unsigned128.h"

namespace grovan {

namespace {

// A non-negative integer in base 10^9, least significant limb first.  The
// largest one made is 2^24 x 5^149, about 10^111.4, of 13 limbs; the
// digits of 13 limbs (at most 117) fit an ExactDecimal, which the compiler
// can see from the array's size alone.
struct BigDecimal {
  static constexpr std::uint32_t BASE = 1000000000u;
  static constexpr int MAX_LIMBS = 13;
  static_assert(9 * MAX_LIMBS <= ExactDecimal::MAX_DIGITS);
  std::uint32_t limb[MAX_LIMBS] = {};
  int size = 0;

  explicit BigDecimal(std::uint32_t value) {
    while (value != 0) {
      limb[size++] = value % BASE;
      value /= BASE;
    }
  }

  // factor must stay below 2^32 so that limb x factor + carry fits 64 bits.
  void multiply(std::uint64_t factor) {
    std::uint64_t carry = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint64_t product = limb[i] * factor + carry;
      limb[i] = static_cast<std::uint32_t>(product % BASE);
      carry = product / BASE;
    }
    while (carry != 0) {
      limb[size++] = static_cast<std::uint32_t>(carry % BASE);
      carry /= BASE;
    }
  }

  void multiplyByPowerOfTwo(int exponent) {
    for (; exponent >= 31; exponent -= 31) multiply(std::uint64_t{1} << 31);
    if (exponent > 0) multiply(std::uint64_t{1} << exponent);
  }

  void multiplyByPowerOfFive(int exponent) {
    constexpr std::uint64_t FIVE_TO_13 = 1220703125u;
    for (; exponent >= 13; exponent -= 13) multiply(FIVE_TO_13);
    std::uint64_t rest = 1;
    for (; exponent > 0; --exponent) rest *= 5;
    if (rest > 1) multiply(rest);
  }
};

// Writes the decimal digits of n, most significant first, without leading
// zeros; returns how many.
int writeDigits(const BigDecimal& n, unsigned char* out) {
  int count = 0;
  std::uint32_t top = n.limb[n.size - 1];
  unsigned char reversed[10];
  int topDigits = 0;
  while (top != 0) {
    reversed[topDigits++] = static_cast<unsigned char>(top % 10);
    top /= 10;
  }
  while (topDigits > 0) out[count++] = reversed[--topDigits];
  for (int i = n.size - 2; i >= 0; --i) {
    std::uint32_t value = n.limb[i];
    for (int d = 8; d >= 0; --d) {
      out[count + d] = static_cast<unsigned char>(value % 10);
      value /= 10;
    }
    count += 9;
  }
  return count;
}

// 5^k for k up to FAST_FIVE_POWERS - 1; with m below 2^24, m x 5^k stays
// below 2^128.
constexpr int FAST_FIVE_POWERS = 45;
constexpr auto FIVE_POWERS = [] {
  std::array<Unsigned128, FAST_FIVE_POWERS> powers{};
  Unsigned128 power = 1;
  for (auto& p : powers) {
    p = power;
    power = (power << 2) + power;
  }
  return powers;
}();

// p x m, which the caller keeps below 2^128.
Unsigned128 timesWord(Unsigned128 p, std::uint32_t m) {
  const Unsigned128 low = multiplyWide(p.low, m);
  return {low.high + p.high * m, low.low};
}

// The digits of n, most significant first, without leading zeros.
int writeDigits(Unsigned128 n, unsigned char* out) {
  unsigned char reversed[40];
  int count = 0;
  constexpr std::uint64_t TEN_TO_19 = 10000000000000000000u;
  while (!n.isZero()) {
    // Nineteen digits at a time through 64-bit arithmetic.  10^19 has its
    // top bit set, so each word is one division of a remainder and a word.
    std::uint64_t chunk = 0;
    const std::uint64_t highQuotient = n.high / TEN_TO_19;
    const std::uint64_t lowQuotient = divideWide(n.high % TEN_TO_19, n.low, TEN_TO_19, &chunk);
    n = Unsigned128{highQuotient, lowQuotient};
    for (int d = 0; d < 19 && (chunk != 0 || !n.isZero()); ++d) {
      reversed[count++] = static_cast<unsigned char>(chunk % 10);
      chunk /= 10;
    }
  }
  for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

// The digits of n, most significant first, without leading zeros.
int writeDigits(std::uint64_t n, unsigned char* out) {
  unsigned char reversed[20];
  int count = 0;
  for (; n != 0; n /= 10) reversed[count++] = static_cast<unsigned char>(n % 10);
  for (int i = 0; i < count; ++i) out[i] = reversed[count - 1 - i];
  return count;
}

// A finite float as mantissa x 2^exponent, the mantissa odd (or 0).
struct BinaryValue {
  std::uint32_t mantissa;
  int exponent;
};

BinaryValue split(Real32 value) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const auto biasedExponent = static_cast<int>((bits >> 23) & 0xFFu);
  BinaryValue b{bits & 0x7FFFFFu, -149};
  if (biasedExponent != 0) {
    b.mantissa |= 0x800000u;
    b.exponent = biasedExponent - 150;
  }
  if (b.mantissa == 0) return b;
  const int shift = std::countr_zero(b.mantissa);
  b.mantissa >>= shift;
  b.exponent += shift;
  return b;
}

// The whole part of m x 2^-fractionBits, for fractionBits from 1 to 64.
std::uint64_t wholePart(std::uint32_t mantissa, int fractionBits) {
  return fractionBits >= 32 ? 0 : mantissa >> fractionBits;
}

// The fraction of m x 2^-fractionBits as a 64-bit binary fraction: the
// bits of the whole part fall off the top.
std::uint64_t binaryFraction(std::uint32_t mantissa, int fractionBits) {
  return std::uint64_t{mantissa} << (64 - fractionBits);
}

// m x 2^-fractionBits for fractionBits 1..64: the whole part in plain
// digits, then the fraction as a 64-bit binary fraction, whose next digit
// is the whole part of ten times it; it ends on the digit 5.
void writeFixedPoint(std::uint32_t mantissa, int fractionBits, ExactDecimal& result) {
  const std::uint64_t whole = wholePart(mantissa, fractionBits);
  std::uint64_t fraction = binaryFraction(mantissa, fractionBits);
  int count = writeDigits(whole, result.digits);
  int pointExponent = count;
  while (fraction != 0) {
    const Unsigned128 tenfold = multiplyWide(fraction, 10);
    const auto digit = static_cast<unsigned char>(tenfold.high);
    fraction = tenfold.low;
    if (count == 0 && digit == 0) {
      --pointExponent;  // a zero between the point and the first digit
      continue;
    }
    result.digits[count++] = digit;
  }
  result.count = count;
  result.pointExponent = pointExponent;
}

// The usual magnitudes, 2^-64 to 2^64, take 64-bit paths.
bool isFixedPoint(const BinaryValue& b) { return b.exponent < 0 && b.exponent >= -64; }
bool isSmallWhole(const BinaryValue& b) { return b.exponent >= 0 && b.exponent <= 64 - 24; }

constexpr std::array<std::uint64_t, DecimalPrefix::MAX_DIGITS + 1> POWERS_OF_TEN = [] {
  std::array<std::uint64_t, DecimalPrefix::MAX_DIGITS + 1> powers{};
  std::uint64_t power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

}  // namespace

std::uint64_t powerOfTen(int n) { return POWERS_OF_TEN[static_cast<std::size_t>(n)]; }

int decimalDigits(std::uint64_t n) {
  // n lies in [2^(b-1), 2^b) for b bits, so it has floor(b log10 2) digits
  // or one more.  1233 / 4096 is log10 2 closely enough that t is that
  // floor for every b up to 64; the comparison with 10^t settles the rest.
  const int t = (static_cast<int>(std::bit_width(n)) * 1233) >> 12;
  return t + (n >= powerOfTen(t) ? 1 : 0);
}

ExactDecimal exactDecimal(Real32 value) {
  ExactDecimal result;
  const BinaryValue b = split(value);
  const std::uint32_t mantissa = b.mantissa;
  const int exponent = b.exponent;
  if (mantissa == 0) return result;

  if (isFixedPoint(b)) {
    writeFixedPoint(mantissa, -exponent, result);
    return result;
  }
  if (isSmallWhole(b)) {
    result.count = writeDigits(std::uint64_t{mantissa} << exponent, result.digits);
    result.pointExponent = result.count;
    while (result.digits[result.count - 1] == 0) --result.count;
    return result;
  }

  // m x 2^e is m x 2^e when e >= 0, and m x 5^-e / 10^-e when e < 0.  The
  // other magnitudes up to 2^104 fit in 128 bits; the rest go through base
  // 10^9.
  const auto fivePower = static_cast<std::size_t>(exponent < 0 ? -exponent : 0);
  if (fivePower < FIVE_POWERS.size() && exponent <= 128 - 24) {
    const Unsigned128 n = exponent >= 0 ? Unsigned128{mantissa} << exponent
                                        : timesWord(FIVE_POWERS[fivePower], mantissa);
    result.count = writeDigits(n, result.digits);
  } else {
    BigDecimal n(mantissa);
    if (exponent >= 0)
      n.multiplyByPowerOfTwo(exponent);
    else
      n.multiplyByPowerOfFive(-exponent);
    result.count = writeDigits(n, result.digits);
  }
  result.pointExponent = result.count + (exponent < 0 ? exponent : 0);
  while (result.count > 0 && result.digits[result.count - 1] == 0) --result.count;
  return result;
}

std::uint64_t DecimalPrefix::leading(int n) const {
  if (n <= wholeDigits_) return whole_ / powerOfTen(wholeDigits_ - n);
  // floor((whole + fraction / 2^64) x 10^more): the whole part scales
  // exactly, and the fraction adds the top half of its 128-bit product.
  // The sum has n digits, so it fits 64 bits.
  const std::uint64_t scale = powerOfTen(n - wholeDigits_);
  const std::uint64_t fromFraction = multiplyHigh(fraction_, scale);
  return whole_ * scale + fromFraction;
}

DecimalPrefix decimalPrefix(Real32 value) {
  DecimalPrefix d;
  const BinaryValue b = split(value);
  if (b.mantissa == 0) return d;

  if (isFixedPoint(b)) {
    d.whole_ = wholePart(b.mantissa, -b.exponent);
    d.fraction_ = binaryFraction(b.mantissa, -b.exponent);
    d.wholeDigits_ = decimalDigits(d.whole_);
    d.pointExponent_ = d.wholeDigits_;
    if (d.whole_ == 0) {
      // Zeros between the point and the first digit: while ten times the
      // fraction stays below 1 it is exact in 64 bits.
      constexpr std::uint64_t MAX_TENFOLD = UINT64_MAX / 10;
      while (d.fraction_ <= MAX_TENFOLD) {
        d.fraction_ *= 10;
        --d.pointExponent_;
      }
    }
    return d;
  }
  if (isSmallWhole(b)) {
    d.whole_ = std::uint64_t{b.mantissa} << b.exponent;
    d.wholeDigits_ = decimalDigits(d.whole_);
    d.pointExponent_ = d.wholeDigits_;
    return d;
  }

  // The rare magnitudes: the first 19 digits of the full expansion, padded
  // with zeros when it has fewer.
  const ExactDecimal exact = exactDecimal(value);
  for (int i = 0; i < DecimalPrefix::MAX_DIGITS; ++i)
    d.whole_ = d.whole_ * 10 + static_cast<std::uint64_t>(exact.digit(i));
  d.wholeDigits_ = DecimalPrefix::MAX_DIGITS;
  d.pointExponent_ = exact.pointExponent;
  return d;
}

}  // namespace grovan
