// The exact decimal value of a Real32.
//
// A finite float is m x 2^e with m below 2^24 and e from -149 to 104, so
// its decimal expansion is finite: at most 39 digits before the point and
// at most 113 significant digits in all (the smallest subnormal has 105).
// Both formatting routines round from these digits, never from a binary
// approximation, so no double rounding can creep in.
#pragma once

#include "textio/arithmetic.h"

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

}  // namespace grovan
