// Unsigned128: a whole number of 128 bits, held as two 64-bit words, for
// the software Extended and the exact decimals on every target, 32-bit
// ones included, which have no 128-bit integer type.
//
// Shifts take counts from 0 to 127; addition, subtraction and the
// complement wrap modulo 2^128, as for the built-in unsigned types.  The
// two operations that need more than word arithmetic, the full product of
// two words and the division of two words by one, use the compiler's
// 128-bit type where it has one (one instruction or a short call), and
// portable code elsewhere or when GROVAN_PORTABLE_128 is defined to 1.  The
// portable forms are always compiled and the tests compare them with the
// built-in type wherever it exists.
#pragma once

#include <compare>
#include <cstdint>

#ifndef GROVAN_PORTABLE_128
#ifdef __SIZEOF_INT128__
#define GROVAN_PORTABLE_128 0
#else
#define GROVAN_PORTABLE_128 1
#endif
#endif

namespace grovan {

struct Unsigned128 {
  std::uint64_t high = 0;
  std::uint64_t low = 0;

  constexpr Unsigned128() = default;
  constexpr Unsigned128(std::uint64_t value) : low(value) {}  // NOLINT: implicit, exact
  constexpr Unsigned128(std::uint64_t highWord, std::uint64_t lowWord)
      : high(highWord), low(lowWord) {}

  // high is declared first, so the member-wise order is the numeric one.
  friend constexpr bool operator==(Unsigned128, Unsigned128) = default;
  friend constexpr std::strong_ordering operator<=>(Unsigned128, Unsigned128) = default;

  friend constexpr Unsigned128 operator<<(Unsigned128 v, int shift) {
    if (shift == 0) return v;
    if (shift >= 64) return {v.low << (shift - 64), 0};
    return {v.high << shift | v.low >> (64 - shift), v.low << shift};
  }
  friend constexpr Unsigned128 operator>>(Unsigned128 v, int shift) {
    if (shift == 0) return v;
    if (shift >= 64) return {0, v.high >> (shift - 64)};
    return {v.high >> shift, v.low >> shift | v.high << (64 - shift)};
  }
  friend constexpr Unsigned128 operator|(Unsigned128 a, Unsigned128 b) {
    return {a.high | b.high, a.low | b.low};
  }
  friend constexpr Unsigned128 operator&(Unsigned128 a, Unsigned128 b) {
    return {a.high & b.high, a.low & b.low};
  }
  friend constexpr Unsigned128 operator~(Unsigned128 a) { return {~a.high, ~a.low}; }
  friend constexpr Unsigned128 operator+(Unsigned128 a, Unsigned128 b) {
    const std::uint64_t low = a.low + b.low;
    return {a.high + b.high + (low < a.low ? 1 : 0), low};
  }
  friend constexpr Unsigned128 operator-(Unsigned128 a, Unsigned128 b) {
    return {a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
  }
  constexpr Unsigned128& operator<<=(int shift) { return *this = *this << shift; }
  constexpr Unsigned128& operator-=(Unsigned128 b) { return *this = *this - b; }

  constexpr bool isZero() const { return (high | low) == 0; }
};

namespace portable {

// The full product of two words, from four products of half words.
constexpr Unsigned128 multiplyWide(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t HALF = 0xFFFFFFFFu;
  const std::uint64_t a0 = a & HALF, a1 = a >> 32, b0 = b & HALF, b1 = b >> 32;
  const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  // The middle column: at most 3 (2^32 - 1) < 2^34, no overflow.
  const std::uint64_t middle = (p00 >> 32) + (p01 & HALF) + (p10 & HALF);
  return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), middle << 32 | (p00 & HALF)};
}

// (high x 2^64 + low) / divisor, for a divisor with its top bit set and
// high below it, so that the quotient fits a word; the remainder goes to
// *remainder.  Two steps of long division in base 2^32, each quotient
// digit estimated from the top digits and corrected at most twice.
constexpr std::uint64_t divideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                   std::uint64_t* remainder) {
  constexpr std::uint64_t BASE = std::uint64_t{1} << 32;
  const std::uint64_t d1 = divisor >> 32, d0 = divisor & (BASE - 1);
  const std::uint64_t n1 = low >> 32, n0 = low & (BASE - 1);
  // One digit of the quotient from the 96-bit number top x 2^32 + next.
  const auto digit = [&](std::uint64_t top, std::uint64_t next) {
    std::uint64_t q = top / d1;
    std::uint64_t rest = top - q * d1;
    while (q >= BASE || q * d0 > (rest << 32 | next)) {
      --q;
      rest += d1;
      if (rest >= BASE) break;
    }
    return q;
  };
  const std::uint64_t q1 = digit(high, n1);
  const std::uint64_t middle = (high << 32 | n1) - q1 * divisor;  // below the divisor
  const std::uint64_t q0 = digit(middle, n0);
  *remainder = (middle << 32 | n0) - q0 * divisor;
  return q1 << 32 | q0;
}

}  // namespace portable

#if GROVAN_PORTABLE_128
constexpr Unsigned128 multiplyWide(std::uint64_t a, std::uint64_t b) {
  return portable::multiplyWide(a, b);
}
constexpr std::uint64_t divideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                   std::uint64_t* remainder) {
  return portable::divideWide(high, low, divisor, remainder);
}
#else
__extension__ typedef unsigned __int128 Builtin128;

constexpr Unsigned128 multiplyWide(std::uint64_t a, std::uint64_t b) {
  const Builtin128 product = Builtin128{a} * b;
  return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
}
constexpr std::uint64_t divideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                   std::uint64_t* remainder) {
  const Builtin128 n = Builtin128{high} << 64 | low;
  *remainder = static_cast<std::uint64_t>(n % divisor);
  return static_cast<std::uint64_t>(n / divisor);
}
#endif

// The top word of the full product.
constexpr std::uint64_t multiplyHigh(std::uint64_t a, std::uint64_t b) {
  return multiplyWide(a, b).high;
}

}  // namespace grovan
