// Ward's sum before its division without the x87 unit, in double precision
// where that is proven to give the Real32 that the Extended formula stores:
//   store((nI + nK) x d1 + ((nJ + nK) x d2 - nK x dmin))
// for stored values d1, d2 and dmin and cluster sizes nI, nJ and nK, whole
// numbers from 1 to 2^24.
//
// The sums of two sizes are exact in both formats (25 bits), and so are
// the three products (49 bits).  Let P = (nI + nK) d1 and D = (nJ + nK) d2
// - nK dmin, both at least 0 (so where the double values say: a product's
// sign is exact, and so is the sign of a difference rounded to nearest).
// Then x = P + D is summed without cancellation: the double value
// t = RN53(P + RN53(D)) is x plus D e1 (|e1| <= 2^-53, D <= x) times
// 1 + e2, so within x (1 +- 2.0001 x 2^-53), and the Extended one within
// x (1 +- 2.0001 x 2^-64): the Extended value lies within t (1 +- 2^-51),
// which clearStep (double_steps.h) takes.  (Where double arithmetic is
// done in Extended registers and rounded on assignment, as on i386 without
// SSE, each rounding factor is within 1 +- (2^-53 + 2^-64), which still
// leaves it within t (1 +- 2^-51).)  Where a part is negative or a
// NaN, or clearStep proves nothing, the caller takes the Extended formula,
// with its fault.
//
// Where clearStep proves nothing, the step may still be exact: P, the
// product nK dmin and (nJ + nK) d2 are exact, and where D's difference and
// the sum are exact too (exactDoubleSum), t is x itself, the value the
// Extended formula comes to (double_steps.h).  Such sums land on midway
// points between Real32s about once in a hundred cells of an agglomeration
// of random data.
//
// The tests hold the step to the Extended formula on chosen hard operands
// and on millions of random ones.
#pragma once

#include "cluster/double_steps.h"
#include "core/arithmetic.h"

namespace grovan {

// A step's sizes and level, as Ward's sum takes them.
struct WardWeights {
  double nI = 1, nJ = 1, dmin = 0;

  WardWeights() = default;
  WardWeights(Real32 sizeI, Real32 sizeJ, Real32 level) : nI(sizeI), nJ(sizeJ), dmin(level) {}
};

// Sets out to the sum for the cell of case k (size nK) and returns true
// where it is proven to be the Extended formula's.
inline bool wardSumStep(Real32 d1, Real32 d2, Real32 nK, const WardWeights& w, Real32& out) {
  const double k = nK;
  const double lowPart = (w.nI + k) * double{d1};
  const double highProduct = (w.nJ + k) * double{d2}, levelProduct = k * w.dmin;
  const double highPart = highProduct - levelProduct;
  if (!(lowPart >= 0 && highPart >= 0)) [[unlikely]]
    return false;
  const double t = lowPart + highPart;
  const DoubleStep step = clearStep(t);
  out = step.value;
  if (step.proven) [[likely]]
    return true;
  if constexpr (!EXACT_SUMS_TESTED) return false;
  return exactDoubleSum(highProduct, -levelProduct, highPart) &&
         exactDoubleSum(lowPart, highPart, t) && inClearRange(t);
}

}  // namespace grovan
