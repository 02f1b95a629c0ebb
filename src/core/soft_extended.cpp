// The operations of SoftExtended.  Each one unpacks its finite operands
// to a normalised 64-bit significand and an unbounded exponent, works out
// the exact result, or the leading bits of it with everything below folded
// into a sticky bit, and hands it to roundAndPack(), the one place that
// rounds.  Special operands (NaN, infinity, zero) are settled first.
#include "core/soft_extended.h"

#include <bit>
#include <cstdint>

#include "core/unsigned128.h"

namespace grovan {

namespace {

using Wide = Unsigned128;
using Word = std::uint64_t;

constexpr int BIAS = SoftExtended::EXPONENT_BIAS;
constexpr int MAX_FIELD = SoftExtended::EXPONENT_MASK;
constexpr Word INTEGER_BIT = SoftExtended::INTEGER_BIT;
constexpr Word HALF = INTEGER_BIT;  // one half of the last place, in the bits below it

// The x87's "indefinite": the NaN an invalid operation gives.
constexpr SoftExtended INDEFINITE = SoftExtended::fromBits(0xFFFF, 0xC000000000000000u);

int field(SoftExtended x) { return x.signExponent() & MAX_FIELD; }
bool isNegative(SoftExtended x) { return (x.signExponent() & SoftExtended::SIGN_BIT) != 0; }
bool isInfinite(SoftExtended x) { return field(x) == MAX_FIELD && x.significand() == INTEGER_BIT; }
std::uint16_t signOf(bool negative) { return negative ? SoftExtended::SIGN_BIT : 0; }

SoftExtended zero(bool negative) { return SoftExtended::fromBits(signOf(negative), 0); }
SoftExtended infinity(bool negative) {
  return SoftExtended::fromBits(static_cast<std::uint16_t>(signOf(negative) | MAX_FIELD),
                                INTEGER_BIT);
}

// A finite value other than zero: significand x 2^(exponent - 63), the
// significand's top bit set.
struct Unpacked {
  bool negative;
  int exponent;
  Word significand;
};

Unpacked unpack(SoftExtended x) {
  Unpacked u{isNegative(x), field(x) - BIAS, x.significand()};
  if (field(x) == 0) {  // a denormal, on the scale of the smallest exponent
    const int shift = std::countl_zero(u.significand);
    u.significand <<= shift;
    u.exponent = 1 - BIAS - shift;
  }
  return u;
}

int leadingZeros(Wide v) {
  return v.high != 0 ? std::countl_zero(v.high) : 64 + std::countl_zero(v.low);
}

// The bits of v below the given place, 0 to 128.
Wide bitsBelow(Wide v, int place) {
  if (place >= 128) return v;
  return v & ((Wide{1} << place) - 1);
}

// v >> shift, with every bit shifted out folded into the lowest bit.
Wide shiftRightSticky(Wide v, int shift) {
  if (shift <= 0) return v;
  if (shift >= 128) return v.isZero() ? 0 : 1;
  const bool sticky = !bitsBelow(v, shift).isZero();
  return (v >> shift) | (sticky ? 1 : 0);
}

// (high + low / 2^64) x 2^(exponent - 63), high's top bit set, rounded
// once to the format: to nearest, ties to even, on the denormal grid below
// the normal range, and to infinity beyond the largest finite value.
SoftExtended roundAndPack(bool negative, int exponent, Word high, Word low) {
  int biased = exponent + BIAS;
  if (biased <= 0) {
    const Wide v = shiftRightSticky(Wide{high, low}, 1 - biased);
    high = v.high;
    low = v.low;
    biased = 0;
  }
  if (low > HALF || (low == HALF && (high & 1) != 0)) {
    ++high;
    if (high == 0) {  // 2^64: one place up
      high = INTEGER_BIT;
      ++biased;
    } else if (biased == 0 && high == INTEGER_BIT) {
      biased = 1;  // a denormal rounded up to the smallest normal
    }
  }
  if (biased >= MAX_FIELD) return infinity(negative);
  return SoftExtended::fromBits(static_cast<std::uint16_t>(signOf(negative) | biased), high);
}

// The NaN result of an operation with a NaN operand: that operand, or of
// two the one with the larger significand.
SoftExtended passNaN(SoftExtended a, SoftExtended b) {
  if (!a.isNaN()) return b;
  if (!b.isNaN()) return a;
  return b.significand() > a.significand() ? b : a;
}

}  // namespace

SoftExtended SoftExtended::add(SoftExtended a, SoftExtended b, bool subtract) {
  if (a.isNaN() || b.isNaN()) return passNaN(a, b);
  if (subtract) b = -b;
  if (isInfinite(a)) return isInfinite(b) && isNegative(a) != isNegative(b) ? INDEFINITE : a;
  if (isInfinite(b)) return b;
  if (a.isZero()) return b.isZero() ? zero(isNegative(a) && isNegative(b)) : b;
  if (b.isZero()) return a;
  Unpacked x = unpack(a), y = unpack(b);
  if (x.exponent < y.exponent || (x.exponent == y.exponent && x.significand < y.significand)) {
    const Unpacked larger = y;
    y = x;
    x = larger;
  }
  // Both significands at bits 126..63, the larger one's exponent.  A
  // shift by 2 or more leaves the difference at least 2^125, so at most one
  // place is lost and the sticky bit stays far below the rounding place;
  // a shift by less is exact.
  const Wide xs = Wide{x.significand} << 63;
  const Wide ys = shiftRightSticky(Wide{y.significand} << 63, x.exponent - y.exponent);
  Wide sum;
  if (x.negative == y.negative) {
    sum = xs + ys;
  } else {
    sum = xs - ys;
    if (sum.isZero()) return zero(false);  // an exact cancellation is +0
  }
  const int shift = leadingZeros(sum);
  sum <<= shift;
  return roundAndPack(x.negative, x.exponent + 1 - shift, sum.high, sum.low);
}

SoftExtended SoftExtended::multiply(SoftExtended a, SoftExtended b) {
  if (a.isNaN() || b.isNaN()) return passNaN(a, b);
  const bool negative = isNegative(a) != isNegative(b);
  if (isInfinite(a) || isInfinite(b)) {
    return a.isZero() || b.isZero() ? INDEFINITE : infinity(negative);
  }
  if (a.isZero() || b.isZero()) return zero(negative);
  const Unpacked x = unpack(a), y = unpack(b);
  Wide product = multiplyWide(x.significand, y.significand);  // 2^126 .. 2^128
  int exponent = x.exponent + y.exponent;
  if (product.high >> 63 != 0) {
    ++exponent;
  } else {
    product <<= 1;
  }
  return roundAndPack(negative, exponent, product.high, product.low);
}

SoftExtended SoftExtended::divide(SoftExtended a, SoftExtended b) {
  if (a.isNaN() || b.isNaN()) return passNaN(a, b);
  const bool negative = isNegative(a) != isNegative(b);
  if (isInfinite(a)) return isInfinite(b) ? INDEFINITE : infinity(negative);
  if (isInfinite(b)) return zero(negative);
  if (b.isZero()) return a.isZero() ? INDEFINITE : infinity(negative);
  if (a.isZero()) return zero(negative);
  const Unpacked x = unpack(a), y = unpack(b);
  // The quotient of the significands to 64 bits past the point, with a
  // sticky bit for the remainder: q = 2^64 x/y lies between 2^63 and 2^65.
  // Both significands have their top bit set, so the whole part of x/y is
  // 0 or 1, and each later word is one division of a remainder, below y,
  // and a word of zeros by y.
  const bool wholeOne = x.significand >= y.significand;
  const Word afterWhole = wholeOne ? x.significand - y.significand : x.significand;
  Word rest = 0;
  const Word q = divideWide(afterWhole, 0, y.significand, &rest);
  Word below = divideWide(rest, 0, y.significand, &rest);
  if (rest != 0) below |= 1;
  if (wholeOne) {
    const Word high = INTEGER_BIT | q >> 1;
    const Word low = (q & 1) << 63 | below >> 1 | (below & 1);
    return roundAndPack(negative, x.exponent - y.exponent, high, low);
  }
  return roundAndPack(negative, x.exponent - y.exponent - 1, q, below);
}

SoftExtended SoftExtended::squareRoot(SoftExtended a) {
  if (a.isNaN()) return a;
  if (a.isZero()) return a;  // the root of -0 is -0
  if (isNegative(a)) return INDEFINITE;
  if (isInfinite(a)) return a;
  const Unpacked x = unpack(a);
  // n = significand x 2^s with exponent - 63 - s even, so that the root is
  // the root of n times a whole power of two; n lies in [2^126, 2^128),
  // its root in [2^63, 2^64).
  const int s = (x.exponent & 1) == 0 ? 63 : 64;
  const Wide n = Wide{x.significand} << s;
  Wide remainder = 0;
  Word root = 0;
  for (int i = 63; i >= 0; --i) {  // two bits of n for each bit of the root
    remainder = remainder << 2 | ((n >> (2 * i)).low & 3);
    const Wide trial = Wide{root} << 2 | 1;
    root <<= 1;
    if (remainder >= trial) {
      remainder -= trial;
      root |= 1;
    }
  }
  // The root lies above root + 1/2 exactly when n - root^2 > root; it is
  // never exactly there, since (root + 1/2)^2 is not a whole number.
  Word low = 0;
  if (!remainder.isZero()) low = remainder > Wide{root} ? HALF | 1 : 1;
  return roundAndPack(false, (x.exponent - 63 - s) / 2 + 63, root, low);
}

SoftExtended SoftExtended::floorOf(SoftExtended a) {
  if (a.isNaN() || isInfinite(a) || a.isZero()) return a;
  const bool negative = isNegative(a);
  const int exponent = field(a) - BIAS;
  if (field(a) == 0 || exponent < 0) return negative ? SoftExtended(-1) : zero(false);
  if (exponent >= 63) return a;  // no bits below the units
  const Word fraction = (Word{1} << (63 - exponent)) - 1;
  Word significand = a.significand();
  if ((significand & fraction) == 0) return a;
  significand &= ~fraction;
  int biased = field(a);
  if (negative) {
    significand += fraction + 1;  // one unit further from zero
    if (significand == 0) {
      significand = INTEGER_BIT;
      ++biased;
    }
  }
  return fromBits(static_cast<std::uint16_t>(signOf(negative) | biased), significand);
}

SoftExtended::operator float() const {
  const std::uint32_t sign = isNegative(*this) ? 0x80000000u : 0;
  if (isNaN()) {
    const auto payload = static_cast<std::uint32_t>(significand_ >> 40) & 0x7FFFFFu;
    return std::bit_cast<float>(sign | 0x7F800000u | payload);
  }
  if (isInfinite(*this)) return std::bit_cast<float>(sign | 0x7F800000u);
  if (isZero()) return std::bit_cast<float>(sign);
  const Unpacked x = unpack(*this);
  const int biased = x.exponent + 127;  // the float's exponent field, if normal
  if (biased >= 255) return std::bit_cast<float>(sign | 0x7F800000u);
  // Of the significand at bits 127..64, 24 bits stay for a normal float,
  // fewer for a subnormal one.
  const int dropped = 104 + (biased < 1 ? 1 - biased : 0);
  if (dropped > 128) return std::bit_cast<float>(sign);  // below half the smallest subnormal
  const Wide v{x.significand, 0};
  Word kept = dropped == 128 ? 0 : (v >> dropped).low;
  const Wide rest = bitsBelow(v, dropped);
  const Wide half = Wide{1} << (dropped - 1);
  if (rest > half || (rest == half && (kept & 1) != 0)) ++kept;
  // The integer bit of a normal value adds one to its exponent field; a
  // carry out of the significand, or a subnormal rounded up to the
  // smallest normal, goes on into the exponent the same way.
  const std::uint32_t base = biased < 1 ? 0 : static_cast<std::uint32_t>(biased - 1) << 23;
  const std::uint32_t magnitude = base + static_cast<std::uint32_t>(kept);
  return std::bit_cast<float>(sign | (magnitude >= 0x7F800000u ? 0x7F800000u : magnitude));
}

}  // namespace grovan
