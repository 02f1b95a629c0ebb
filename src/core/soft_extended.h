// SoftExtended: the x87 80-bit extended format, computed in software.
//
// A value is held in the x87 encoding itself: a sign bit and a 15-bit
// biased exponent (bias 16383) in one 16-bit word, and a 64-bit significand
// whose top bit is the explicit integer bit.  Every value held is one that
// the x87 unit produces itself:
//   - normal:   exponent 1..0x7FFE, integer bit set;
//   - denormal: exponent 0, integer bit clear, significand not 0;
//   - zero:     exponent 0, significand 0, either sign;
//   - infinity: exponent 0x7FFF, significand 2^63;
//   - NaN:      exponent 0x7FFF, the two top significand bits set (quiet).
//
// Every operation rounds its exact result once, to nearest with ties to
// even, at the 64th significant bit, or on the denormal grid of 2^-16445
// below 2^-16382, and goes to infinity beyond the largest finite value: the
// x87 unit with its precision control at 64 bits and every exception
// masked.  An invalid operation gives the x87's indefinite NaN (negative,
// significand 0xC000000000000000); a NaN operand is passed on, the larger
// significand of two.  So the bits are those of the hardware type, and
// the tests compare them bit for bit wherever the hardware type exists.
//
// The conversions from float, double and whole numbers of up to 64 bits
// are exact (and constexpr, for named constants); the conversion to float
// rounds once.  There is deliberately no conversion from or to long double,
// which is a different format on most machines: the bits go in and out
// through fromBits() and the two accessors.
#pragma once

#include <bit>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace grovan {

class SoftExtended {
 public:
  static constexpr std::uint16_t SIGN_BIT = 0x8000;
  static constexpr std::uint16_t EXPONENT_MASK = 0x7FFF;
  static constexpr int EXPONENT_BIAS = 16383;
  static constexpr std::uint64_t INTEGER_BIT = std::uint64_t{1} << 63;
  static constexpr std::uint64_t QUIET_BIT = std::uint64_t{1} << 62;

  constexpr SoftExtended() = default;

  template <std::integral T>
  constexpr SoftExtended(T value) {  // NOLINT: implicit, as for the hardware type
    if constexpr (std::is_signed_v<T>) {
      const bool negative = value < 0;
      // The magnitude through unsigned arithmetic, so that the lowest
      // value of the type converts too.
      const auto widened = static_cast<std::uint64_t>(static_cast<std::int64_t>(value));
      *this = fromWhole(negative ? ~widened + 1 : widened, negative);
    } else {
      *this = fromWhole(static_cast<std::uint64_t>(value), false);
    }
  }

  constexpr SoftExtended(float value) {  // NOLINT: implicit, exact
    const auto bits = std::bit_cast<std::uint32_t>(value);
    *this = fromBinary(bits >> 31 != 0, static_cast<int>((bits >> 23) & 0xFFu), bits & 0x7FFFFFu,
                       23, 127);
  }

  constexpr SoftExtended(double value) {  // NOLINT: implicit, exact
    const auto bits = std::bit_cast<std::uint64_t>(value);
    *this = fromBinary(bits >> 63 != 0, static_cast<int>((bits >> 52) & 0x7FFu),
                       bits & 0xFFFFFFFFFFFFFu, 52, 1023);
  }

  SoftExtended(long double) = delete;  // a different format on most machines

  // The value of the x87 encoding given; the caller passes a valid one.
  static constexpr SoftExtended fromBits(std::uint16_t signExponent, std::uint64_t significand) {
    SoftExtended x;
    x.signExponent_ = signExponent;
    x.significand_ = significand;
    return x;
  }
  constexpr std::uint16_t signExponent() const { return signExponent_; }
  constexpr std::uint64_t significand() const { return significand_; }

  // Rounded once to the nearest float, ties to even; beyond the largest
  // float it is an infinity, below the smallest subnormal's half 0.
  explicit operator float() const;

  friend SoftExtended operator+(SoftExtended a, SoftExtended b) { return add(a, b, false); }
  friend SoftExtended operator-(SoftExtended a, SoftExtended b) { return add(a, b, true); }
  friend SoftExtended operator*(SoftExtended a, SoftExtended b) { return multiply(a, b); }
  friend SoftExtended operator/(SoftExtended a, SoftExtended b) { return divide(a, b); }
  friend constexpr SoftExtended operator-(SoftExtended a) {
    return fromBits(static_cast<std::uint16_t>(a.signExponent_ ^ SIGN_BIT), a.significand_);
  }
  friend constexpr SoftExtended operator+(SoftExtended a) { return a; }
  SoftExtended& operator+=(SoftExtended b) { return *this = *this + b; }
  SoftExtended& operator-=(SoftExtended b) { return *this = *this - b; }
  SoftExtended& operator*=(SoftExtended b) { return *this = *this * b; }
  SoftExtended& operator/=(SoftExtended b) { return *this = *this / b; }

