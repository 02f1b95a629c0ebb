// The exact decimal value of a Real32.
//
// A finite float is m x 2^e with m below 2^24 and e from -149 to 104, so
// its decimal expansion is finite: at most 39 digits before the point and
// at most 113 significant digits in all (the smallest subnormal has 105).
// Both formatting routines round from these digits, never from a binary
// approximation, so no double rounding can creep in.
#pragma once

#include <cstdint>

#include "core/arithmetic.h"

namespace grovan {

struct ExactDecimal {
  static constexpr int MAX_DIGITS = 120;

  // |value| = 0.d1 d2 ... d(count) x 10^pointExponent, d1 not zero and no
  // trailing zero digits; count is 0 for zero (either sign).
  unsigned char digits[MAX_DIGITS];
  int count = 0;
  int pointExponent = 0;

  // The significant digit at 0-based position i; 0 past the last one.
  int digit(int i) const { return i >= 0 && i < count ? digits[i] : 0; }
};

// The exact decimal expansion of |value| (the sign is the caller's).  The
// value must be finite, as every stored Real32 is.
ExactDecimal exactDecimal(Real32 value);

// The leading significant digits of |value|, for callers that round at a
// place near the front.  A number item reads 8 digits and the numeric
// fields of the program at most 15 (a digit past the rounding place
// included); the first 19 digits fit a 64-bit whole number, so for the
// usual magnitudes no digit is produced one at a time.
//
// Inside, |value| = (whole + fraction / 2^64) x 10^(pointExponent -
// wholeDigits) exactly, with whole having wholeDigits digits (0 for a
// whole part of 0, and then the fraction is at least a tenth); for the
// rare magnitudes whole holds the first 19 digits of the expansion and the
// fraction is 0, which is exact as far as any caller reads.
class DecimalPrefix {
 public:
  static constexpr int MAX_DIGITS = 19;

  bool isZero() const { return whole_ == 0 && fraction_ == 0; }

  // As in ExactDecimal: |value| = 0.d1 d2 ... x 10^pointExponent.
  int pointExponent() const { return pointExponent_; }

  // The first n significant digits, n from 1 to MAX_DIGITS, as a whole
  // number, cut off (not rounded): floor(|value| x 10^(n - pointExponent)).
  // 0 for zero.
  std::uint64_t leading(int n) const;

 private:
  friend DecimalPrefix decimalPrefix(Real32 value);
  std::uint64_t whole_ = 0;
  std::uint64_t fraction_ = 0;
  int wholeDigits_ = 0;
  int pointExponent_ = 0;
};

// The leading digits of |value| (the sign is the caller's); finite values
// only, as for exactDecimal.
DecimalPrefix decimalPrefix(Real32 value);

// 10^n for n from 0 to 19, the powers a 64-bit whole number holds.
std::uint64_t powerOfTen(int n);

// How many decimal digits n has; 0 for 0.
int decimalDigits(std::uint64_t n);

}  // namespace grovan
