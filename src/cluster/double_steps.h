// A pair's running value, one variable further, without the x87 unit: in
// double precision where that is proven to give the Real32 that the
// Extended formula stores, in single precision where that always does.
//
// The Extended formulas, for Real32 values a (case i), b (case j) and the
// stored running value s >= 0:
//   city-block   s' = store(magnitude(Extended{a} - b) + s)
//   Euclidean    s' = store(d * d + s),  d = Extended{a} - b
//   maximum      s' = max(s, store(magnitude(Extended{a} - b)))
//
// Preconditions: |a| and |b| at most 2^50 (the dissimilarities' safe
// bounds) and s a running value of the same formula, so that nothing
// overflows and nothing is a NaN.
//
// Why a double step is the Extended one where the check says so.  Let x be
// the exact |a - b| + s or (a - b)^2 + s.  Every operand after the
// difference is at least 0, so every rounding of the formula multiplies
// its exact result by a factor within [1 - u, 1 + u], u = 2^-53 in double
// and 2^-64 in Extended (no rounding underflows: the smallest nonzero
// difference of two Real32s is 2^-149, its square 2^-298, far above both
// formats' smallest normal).  There are at most four such factors on the
// way (the difference twice through the square, the square, the sum), so
// the double result t lies within x(1 +- 4.0001u) and the Extended one,
// t80, within x(1 +- 4.0001 x 2^-64): t80 is within t(1 +- 2^-50).  The
// double products low = t(1 - 2^-49) and high = t(1 + 2^-49), rounded once
// each, lie below and above that range.  Rounding to Real32 is monotone:
// if low and high round to the same Real32, so does everything between
// them, t80 and t included, and that Real32 is what store(t80) gives.
// Where they do not (x within about 2^-49 of the midway point between two
// Real32s, or a sum that lands on one exactly), the step proves nothing
// and the caller takes the Extended formula.  t = 0 means x = 0, t80 = 0.
//
// Where no rounding is needed at all, none of this is: if every value of a
// block's cases is a multiple of 2^q and below 2^e in magnitude, every
// difference is a multiple of 2^q below 2^(e+1), every square a multiple
// of 2^2q below 2^(2e+2), and every running value a multiple of the same
// (a Real32 rounding of a multiple of 2^q that needs more than 24 bits is
// a multiple of its own last place, itself a multiple of 2^q) below v
// times that bound, give or take its last rounding (v variables).  So
// where exactSteps() says the double sums fit 53 bits, with a bit to
// spare, each double step is exact, and so is each Extended one: t is x,
// and its rounding to Real32 is the stored value, midway points included.
//
// Why the maximum is always the single-precision difference.  The Extended
// formula rounds the exact a - b to 64 bits, then to a Real32; a Real32
// subtraction rounds it once.  Say |a| >= |b|, 2^ea <= |a| < 2^(ea+1).
// a - b is a multiple of b's last place (at least 2^-149) and below
// 2^(ea+2) in magnitude; if it needs 64 bits or fewer the first rounding
// loses nothing.  Otherwise b's last place lies below 2^(ea+2-64), and b
// has 24 bits, so |b| < 2^(ea-38): a - b lies within 2^(ea-38) of a, and so does its
// 64-bit rounding (a and a +- 2^(ea-38) are 64-bit values, and a rounding
// to nearest moves nothing past one), while the nearest midway point
// between Real32s is at least 2^(ea-25) from a.  Both round to a.  The
// magnitude commutes with rounding to nearest, and the comparison is the
// Extended formula's own.
//
// The tests hold these steps to the Extended formulas on chosen hard
// operands and on millions of random ones, and the dissimilarities built
// from them (dissimilarity.cpp, four pairs or eight at once) to the plain
// Extended loop, cell by cell.
#pragma once

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/arithmetic.h"

