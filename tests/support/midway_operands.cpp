/*
 * Draws random operands for Ward's sum, then solves for the d1 that brings the sum beside a Real32
 * midway point.
 */
#include "support/midway_operands.h"

#include <cmath>
#include <limits>

namespace grovan {

Real32 nextReal32(Real32 x, int steps) {
  for (; steps > 0; --steps) x = std::nextafter(x, std::numeric_limits<Real32>::infinity());
  for (; steps < 0; ++steps) x = std::nextafter(x, -std::numeric_limits<Real32>::infinity());
  return x;
}

WardOnMidway wardOnMidway(std::mt19937& random) {
  std::uniform_real_distribution<float> unit(1, 2);
  WardOnMidway w{};
  w.nI = static_cast<Real32>(1 + random() % 50);
  w.nJ = static_cast<Real32>(1 + random() % 50);
  w.nK = static_cast<Real32>(1 + random() % 50);
  // Cast before subtracting: a remainder below 20 would wrap in unsigned arithmetic.
  w.dmin = unit(random) * std::ldexp(1.0f, static_cast<int>(random() % 40) - 20);
  w.d2 = w.dmin * unit(random);
  const Extended highPart = (Extended{w.nJ} + w.nK) * w.d2 - Extended{w.nK} * w.dmin;
  // d2 is at least dmin, so highPart is positive; tripling it leaves about 2 * highPart for d1's
  // term, keeping d1 positive.
  const auto rounded = static_cast<Real32>(highPart * 3);
  w.midway = (Extended{rounded} + nextReal32(rounded, 1)) / 2;
  // Rounding d1 to Real32 can shift the sum slightly off midway.
  w.d1 = static_cast<Real32>((w.midway - highPart) / (Extended{w.nI} + w.nK));
  return w;
}

}  // namespace grovan
