// The size-weighted mean's double step against the Extended formula it
// stands for: where the step says it is proven, its Real32 is the
// formula's stored value, on chosen hard operands (means on and beside
// midway points between Real32s, values far apart, zeros, subnormals, the
// largest values) and on millions of random ones; and on random data
// nearly every step is proven, so that the shortcut is taken.
#include "cluster/mean_step.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace grovan {
namespace {

std::uint32_t bitsOf(Real32 x) { return std::bit_cast<std::uint32_t>(x); }

// The formula's value before store(): whether it is finite there, and its
// rounding to a Real32.
struct ExtendedMean {
  bool storable;
  Real32 value;
};
ExtendedMean extendedMean(Real32 a, Real32 b, Real32 nA, Real32 nB) {
  const Extended mean = (Extended{nA} * a + Extended{nB} * b) / (Extended{nA} + nB);
  const bool storable = magnitude(mean) < STORE_OVERFLOW_LIMIT;
  return {storable, storable ? static_cast<Real32>(mean) : 0};
}

// Whether the step proved its value; a proven value must be the formula's.
bool expectProvenMean(Real32 a, Real32 b, Real32 nA, Real32 nB) {
  Real32 mean = -1;
  const bool proven = weightedMeanStep(a, b, MeanWeights(nA, nB), mean);
  if (!proven) return false;
  const ExtendedMean expected = extendedMean(a, b, nA, nB);
  EXPECT_TRUE(expected.storable) << std::hexfloat << a << " " << b << " sizes " << nA << " " << nB;
  EXPECT_EQ(bitsOf(mean), bitsOf(expected.value))
      << std::hexfloat << a << " " << b << " sizes " << nA << " " << nB << ": " << mean
      << " against " << expected.value;
  return true;
}

Real32 next(Real32 x, int steps) {
  for (; steps > 0; --steps) x = std::nextafter(x, std::numeric_limits<Real32>::infinity());
  for (; steps < 0; ++steps) x = std::nextafter(x, -std::numeric_limits<Real32>::infinity());
  return x;
}

constexpr Real32 LARGEST_SIZE = 0x1p24f;

// Equal sizes: the mean of neighbouring Real32s is a midway point, which
// the plain double mean rounds as the Extended formula does; the values
// 15 to 45 binades apart are where n (a + b) has more than 64 bits.
TEST(MeanStep, EqualSizesAreProvenOnMidwayPointsAndValuesFarApart) {
  const Real32 sizes[] = {1, 2, 3, 1000, 32767, LARGEST_SIZE - 1, LARGEST_SIZE};
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(1, 2);
  for (Real32 n : sizes) {
    for (int round = 0; round < 2000; ++round) {
      const Real32 a = unit(random) * std::ldexp(1.0f, static_cast<int>(random() % 60) - 30);
      EXPECT_TRUE(expectProvenMean(a, next(a, 1), n, n));
      EXPECT_TRUE(expectProvenMean(a, next(a, 3), n, n));
      for (int gap = 15; gap <= 45; ++gap) {
        const Real32 small = unit(random) * std::ldexp(a, -gap);
        EXPECT_TRUE(expectProvenMean(a, small, n, n));
        EXPECT_TRUE(expectProvenMean(next(small, 1), a, n, n));
      }
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// Other sizes: means exactly on a midway point, and within a hair of one
// (a small value beside a large one, the mean 3m - 2b over three), go to
// the Extended formula or are proven with its bits.  One exactly on a
// midway point, its sum and quotient exact, is proven; one a hair from it
// is not.
TEST(MeanStep, OtherSizesNearMidwayPointsAreLeftToTheExtendedFormula) {
  // (1 + 2^-22 + 3 x 1) / 4 = 1 + 2^-24, the midway point above 1: proven
  // where the exact sums are told.
  EXPECT_EQ(expectProvenMean(1 + 0x1p-22f, 1, 1, 3), EXACT_SUMS_TESTED);
  // (3 (1 + 3 x 2^-23) + 2^-60) / 4: 2^-62 above the midway point
  // 0.75 + 9 x 2^-25.  The double sum loses the 2^-60 and rounds to even,
  // down; the Extended one keeps it and rounds up.
  EXPECT_FALSE(expectProvenMean(1 + 3 * 0x1p-23f, 0x1p-60f, 3, 1));
  std::mt19937 random(12);
  std::uniform_real_distribution<float> unit(1, 2);
  int unproven = 0;
  for (int round = 0; round < 20000; ++round) {
    const Real32 low = unit(random) * std::ldexp(1.0f, static_cast<int>(random() % 40) - 20);
    const Extended midway = (Extended{low} + next(low, 1)) / 2;
    const Real32 b = static_cast<Real32>(midway * 1.5);
    const auto a = static_cast<Real32>(midway * 3 - Extended{b} * 2);
    for (int step = -2; step <= 2; ++step) unproven += !expectProvenMean(next(a, step), b, 1, 2);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(unproven, 1000);  // the cases that matter were met
}

TEST(MeanStep, EdgeValues) {
  const Real32 largest = std::numeric_limits<Real32>::max();
  const Real32 tiny = std::numeric_limits<Real32>::denorm_min();
  const Real32 inf = std::numeric_limits<Real32>::infinity();
  const Real32 nan = std::numeric_limits<Real32>::quiet_NaN();
  struct Case {
    Real32 a, b, nA, nB;
    bool proven;
  };
  const Case cases[] = {
      {0.0f, 0.0f, 1, 1, true},
      {-0.0f, -0.0f, 1, 1, true},  // -0, as the Extended sum of two -0
      {0.0f, -0.0f, 2, 2, true},
      {-0.0f, -0.0f, 1, 2, false},  // -0: the Extended formula
      {0.0f, -0.0f, 1, 2, true},
      {largest, largest, 1, 2, false},  // from 2^127: the Extended formula
      {largest, largest, 3, 3, false},
      {tiny, tiny, 1, 1, false},  // below 2^-125
      {tiny, 3 * tiny, 1, 2, false},
      {0x1p-126f, 0x1p-126f, 1, 2, true},
      {1, -1, 1, 1, true},  // the equal sizes' sum may cancel
      {1, -1, 1, 2, false},
      {-1, 2, 3, 1, false},
      {nan, 1, 1, 1, false},
      {nan, 1, 1, 2, false},
      {inf, 1, 1, 1, false},
      {inf, 1, 1, 2, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(expectProvenMean(c.a, c.b, c.nA, c.nB), c.proven)
        << std::hexfloat << c.a << " " << c.b << " sizes " << c.nA << " " << c.nB;
  }
}

TEST(MeanStep, RandomMeansAreProvenWithTheExtendedBits) {
  std::mt19937 random(13);
  std::exponential_distribution<float> value(1);
  int proven = 0;
  constexpr int ROUNDS = 2'000'000;
  for (int round = 0; round < ROUNDS; ++round) {
    const auto nA = static_cast<Real32>(1 + random() % 3000);
    const Real32 nB = random() % 4 == 0 ? nA : static_cast<Real32>(1 + random() % 3000);
    proven += expectProvenMean(value(random), value(random), nA, nB);
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(proven, ROUNDS / 100 * 99);
}

}  // namespace
}  // namespace grovan
