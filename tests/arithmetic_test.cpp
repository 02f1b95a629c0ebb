#include "core/arithmetic.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "core/fault.h"
#include "support/fault_capture.h"

namespace grovan {
namespace {

using testing::faultOf;

TEST(Arithmetic, StoreRoundsOnceToNearestSingle) {
  // 1 + 2^-24 + 2^-60 lies just above the half-way point between two
  // singles: rounding once goes up, rounding through a double would not.
  const Extended justAboveHalf = Extended{1} + 0x1p-24 + 0x1p-60;
  EXPECT_EQ(store(justAboveHalf), 1.0f + std::ldexp(1.0f, -23));
  EXPECT_EQ(store(Extended{1} + 0x1p-24), 1.0f);  // a tie goes to even
}

TEST(Arithmetic, FaultsOfTheStoredOperation) {
  const Extended zero = 0;
  EXPECT_EQ(faultOf([&] { (void)divide(zero, zero); }), FaultCode::Overflow);
  EXPECT_EQ(faultOf([&] { (void)divide(1.5, zero); }), FaultCode::DivisionByZero);
  EXPECT_EQ(faultOf([&] { (void)divide(-2.0, zero); }), FaultCode::DivisionByZero);
  const Extended inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(faultOf([&] { (void)store(inf - inf); }), FaultCode::Overflow);
  EXPECT_EQ(faultOf([&] { (void)store(1e39); }), FaultCode::Overflow);
  EXPECT_EQ(faultOf([&] { (void)store(-1e39); }), FaultCode::Overflow);
  EXPECT_EQ(faultOf([&] { (void)squareRoot(-1.0); }), FaultCode::Overflow);
}

TEST(Arithmetic, LargestSingleAndTheValuesThatRoundToItAreStored) {
  const Real32 largest = std::numeric_limits<Real32>::max();
  EXPECT_EQ(store(largest), largest);
  EXPECT_EQ(store(3.4028235e38), largest);
  // Halfway between the largest single and 2^128 the tie goes to 2^128.
  const Extended halfway = Extended{largest} + 0x1p103;
  const Extended belowHalfway = halfway - 0x1p64;  // the next Extended towards 0
  EXPECT_EQ(store(belowHalfway), largest);
  EXPECT_EQ(store(-belowHalfway), -largest);
  EXPECT_EQ(faultOf([&] { (void)store(halfway); }), FaultCode::Overflow);
  EXPECT_EQ(faultOf([&] { (void)store(-halfway); }), FaultCode::Overflow);
}

TEST(Arithmetic, StoredSquareRootIsTheExtendedRootStored) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> bits(0, 0x7F7FFFFF);  // every finite value >= 0
  std::vector<Real32> values = {0.0f,
                                std::numeric_limits<Real32>::denorm_min(),
                                std::numeric_limits<Real32>::min(),
                                1.0f,
                                2.0f,
                                0.5f,
                                std::numeric_limits<Real32>::max()};
  for (int k = 0; k < 1'000'000; ++k) values.push_back(std::bit_cast<Real32>(bits(random)));
  for (Real32 x : values) ASSERT_EQ(storedSquareRoot(x), store(squareRoot(x))) << x;
  EXPECT_EQ(faultOf([&] { (void)storedSquareRoot(-1.0f); }), FaultCode::Overflow);
  EXPECT_EQ(faultOf([&] { (void)storedSquareRoot(std::numeric_limits<Real32>::quiet_NaN()); }),
            FaultCode::Overflow);
}

// The mean of two stored values without the x87 unit: the same bits as
// the Extended formula and the same fault, for pairs of every magnitude,
// pairs whose exact mean is half-way between two Real32s, pairs that
// cancel, and the edges of the range where the shortcut gives way.
TEST(Arithmetic, StoredHalfSumIsTheExtendedMeanStored) {
  const Real32 largest = std::numeric_limits<Real32>::max();
  const Real32 tiny = std::numeric_limits<Real32>::denorm_min();
  const Real32 normal = std::numeric_limits<Real32>::min();
  const Real32 inf = std::numeric_limits<Real32>::infinity();
  const Real32 nan = std::numeric_limits<Real32>::quiet_NaN();
  const Real32 special[] = {0.0f,      -0.0f,
                            tiny,      -tiny,
                            normal,    -normal,
                            0x1p-125f, 0x1.fffffep-126f,
                            0x1p127f,  0x1.fffffep126f,
                            largest,   -largest,
                            1.0f,      0x1.000002p0f,
                            3.0f,      1e-40f,
                            inf,       -inf,
                            nan};
  std::vector<std::pair<Real32, Real32>> pairs;
  for (Real32 a : special)
    for (Real32 b : special) pairs.emplace_back(a, b);
  std::mt19937 random(11);
  auto anyBits = [&] { return std::bit_cast<Real32>(static_cast<std::uint32_t>(random())); };
  std::uniform_int_distribution<int> exponent(-160, 130);
  std::uniform_int_distribution<int> nearby(-30, 30);
  for (int k = 0; k < 2'000'000; ++k) {
    const Real32 a = anyBits();
    switch (k % 4) {
      case 0:  // any two bit patterns: NaNs, infinities, subnormals and all
        pairs.emplace_back(a, anyBits());
        break;
      case 1: {  // close in magnitude: the mean often half-way between two Real32s
        const int e = exponent(random);
        const Real32 x = std::ldexp(static_cast<Real32>(random() % (1u << 24)), e - 23);
        const Real32 y =
            std::ldexp(static_cast<Real32>(random() % (1u << 24)), e - 23 + nearby(random) / 10);
        pairs.emplace_back(random() % 2 ? x : -x, y);
        break;
      }
      case 2:  // a pair and its near negation: cancellation to 0 or to a few bits
        pairs.emplace_back(a, std::nextafter(-a, random() % 2 ? inf : -inf));
        break;
      default:  // far apart: the smaller one only rounds the larger
        pairs.emplace_back(a, std::ldexp(a, nearby(random) * 3));
        break;
    }
  }
  for (const auto& [a, b] : pairs) {
    const std::optional<FaultCode> expectedFault =
        faultOf([&] { (void)store((Extended{a} + b) * 0.5); });
    const std::optional<FaultCode> fault = faultOf([&] { (void)storedHalfSum(a, b); });
    ASSERT_EQ(fault, expectedFault) << a << " " << b;
    if (!fault) {
      ASSERT_EQ(std::bit_cast<std::uint32_t>(storedHalfSum(a, b)),
                std::bit_cast<std::uint32_t>(store((Extended{a} + b) * 0.5)))
          << std::hexfloat << a << " " << b;
    }
  }
  EXPECT_EQ(storedHalfSum(largest, largest), largest);  // the double sum is far from an overflow
  EXPECT_EQ(faultOf([&] { (void)storedHalfSum(inf, -inf); }), FaultCode::Overflow);
  EXPECT_EQ(faultOf([&] { (void)storedHalfSum(nan, 1.0f); }), FaultCode::Overflow);
}

TEST(Arithmetic, UnderflowPassesSilently) {
  EXPECT_EQ(store(1e-50), 0.0f);
  EXPECT_EQ(store(1e-40), static_cast<Real32>(1e-40));  // a subnormal
  EXPECT_GT(store(1e-40), 0.0f);
  EXPECT_EQ(divide(0x1p-100, 0x1p100), 0x1p-200);
}

TEST(Arithmetic, WholeNumberRoundsHalfToEven) {
  struct Case {
    Real32 value;
    long whole;
  };
  for (const Case& c :
       {Case{2.5f, 2}, Case{3.5f, 4}, Case{-0.5f, 0}, Case{0.5f, 0}, Case{1.5f, 2}, Case{7.5f, 8},
        Case{2.4999999f, 2}, Case{-1.5f, -2}, Case{-2.5f, -2}, Case{8.0f, 8},
        Case{8388607.5f, 8388608}, Case{-8388606.5f, -8388606}, Case{8388609.0f, 8388609},
        Case{-16777218.0f, -16777218}, Case{1e30f, std::numeric_limits<long>::max()}})
    EXPECT_EQ(wholeNumber(c.value), c.whole) << c.value;
}

// Against the library's rounding to nearest, ties to even, on the halves
// and their neighbours all through the range the short way takes, and on
// random floats of every magnitude: machines that evaluate float
// expressions in a wider format must give the same whole numbers.
TEST(Arithmetic, WholeNumberIsTheNearestWholeNumberOfEveryFloat) {
  const auto reference = [](Real32 v) { return static_cast<long>(std::nearbyint(v)); };
  std::vector<Real32> values;
  for (long k = -(1L << 23); k <= (1L << 23); k += 4099) {
    const Real32 half = static_cast<Real32>(k) + 0.5f;
    values.insert(values.end(), {half, std::nextafter(half, 0.0f), std::nextafter(half, 1e9f),
                                 std::nextafter(half, -1e9f), static_cast<Real32>(k)});
  }
  std::mt19937 random(5);
  for (int i = 0; i < 100000; ++i) {
    const auto v = std::bit_cast<Real32>(static_cast<std::uint32_t>(random()));
    if (std::fabs(v) < 0x1p30f) values.push_back(v);  // NaNs and the clamped range aside
  }
  for (const Real32 v : values) ASSERT_EQ(wholeNumber(v), reference(v)) << std::hexfloat << v;
}

}  // namespace
}  // namespace grovan
