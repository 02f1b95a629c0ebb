// The size-weighted mean of two stored values without the x87 unit, in
// double precision where that is proven to give the Real32 that the
// Extended formula stores:
//   store((Extended{nA} * a + Extended{nB} * b) / (Extended{nA} + nB))
// for Real32 values a and b and cluster sizes nA and nB, whole numbers from
// 1 to 2^24.  The products are then exact in both formats (48 bits), and
// so are the sum of the sizes and twice a size (25 bits).
//
// Equal sizes, n.  The Extended formula gives E = RN64(RN64(n S) / 2n),
// S = a + b, rounded to a Real32; the claim is that this is the mean
// x = S / 2 rounded once, which the double mean gives (provenHalfSum,
// core/arithmetic.h) where x lies from 2^-125 to 2^127 in magnitude or is
// 0.
//   - Where n S is an Extended value (always so if S has at most 40
//     bits), E is x rounded to 64 bits, and the sum of two Real32s so
//     rounded (and halved, which commutes with both roundings in this
//     range) and then rounded to a Real32 is the sum rounded once.
//   - Otherwise S has more than 40 bits: the larger of a and b in
//     magnitude, in [2^e, 2^(e+1)), is more than 2^14 times the smaller,
//     whose last place is 2^(f-23) (f its exponent, -126 for a subnormal),
//     so e - f >= 15 and 2^(e-2) <= |x| < 2^(e+1).  Let m be a midway point
//     between neighbouring Real32s near x.  m has 25 bits, so m and 2n m
//     are Extended values, and a rounding to nearest carries no value past
//     one (it is monotone and leaves them as they are): E lies on x's side
//     of every m, or on it.  x is not an m (2n x = n S would be exact), so
//     E rounds differently only by landing on an m, with
//     |x - m| <= |E - x| <= (2^-63 + 2^-128) |x|.  But x and m are
//     multiples of 2^(f-24) (m's of at least 2^(e-27)): if e - f <= 37,
//     |x - m| >= 2^(e-61) > 2^-62 |x|.  If e - f >= 38, x lies within
//     2^(e-38) of half the larger value, a normal Real32 at least 2^(e-26)
//     from every midway point (a quarter of its last place), so
//     |x - m| > 2^(e-27).  Neither can happen.
//
// Other sizes.  With a, b >= 0 no sum cancels: the double value
// t = RN53(RN53(nA a + nB b) x RN53(1 / (nA + nB))) is the exact mean
// X = (nA a + nB b) / (nA + nB) times a factor within 1 +- 3.0001 x 2^-53,
// and the Extended one within 1 +- 2.0001 x 2^-64 of X, so within
// t (1 +- 2^-50), which clearStep (double_steps.h) takes: where t lies
// clear of the midway points between Real32s, so does the Extended value.
// Where it does not (X within about 2^-49 of a midway point, or beyond
// clearStep's range), where a value is negative (never for
// dissimilarities; a test's triangle may hold one) or a NaN, nothing is
// proven and the caller takes the Extended formula, with its fault.
//
// Where clearStep proves nothing, the mean may still be exact: where the
// sum of the products is exact (exactDoubleSum), and its double quotient
// by nA + nB has at most 28 bits (so that its product with a sum of sizes,
// of at most 25 bits, is exact) and gives the sum back, the quotient is X
// itself, the value the Extended formula comes to (double_steps.h).  A
// mean of clusters of 2 and 1 that is a multiple of a third lands on a
// midway point between Real32s about once in six cells.
//
// The tests hold the step to the Extended formula on chosen hard operands
// and on millions of random ones.
#pragma once

#include <bit>
#include <cstdint>

#include "cluster/double_steps.h"
#include "core/arithmetic.h"

namespace grovan {

// A step's sizes, as the mean takes them.
struct MeanWeights {
  double a = 1, b = 1;
  double reciprocal = 0.5;  // 1 / (a + b), rounded once
  bool equal = true;

  MeanWeights() = default;
  MeanWeights(Real32 nA, Real32 nB)
      : a(nA), b(nB), reciprocal(1 / (double{nA} + double{nB})), equal(nA == nB) {}
};

// Sets out to the mean of a (of size w.a) and b (of size w.b) and returns
// true where it is proven to be the Extended formula's.
inline bool weightedMeanStep(Real32 a, Real32 b, const MeanWeights& w, Real32& out) {
  if (w.equal) return provenHalfSum(a, b, out);
  const double weightedA = w.a * a, weightedB = w.b * b;
  if (!(weightedA >= 0 && weightedB >= 0)) [[unlikely]]
    return false;
  const double sum = weightedA + weightedB;
  const DoubleStep step = clearStep(sum * w.reciprocal);
  out = step.value;
  if (step.proven) [[likely]]
    return true;
  if constexpr (!EXACT_SUMS_TESTED) return false;
  const double sizes = w.a + w.b;
  const double quotient = sum / sizes;
  constexpr std::uint64_t BELOW_28_BITS = (std::uint64_t{1} << 25) - 1;
  if (!(exactDoubleSum(weightedA, weightedB, sum) && inClearRange(quotient) &&
        (std::bit_cast<std::uint64_t>(quotient) & BELOW_28_BITS) == 0 && quotient * sizes == sum))
    return false;
  out = static_cast<Real32>(quotient);
  return true;
}

}  // namespace grovan
