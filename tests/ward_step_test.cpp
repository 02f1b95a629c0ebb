// Ward's sum's double step against the Extended formula it stands for:
// where the step says it is proven, its Real32 is the formula's stored
// value, on chosen hard operands (sums on and beside midway points between
// Real32s, parts far apart, zeros, the largest values, negative parts) and
// on millions of random ones; and on random data nearly every step is
// proven, so that the shortcut is taken.
#include "cluster/ward_step.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "support/midway_operands.h"

namespace grovan {
namespace {

std::uint32_t bitsOf(Real32 x) { return std::bit_cast<std::uint32_t>(x); }

struct Operands {
  Real32 d1, d2, dmin, nI, nJ, nK;
};

// The formula's value before store(): whether it is finite there, and its
// rounding to a Real32.
struct ExtendedSum {
  bool storable;
  Real32 value;
};
ExtendedSum extendedSum(const Operands& o) {
  const Extended d1 = o.d1, d2 = o.d2, dmin = o.dmin, nI = o.nI, nJ = o.nJ, nK = o.nK;
  const Extended sum = (nI + nK) * d1 + ((nJ + nK) * d2 - nK * dmin);
  const bool storable = magnitude(sum) < STORE_OVERFLOW_LIMIT;
  return {storable, storable ? static_cast<Real32>(sum) : 0};
}

// Whether the step proved its value; a proven value must be the formula's.
bool expectProvenSum(const Operands& o) {
  Real32 sum = -1;
  const bool proven = wardSumStep(o.d1, o.d2, o.nK, WardWeights(o.nI, o.nJ, o.dmin), sum);
  if (!proven) return false;
  const ExtendedSum expected = extendedSum(o);
  EXPECT_TRUE(expected.storable) << std::hexfloat << o.d1 << " " << o.d2 << " " << o.dmin;
  EXPECT_EQ(bitsOf(sum), bitsOf(expected.value))
      << std::hexfloat << o.d1 << " " << o.d2 << " " << o.dmin << " sizes " << o.nI << " " << o.nJ
      << " " << o.nK << ": " << sum << " against " << expected.value;
  return true;
}

// Sums within a few Real32 places of a midway point: d1 is chosen so that
// (nI + nK) d1 lands beside m - D, m a midway point near D.  Such sums
// round one way in double precision and the other in Extended where they
// lie within 2^-53 of m: they go to the Extended formula, or are proven
// with its bits.  Where the parts are of like magnitude the sums are often
// exact, and those are proven even on m.  A level some 2^-58 of m below
// a sum that is m takes it to a hair below m, which the double sum loses
// and the Extended one keeps: those are left to the Extended formula.
TEST(WardStep, SumsNearMidwayPointsAreLeftToTheExtendedFormula) {
  std::mt19937 random(31);
  std::uniform_real_distribution<float> unit(1, 2);
  int proven = 0, hairBelow = 0;
  for (int round = 0; round < 20000; ++round) {
    const WardOnMidway w = wardOnMidway(random);
    for (int step = -2; step <= 2; ++step)
      proven += expectProvenSum({nextReal32(w.d1, step), w.d2, w.dmin, w.nI, w.nJ, w.nK});
    // The same sum with no level, then a hair below it.
    const Extended withoutLevel = (Extended{w.nJ} + w.nK) * w.d2;
    const auto d1Alone = static_cast<Real32>((w.midway - withoutLevel) / (Extended{w.nI} + w.nK));
    if ((Extended{w.nI} + w.nK) * d1Alone + withoutLevel == w.midway) {
      const auto hair = static_cast<Real32>(w.midway * 0x1p-58 * unit(random) / w.nK);
      EXPECT_FALSE(expectProvenSum({d1Alone, w.d2, hair, w.nI, w.nJ, w.nK}));
      ++hairBelow;
    }
    if (::testing::Test::HasFailure()) return;
  }
  // The exact ones proven, on m too, where exact sums are told; the cases
  // that matter were met (where double expressions are evaluated wider,
  // the test's own roundings to Real32 are not sure to be made).
  if (EXACT_SUMS_TESTED) {
    EXPECT_GT(proven, 90'000);
    EXPECT_GT(hairBelow, 500);
  }
}

TEST(WardStep, EdgeValues) {
  const Real32 largest = std::numeric_limits<Real32>::max();
  const Real32 tiny = std::numeric_limits<Real32>::denorm_min();
  const Real32 inf = std::numeric_limits<Real32>::infinity();
  const Real32 nan = std::numeric_limits<Real32>::quiet_NaN();
  struct Case {
    Operands o;
    bool proven;
  };
  const Case cases[] = {
      {{0, 0, 0, 1, 1, 1}, true},
      {{1, 1, 1, 1, 1, 1}, true},
      {{0, 2, 2, 1, 1, 1}, true},  // D = 2 x 2 - 2, no cancellation in the sum
      // 2 + 2^-22 + 2^-23, a midway point, exactly: proven where the exact
      // sums are told, and rounded to even
      {{1 + 0x1p-23f, 0x1p-24f, 0, 1, 1, 1}, EXACT_SUMS_TESTED},
      // 2^-60 below that midway point: the double sum rounds to it, and
      // rounds up from there, where the Extended one rounds down
      {{1 + 0x1p-23f, 0x1p-24f, 0x1p-60f, 1, 1, 1}, false},
      {{1, 0.25f, 1, 1, 1, 1}, false},  // d2 below dmin: D < 0
      {{-1, 2, 1, 1, 1, 1}, false},     // a negative cell
      {{-0.0f, 0, 0, 1, 1, 1}, true},   // -0 + 0 is +0 in both
      {{nan, 1, 1, 1, 1, 1}, false},
      {{1, nan, 1, 1, 1, 1}, false},
      {{inf, 1, 1, 1, 1, 1}, false},
      {{largest, largest, 0, 1, 1, 1}, false},  // beyond 2^127
      {{0x1p120f, 0x1p120f, 0x1p120f, 1, 1, 1}, true},
      {{tiny, tiny, tiny, 1, 1, 1}, false},  // where Real32s are subnormal
      {{0x1p-100f, 0x1p-100f, 0, 1, 1, 1}, true},
      {{1, 1, 1, 0x1p24f, 0x1p24f, 0x1p24f}, true},  // the largest sizes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expectProvenSum(c.o), c.proven)
        << std::hexfloat << c.o.d1 << " " << c.o.d2 << " " << c.o.dmin << " sizes " << c.o.nI << " "
        << c.o.nJ << " " << c.o.nK;
  }
}

// As an agglomeration meets them: dmin the smallest, d1 and d2 at or above
// it, sizes up to a few thousand; parts far apart in magnitude too.
TEST(WardStep, RandomSumsAreProvenWithTheExtendedBits) {
  std::mt19937 random(32);
  std::exponential_distribution<float> value(1);
  int proven = 0;
  constexpr int ROUNDS = 2'000'000;
  for (int round = 0; round < ROUNDS; ++round) {
    const Real32 dmin = value(random);
    Real32 d1 = dmin + value(random), d2 = dmin + value(random);
    if (round % 8 == 0) d1 = std::ldexp(d1, static_cast<int>(random() % 60) - 30);
    if (round % 8 == 1) d2 = std::ldexp(d2, static_cast<int>(random() % 30));
    const auto nI = static_cast<Real32>(1 + random() % 3000);
    const auto nJ = static_cast<Real32>(1 + random() % 3000);
    const auto nK = static_cast<Real32>(1 + random() % 3000);
    proven += expectProvenSum({d1, d2, dmin, nI, nJ, nK});
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(proven, ROUNDS / 100 * 99);
}

}  // namespace
}  // namespace grovan