  // IEEE comparisons: a NaN is unordered, -0 equals +0.
  friend constexpr bool operator==(SoftExtended a, SoftExtended b) {
    if (a.isNaN() || b.isNaN()) return false;
    return (a.signExponent_ == b.signExponent_ && a.significand_ == b.significand_) ||
           (a.isZero() && b.isZero());
  }
  friend constexpr bool operator<(SoftExtended a, SoftExtended b) {
    if (a.isNaN() || b.isNaN()) return false;
    return isLess(a, b);
  }
  friend constexpr bool operator>(SoftExtended a, SoftExtended b) { return b < a; }
  friend constexpr bool operator<=(SoftExtended a, SoftExtended b) { return a < b || a == b; }
  friend constexpr bool operator>=(SoftExtended a, SoftExtended b) { return b < a || a == b; }

  constexpr bool isNaN() const {
    return (signExponent_ & EXPONENT_MASK) == EXPONENT_MASK && significand_ != INTEGER_BIT;
  }
  constexpr bool isZero() const {
    return (signExponent_ & EXPONENT_MASK) == 0 && significand_ == 0;
  }

  friend constexpr SoftExtended fabs(SoftExtended a) {
    return fromBits(static_cast<std::uint16_t>(a.signExponent_ & EXPONENT_MASK), a.significand_);
  }
  friend constexpr bool isnan(SoftExtended a) { return a.isNaN(); }
  friend SoftExtended sqrt(SoftExtended a) { return squareRoot(a); }
  friend SoftExtended floor(SoftExtended a) { return floorOf(a); }

 private:
  static SoftExtended add(SoftExtended a, SoftExtended b, bool subtract);
  static SoftExtended multiply(SoftExtended a, SoftExtended b);
  static SoftExtended divide(SoftExtended a, SoftExtended b);
  static SoftExtended squareRoot(SoftExtended a);
  static SoftExtended floorOf(SoftExtended a);

  // Whole numbers below 2^64 are exact: the significand holds 64 bits.
  static constexpr SoftExtended fromWhole(std::uint64_t magnitude, bool negative) {
    const auto sign = static_cast<std::uint16_t>(negative ? SIGN_BIT : 0);
    if (magnitude == 0) return fromBits(sign, 0);
    const int shift = std::countl_zero(magnitude);
    return fromBits(static_cast<std::uint16_t>(sign | (EXPONENT_BIAS + 63 - shift)),
                    magnitude << shift);
  }

  // A binary IEEE value with the given fields (fractionBits of fraction):
  // exact, since its significand is narrower than 64 bits and its exponent
  // range inside the x87's.  A NaN is quieted, its payload kept on top.
  static constexpr SoftExtended fromBinary(bool negative, int biasedExponent,
                                           std::uint64_t fraction, int fractionBits, int bias) {
    const auto sign = static_cast<std::uint16_t>(negative ? SIGN_BIT : 0);
    const int allOnes = (bias << 1) | 1;
    if (biasedExponent == allOnes) {
      const std::uint64_t top = fraction << (63 - fractionBits);
      return fromBits(static_cast<std::uint16_t>(sign | EXPONENT_MASK),
                      fraction == 0 ? INTEGER_BIT : INTEGER_BIT | QUIET_BIT | top);
    }
    if (biasedExponent == 0) {
      if (fraction == 0) return fromBits(sign, 0);
      const int shift = std::countl_zero(fraction);  // a subnormal: normalised here
      return fromBits(
          static_cast<std::uint16_t>(sign | (EXPONENT_BIAS - bias + 1 - fractionBits + 63 - shift)),
          fraction << shift);
    }
    return fromBits(static_cast<std::uint16_t>(sign | (biasedExponent - bias + EXPONENT_BIAS)),
                    INTEGER_BIT | fraction << (63 - fractionBits));
  }

  // Orders finite and infinite values as numbers: for canonical encodings
  // the magnitude grows with (exponent, significand); the zeros of either
  // sign are one value.
  static constexpr bool isLess(SoftExtended a, SoftExtended b) {
    const bool aNegative = (a.signExponent_ & SIGN_BIT) != 0 && !a.isZero();
    const bool bNegative = (b.signExponent_ & SIGN_BIT) != 0 && !b.isZero();
    if (aNegative != bNegative) return aNegative;
    return aNegative ? magnitudeLess(b, a) : magnitudeLess(a, b);
  }
  static constexpr bool magnitudeLess(SoftExtended a, SoftExtended b) {
    const int aField = a.signExponent_ & EXPONENT_MASK, bField = b.signExponent_ & EXPONENT_MASK;
    return aField != bField ? aField < bField : a.significand_ < b.significand_;
  }

  std::uint64_t significand_ = 0;
  std::uint16_t signExponent_ = 0;
};

}  // namespace grovan