namespace grovan {

// The factors that put low and high either side of every value the
// Extended formula may have rounded to.
inline constexpr double STEP_BELOW = 1 - 0x1p-49;
inline constexpr double STEP_ABOVE = 1 + 0x1p-49;

struct DoubleStep {
  Real32 value;  // the stored value, where proven
  bool proven;
};

// The Real32 of a double result t >= 0 of one of the sums above, and
// whether it is proven to be the Extended formula's.
inline DoubleStep boundedStep(double t) {
  const auto low = static_cast<Real32>(t * STEP_BELOW);
  const auto high = static_cast<Real32>(t * STEP_ABOVE);
  return {low, low == high};
}

// The same proof read from t's bits: for t from 2^-126 to 2^127, in
// [2^E, 2^(E+1)), every value within t (1 +- 2^-50) lies within 8 of t's
// last places (2^(E-52)) of it, and t's low 29 bits are how many of those
// lie between t and the Real32 below it; the one midway point near t is
// at 2^28 of them.  Where t is at least MIDWAY_MARGIN from it, every such
// value rounds to t's Real32.  t = 0 is x = 0.
inline constexpr std::uint64_t BELOW_REAL32_BITS = (std::uint64_t{1} << 29) - 1;
inline constexpr std::uint64_t MIDWAY_BITS = std::uint64_t{1} << 28;
inline constexpr std::uint64_t MIDWAY_MARGIN = 16;
inline constexpr std::uint64_t SMALLEST_CLEAR_BITS = 0x3810000000000000;  // 2^-126
inline constexpr std::uint64_t LARGEST_CLEAR_BITS = 0x47E0000000000000;   // 2^127
inline DoubleStep clearStep(double t) {
  const auto bits = std::bit_cast<std::uint64_t>(t);
  const bool inRange = bits - SMALLEST_CLEAR_BITS < LARGEST_CLEAR_BITS - SMALLEST_CLEAR_BITS;
  // |k| >= MIDWAY_MARGIN, k the low bits less the midway point's.
  const std::uint64_t k = (bits & BELOW_REAL32_BITS) - MIDWAY_BITS;
  const bool clear = k + (MIDWAY_MARGIN - 1) >= 2 * MIDWAY_MARGIN - 1;
  return {static_cast<Real32>(t), (inRange && clear) || bits == 0};
}

// Where a step's double value is the exact value of its formula, no
// rounding stands between it and the Extended one either: an exact double
// result is an Extended value, so that the Extended formula, whose every
// operation is exact there too, comes to the same value, and both round it
// once to a Real32.  That proves the steps a value lying on or next to a
// midway point between Real32s, which clearStep leaves: a sum of a few
// products of Real32s and whole numbers, of like magnitude, is often
// exact, and lands on a midway point far more often than chance would say.
//
// exactDoubleSum() tells whether s, the double sum a + b, is exact: the
// rounding error of a sum is itself a double (Knuth's TwoSum works it out
// exactly, in round to nearest and without an overflow), and s is exact
// where it is 0.  Only where double expressions are evaluated in double
// precision (FLT_EVAL_METHOD 0): in a wider register the error is not
// worked out so.
inline constexpr bool EXACT_SUMS_TESTED = FLT_EVAL_METHOD == 0;
inline bool exactDoubleSum(double a, double b, double s) {
  const double bPart = s - a;
  const double aPart = s - bPart;
  return (a - aPart) + (b - bPart) == 0;
}

// Whether a value t >= 0, exact, rounds to a Real32 the way clearStep's
// range is sure of: t from 2^-126 to below 2^127.
inline bool inClearRange(double t) { return t >= 0x1p-126 && t < 0x1p127; }

// A bound on a set of Real32 values: each is a multiple of 2^lastPlace
// and below 2^magnitude in size (a set of zeros: the widest bounds).
struct ValueBounds {
  static constexpr int NOT_FINITE_MAGNITUDE = 4096;  // above any Real32's, small enough to add
  int magnitude = -150;
  int lastPlace = 128;
  // Read from the bits of x: x is significand x 2^shift, its significand
  // below 2^24 (a subnormal's has no leading 1, and its shift is that of
  // the smallest normal).
  void take(Real32 x) {
    static_assert(std::numeric_limits<Real32>::is_iec559 && sizeof(Real32) == 4);
    const auto bits = std::bit_cast<std::uint32_t>(x);
    const auto biased = static_cast<int>(bits >> 23 & 0xFF);
    std::uint32_t significand = bits & 0x7FFFFF;
    if (biased == 0xFF) {
      // An infinity or a NaN: beyond every bound, so no step is taken for
      // exact.
      magnitude = NOT_FINITE_MAGNITUDE;
      return;
    }
    if (biased == 0 && significand == 0) return;  // a zero
    if (biased != 0) significand |= 0x800000;
    const int shift = (biased != 0 ? biased : 1) - 150;
    const int e = static_cast<int>(std::bit_width(significand)) + shift;  // 2^(e-1) <= |x| < 2^e
    const int place = static_cast<int>(std::countr_zero(significand)) + shift;
    magnitude = e > magnitude ? e : magnitude;
    lastPlace = place < lastPlace ? place : lastPlace;
  }
  void join(const ValueBounds& other) {
    magnitude = other.magnitude > magnitude ? other.magnitude : magnitude;
    lastPlace = other.lastPlace < lastPlace ? other.lastPlace : lastPlace;
  }
};

// Whether, for values within `bounds` and `variables` variables, every
// double step of the city-block sum (squared: the Euclidean one) is exact.
inline bool exactSteps(const ValueBounds& bounds, long variables, bool squared) {
  if (bounds.lastPlace > bounds.magnitude) return true;  // only zeros
  int bits = 0;                                          // 2^bits >= variables
  while ((1L << bits) < variables) ++bits;
  const int range = bounds.magnitude - bounds.lastPlace;
  // The sums' bits: differences of range + 1, squares twice that, v of
  // them, one more for a running value rounded up past its bound.
  return squared ? bits + 2 * (range + 1) + 1 <= 53 : bits + range + 2 <= 53;
}

// Whether, for values within `bounds`, every running value of the
// city-block sum (squared: the Euclidean one) is 0 or at least 2^-126,
// where clearStep's proof holds.  Every value is a multiple of 2^q, q
// the last place, so a difference that is not 0 is at least 2^q in size
// (rounding to nearest passes no value it could be rounded to), its
// square at least 2^2q, and so is every sum of them and every running
// value rounded from one, while 2^q (2^2q) is a normal Real32.  The safe
// bounds keep every value below 2^122.
inline bool clearSteps(const ValueBounds& bounds, bool squared) {
  return (squared ? 2 * bounds.lastPlace : bounds.lastPlace) >= -126;
}

// How the double steps of a block are known to be the Extended formula's:
// exact (exactSteps), from the bits of each one (clearSteps, clearStep) or
// each bracketed (boundedStep).
enum class StepProof { Exact, FromBits, Bracketed };

inline StepProof stepProofFor(const ValueBounds& bounds, long variables, bool squared) {
  if (exactSteps(bounds, variables, squared)) return StepProof::Exact;
  return clearSteps(bounds, squared) ? StepProof::FromBits : StepProof::Bracketed;
}

// The double sums themselves, t above; boundedStep() of them, or where
// exactSteps() holds, their plain rounding to Real32.
inline double cityBlockSum(Real32 a, Real32 b, Real32 s) {
  return std::fabs(double{a} - double{b}) + double{s};
}

inline double euclideanSum(Real32 a, Real32 b, Real32 s) {
  const double d = double{a} - double{b};
  return d * d + double{s};
}

inline Real32 maximumStep(Real32 a, Real32 b, Real32 s) {
  const Real32 t = std::fabs(a - b);
  return s < t ? t : s;
}

}  // namespace grovan
