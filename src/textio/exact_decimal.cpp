#include "textio/exact_decimal.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

namespace grovan {

namespace {

// A non-negative integer in base 10^9, least significant limb first.  Large
// enough for 2^24 x 5^149 (about 10^112) and for 2^128.
struct BigDecimal {
  static constexpr std::uint32_t BASE = 1000000000u;
  static constexpr int MAX_LIMBS = 14;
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

__extension__ typedef unsigned __int128 Unsigned128;

// 5^k for k up to FAST_FIVE_POWERS - 1; with m below 2^24, m x 5^k stays
// below 2^128.
constexpr int FAST_FIVE_POWERS = 45;
constexpr auto FIVE_POWERS = [] {
  std::array<Unsigned128, FAST_FIVE_POWERS> powers{};
  Unsigned128 power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 5;
  }
  return powers;
}();

// The digits of n, most significant first, without leading zeros.
int writeDigits(Unsigned128 n, unsigned char* out) {
  unsigned char reversed[40];
  int count = 0;
  constexpr std::uint64_t TEN_TO_19 = 10000000000000000000u;
  while (n > 0) {
    // Nineteen digits at a time through 64-bit arithmetic.
    std::uint64_t chunk = static_cast<std::uint64_t>(n % TEN_TO_19);
    n /= TEN_TO_19;
    for (int d = 0; d < 19 && (chunk != 0 || n != 0); ++d) {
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

// m x 2^-fractionBits for fractionBits 1..64: the whole part in plain
// digits, then the fraction as a 64-bit binary fraction, whose next digit
// is the whole part of ten times it; it ends on the digit 5.
void writeFixedPoint(std::uint32_t mantissa, int fractionBits, ExactDecimal& result) {
  const std::uint64_t whole = fractionBits >= 32 ? 0 : mantissa >> fractionBits;
  std::uint64_t fraction = std::uint64_t{mantissa} << (64 - fractionBits);
  int count = writeDigits(whole, result.digits);
  int pointExponent = count;
  while (fraction != 0) {
    const Unsigned128 tenfold = Unsigned128{fraction} * 10;
    const auto digit = static_cast<unsigned char>(tenfold >> 64);
    fraction = static_cast<std::uint64_t>(tenfold);
    if (count == 0 && digit == 0) {
      --pointExponent;  // a zero between the point and the first digit
      continue;
    }
    result.digits[count++] = digit;
  }
  result.count = count;
  result.pointExponent = pointExponent;
}

}  // namespace

ExactDecimal exactDecimal(Real32 value) {
  ExactDecimal result;
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const auto biasedExponent = static_cast<int>((bits >> 23) & 0xFFu);
  std::uint32_t mantissa = bits & 0x7FFFFFu;
  int exponent = -149;
  if (biasedExponent != 0) {
    mantissa |= 0x800000u;
    exponent = biasedExponent - 150;
  }
  if (mantissa == 0) return result;
  const int shift = std::countr_zero(mantissa);
  mantissa >>= shift;
  exponent += shift;

  // The usual magnitudes, 2^-40 to 2^40, in 64-bit arithmetic.
  if (exponent < 0 && exponent >= -64) {
    writeFixedPoint(mantissa, -exponent, result);
    return result;
  }
  if (exponent >= 0 && exponent <= 64 - 24) {
    result.count = writeDigits(std::uint64_t{mantissa} << exponent, result.digits);
    result.pointExponent = result.count;
    while (result.digits[result.count - 1] == 0) --result.count;
    return result;
  }

  // m x 2^e is m x 2^e when e >= 0, and m x 5^-e / 10^-e when e < 0.  The
  // other magnitudes up to 2^104 fit in 128 bits; the rest go through base
  // 10^9.
  if (exponent > -FAST_FIVE_POWERS && exponent <= 128 - 24) {
    const Unsigned128 n = exponent >= 0 ? Unsigned128{mantissa} << exponent
                                        : Unsigned128{mantissa} * FIVE_POWERS[static_cast<std::size_t>(-exponent)];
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

}  // namespace grovan
