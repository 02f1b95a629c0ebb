// The double and single steps of the dissimilarities against the Extended
// formulas they stand for: where a step says it is proven, its Real32 is
// the formula's stored value, on chosen hard operands and on millions of
// random ones; and on the hard ones the plain double rounding is wrong,
// so that the check is what keeps the bits.
#include "cluster/double_steps.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace grovan {
namespace {

Real32 extendedCityBlock(Real32 a, Real32 b, Real32 s) {
  return static_cast<Real32>(magnitude(Extended{a} - b) + s);
}
Real32 extendedEuclidean(Real32 a, Real32 b, Real32 s) {
  const Extended d = Extended{a} - b;
  return static_cast<Real32>(d * d + s);
}
Real32 extendedMaximum(Real32 a, Real32 b, Real32 s) {
  const auto t = static_cast<Real32>(magnitude(Extended{a} - b));
  return s < t ? t : s;
}

std::uint32_t bitsOf(Real32 x) { return std::bit_cast<std::uint32_t>(x); }

struct Operands {
  Real32 a, b, s;
};

// The checked steps, by either proof: proven means the Extended formula's
// bits.
void expectProvenSteps(const Operands& o, const char* what) {
  struct Sum {
    const char* name;
    double (*doubleSum)(Real32, Real32, Real32);
    Real32 (*extended)(Real32, Real32, Real32);
  };
  const Sum sums[] = {{"city-block", cityBlockSum, extendedCityBlock},
                      {"Euclidean", euclideanSum, extendedEuclidean}};
  struct Proof {
    const char* name;
    DoubleStep (*step)(double);
  };
  const Proof proofs[] = {{"bracketed", boundedStep}, {"from the bits", clearStep}};
  for (const Sum& sum : sums) {
    for (const Proof& proof : proofs) {
      const DoubleStep step = proof.step(sum.doubleSum(o.a, o.b, o.s));
      if (!step.proven) continue;
      ASSERT_EQ(bitsOf(step.value), bitsOf(sum.extended(o.a, o.b, o.s)))
          << what << std::hexfloat << " " << sum.name << ", " << proof.name << ": " << o.a << " "
          << o.b << " " << o.s;
    }
  }
  ASSERT_EQ(bitsOf(maximumStep(o.a, o.b, o.s)), bitsOf(extendedMaximum(o.a, o.b, o.s)))
      << what << std::hexfloat << " maximum " << o.a << " " << o.b << " " << o.s;
}

// The sums land within 2^-60 of a midway point between two Real32s (1 and
// the next one up or down): rounded to a double they land on it and go to
// the even 1, while the Extended sum keeps the excess and rounds away.
TEST(DoubleSteps, HardOperandsAreNotProvenWhereTheDoubleRoundingIsWrong) {
  struct Case {
    const char* what;
    bool squared;
    Operands o;
  };
  const Case cases[] = {
      {"|2^-24 + 2^-60| + 1", false, {0x1p-24f, -0x1p-60f, 1.0f}},
      {"(2^-12 + 2^-49)^2 + 1", true, {0x1p-12f, -0x1p-49f, 1.0f}},
      {"just below the midway point 1 - 2^-25", false, {0x1p-25f, 0x1p-61f, 0x1.fffffep-1f}},
  };
  for (const Case& c : cases) {
    const double t =
        c.squared ? euclideanSum(c.o.a, c.o.b, c.o.s) : cityBlockSum(c.o.a, c.o.b, c.o.s);
    const Real32 extended =
        c.squared ? extendedEuclidean(c.o.a, c.o.b, c.o.s) : extendedCityBlock(c.o.a, c.o.b, c.o.s);
    EXPECT_NE(bitsOf(static_cast<Real32>(t)), bitsOf(extended)) << c.what << ": not hard";
    EXPECT_FALSE(boundedStep(t).proven) << c.what;
    EXPECT_FALSE(clearStep(t).proven) << c.what;
  }
}

// clearStep's own bounds: a double t whose low bits put it k of its last
// places from a midway point between Real32s is proven from 16 of them,
// and then every value within t (1 +- 2^-50), which it takes to hold the
// Extended formula's, rounds to its Real32.
TEST(DoubleSteps, ClearStepsRoundEveryValueNearThemAlike) {
  std::mt19937_64 random(21);
  for (int round = 0; round < 20000; ++round) {
    const int e = -126 + static_cast<int>(random() % 253);            // 2^-126 .. 2^126
    const std::uint64_t above = random() % (std::uint64_t{1} << 23);  // the Real32 below t
    for (std::int64_t k = -40; k <= 40; ++k) {
      const std::uint64_t bits = (static_cast<std::uint64_t>(1023 + e) << 52) | (above << 29) |
                                 static_cast<std::uint64_t>((std::int64_t{1} << 28) + k);
      const double t = std::bit_cast<double>(bits);
      const DoubleStep step = clearStep(t);
      ASSERT_EQ(step.proven, k <= -16 || k >= 16) << std::hexfloat << t;
      if (!step.proven) continue;
      for (const Extended factor :
           {Extended{1} - Extended{0x1p-50}, Extended{1} + Extended{0x1p-50}}) {
        ASSERT_EQ(bitsOf(static_cast<Real32>(Extended{t} * factor)), bitsOf(step.value))
            << std::hexfloat << t;
      }
    }
  }
  struct Case {
    double t;
    bool proven;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0.0, true},
      {-0.0, false},
      {0x1p-126, true},
      {std::nextafter(0x1p-126, 0.0), false},  // where Real32s are subnormal
      {0x1p-140, false},
      {std::nextafter(0x1p127, 0.0), true},
      {0x1p127, false},
      {inf, false},
      {std::numeric_limits<double>::quiet_NaN(), false},
      {-1.0, false},
      {1.0, true},
      {1.0 + 0x1p-24, false},  // the midway point above 1
  };
  for (const Case& c : cases) EXPECT_EQ(clearStep(c.t).proven, c.proven) << std::hexfloat << c.t;
}

