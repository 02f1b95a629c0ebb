// Operands of Ward's sum that land on a midway point between Real32s, for
// the tests of the double steps that stand for it: sums round one way in
// double precision and the other in Extended where they lie within 2^-53
// of such a point.
#pragma once

#include <random>

#include "core/arithmetic.h"

namespace grovan {

// x steps Real32s up (steps < 0: down).
Real32 nextReal32(Real32 x, int steps);

// Sizes from 1 to 50, a level of any magnitude from 2^-20 to 2^20, d2 up to
// twice it, and d1 chosen so that (nI + nK) d1 + (nJ + nK) d2 - nK dmin
// lands beside `midway`, the midway point above the Real32 of three times
// D = (nJ + nK) d2 - nK dmin.
struct WardOnMidway {
  Real32 nI, nJ, nK, dmin, d2, d1;
  Extended midway;
};
WardOnMidway wardOnMidway(std::mt19937& random);

}  // namespace grovan