TEST(DoubleSteps, ProvenStepsAreTheExtendedFormulasOnChosenOperands) {
  const Real32 tiny = 0x1p-149f, normal = 0x1p-126f, bound = 0x1p50f;
  const Real32 values[] = {
      0.0f,        -0.0f,         tiny,     -tiny, normal, 0x1.fffffcp-127f, 1.0f,   -1.0f,
      3.0f,        0x1.000002p0f, 0x1p-24f, bound, -bound, 0x1.fffffep49f,   1e-30f, -7e-20f,
      16777216.0f, 16777218.0f,   0.5f,     1.5f};
  const Real32 sums[] = {0.0f, tiny, 1.0f, 0x1.fffffep-1f, 16777216.0f, 0x1p101f, 3e30f};
  for (Real32 a : values)
    for (Real32 b : values)
      for (Real32 s : sums) expectProvenSteps({a, b, s}, "chosen");
}

TEST(DoubleSteps, ProvenStepsAreTheExtendedFormulasOnRandomOperands) {
  std::mt19937 random(19);
  std::uniform_int_distribution<int> exponent(-149, 49);
  std::uniform_int_distribution<std::uint32_t> significand(0, (1u << 24) - 1);
  auto valueAt = [&](int e) {
    const Real32 x = std::ldexp(static_cast<Real32>(significand(random)), e - 23);
    return random() % 2 ? x : -x;
  };
  long proven = 0, steps = 0;
  for (int k = 0; k < 1'500'000; ++k) {
    const int e = exponent(random);
    const Real32 a = valueAt(e);
    Operands o{};
    switch (k % 3) {
      case 0:  // any two values and a running value
        o = {a, valueAt(exponent(random)), std::fabs(valueAt(exponent(random) + 20))};
        break;
      case 1: {  // a running value near a midway point plus a small step
        const Real32 s = std::fabs(valueAt(e));
        o = {valueAt(e - 24 - static_cast<int>(random() % 40)), valueAt(e - 60), s};
        break;
      }
      default:  // a case and a near copy of it
        o = {a, std::nextafter(a, random() % 2 ? 1e30f : -1e30f), std::fabs(valueAt(e - 10))};
        break;
    }
    expectProvenSteps(o, "random");
    if (HasFatalFailure()) return;
    ++steps;
    proven += boundedStep(euclideanSum(o.a, o.b, o.s)).proven;
  }
  // The check gives up rarely, so that the fast way is the common one.
  EXPECT_GT(proven, steps * 99 / 100);
}

TEST(DoubleSteps, ValueBoundsAreTheMagnitudeAndTheLastPlace) {
  struct Case {
    Real32 x;
    int magnitude, lastPlace;
  };
  const Case cases[] = {{1.0f, 1, 0},
                        {3.0f, 2, 0},
                        {-6.0f, 3, 1},
                        {0.75f, 0, -2},
                        {0x1p-149f, -148, -149},
                        {0x1.8p-140f, -139, -141},
                        {0x1.fffffep49f, 50, 26},
                        {16777216.0f, 25, 24},
                        {-0.1f, -3, -27}};
  for (const Case& c : cases) {
    ValueBounds b;
    b.take(c.x);
    b.take(0.0f);  // zeros bound nothing
    EXPECT_EQ(b.magnitude, c.magnitude) << std::hexfloat << c.x;
    EXPECT_EQ(b.lastPlace, c.lastPlace) << std::hexfloat << c.x;
  }
}

// The bounds read from a value's bits are those its plain arithmetic
// gives: |x| < 2^e with frexp's e, and the last place as the lowest set
// bit of x / 2^(e-24), a subnormal's from 2^-149.  Every exponent with
// its edge significands, and random bit patterns of every kind.
ValueBounds plainBounds(Real32 x) {
  ValueBounds b;
  if (x == 0) return b;
  if (!std::isfinite(x)) {
    b.magnitude = ValueBounds::NOT_FINITE_MAGNITUDE;
    return b;
  }
  int e = 0;
  (void)std::frexp(x, &e);
  b.magnitude = e;
  const int floor = e - 24 > -149 ? e - 24 : -149;
  auto whole = static_cast<long>(std::fabs(std::ldexp(x, -floor)));
  b.lastPlace = floor;
  while ((whole & 1) == 0) whole >>= 1, ++b.lastPlace;
  return b;
}

TEST(DoubleSteps, ValueBoundsFromTheBitsAreThePlainArithmeticsOnes) {
  std::vector<std::uint32_t> patterns;
  for (std::uint32_t biased = 0; biased <= 0xFF; ++biased)
    for (const std::uint32_t significand : {0u, 1u, 2u, 0x400000u, 0x7FFFFFu, 0x000100u})
      for (const std::uint32_t sign : {0u, 0x80000000u})
        patterns.push_back(sign | biased << 23 | significand);
  std::mt19937 random(31);
  for (int k = 0; k < 200'000; ++k) patterns.push_back(static_cast<std::uint32_t>(random()));
  for (const std::uint32_t bits : patterns) {
    const auto x = std::bit_cast<Real32>(bits);
    ValueBounds got;
    got.take(x);
    const ValueBounds expected = plainBounds(x);
    ASSERT_EQ(got.magnitude, expected.magnitude) << std::hex << bits;
    ASSERT_EQ(got.lastPlace, expected.lastPlace) << std::hex << bits;
  }
}

// Where exactSteps() holds, the plain double rounding of every step of a
// pair's whole chain is the Extended formula's, midway points and all:
// data on a coarse grid with a few wide ones, so that both sides of the
// bound are met.
TEST(DoubleSteps, ExactStepsNeedNoCheck) {
  std::mt19937 random(23);
  long exactChains = 0, chains = 0;
  for (int round = 0; round < 200'000; ++round) {
    const long variables = 1 + round % 7;
    const int place = -30 + static_cast<int>(random() % 40);
    const int width = 1 + static_cast<int>(random() % 30);
    std::vector<Real32> a(static_cast<std::size_t>(variables)), b(a.size());
    ValueBounds bounds;
    for (std::size_t v = 0; v < a.size(); ++v) {
      const auto whole = [&] {
        return static_cast<Real32>(static_cast<long>(random() % (1u << width)) -
                                   (1L << (width - 1)));
      };
      a[v] = std::ldexp(whole(), place);
      b[v] = std::ldexp(whole(), place);
      bounds.take(a[v]);
      bounds.take(b[v]);
    }
    for (const bool squared : {false, true}) {
      ++chains;
      if (!exactSteps(bounds, variables, squared)) continue;
      ++exactChains;
      Real32 fast = 0, extended = 0;
      for (std::size_t v = 0; v < a.size(); ++v) {
        fast = static_cast<Real32>(squared ? euclideanSum(a[v], b[v], fast)
                                           : cityBlockSum(a[v], b[v], fast));
        extended = squared ? extendedEuclidean(a[v], b[v], extended)
                           : extendedCityBlock(a[v], b[v], extended);
        ASSERT_EQ(bitsOf(fast), bitsOf(extended)) << "round " << round << ", variable " << v;
      }
    }
  }
  EXPECT_GT(exactChains, chains / 4);
  EXPECT_LT(exactChains, chains);
}

}  // namespace
}  // namespace grovan
