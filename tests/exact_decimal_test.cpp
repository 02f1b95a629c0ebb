#include "text/exact_decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

namespace grovan {
namespace {

// The digits and the point exponent as one text, "0.d1d2...e<P>", so that
// a mismatch shows both whole.
std::string describe(const ExactDecimal& d) {
  std::string text = "0.";
  for (int i = 0; i < d.count; ++i) text += static_cast<char>('0' + d.digits[i]);
  return text + "e" + std::to_string(d.pointExponent);
}

// The C library prints a long double exactly when asked for enough digits;
// every float is a long double with the same value.
std::string libraryExpansion(Real32 value) {
  char buffer[200];
  std::snprintf(buffer, sizeof buffer, "%.130Le",
                static_cast<long double>(value < 0 ? -value : value));
  std::string text = buffer;
  const auto e = text.find('e');
  const int exponent = std::stoi(text.substr(e + 1));
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return "0." + digits + "e" + std::to_string(exponent + 1);
}

TEST(ExactDecimal, KnownExpansions) {
  struct Case {
    Real32 value;
    const char* expected;
  };
  const Case cases[] = {
      {1.0f, "0.1e1"},
      {0.5f, "0.5e0"},
      {-2.5f, "0.25e1"},
      {100.0f, "0.1e3"},
      {0.1f, "0.100000001490116119384765625e0"},
      {0.65f, "0.64999997615814208984375e0"},
      {FLT_MAX, "0.34028234663852885981170418348451692544e39"},
      {16777216.0f, "0.16777216e8"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(exactDecimal(c.value)), c.expected) << c.value;
}

TEST(ExactDecimal, ZeroOfEitherSignHasNoDigits) {
  EXPECT_EQ(exactDecimal(0.0f).count, 0);
  EXPECT_EQ(exactDecimal(-0.0f).count, 0);
}

TEST(ExactDecimal, AgreesWithTheLibraryOnExtremesAndRandomBitPatterns) {
  for (Real32 value : {FLT_TRUE_MIN, FLT_MIN, FLT_MAX, std::nextafter(FLT_MIN, 0.0f), 1.0f / 3.0f})
    EXPECT_EQ(describe(exactDecimal(value)), libraryExpansion(value)) << value;

  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::uint32_t> mantissa(0, 0x7FFFFF);
  std::uniform_int_distribution<std::uint32_t> exponent(0, 254);  // subnormals .. the largest
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t bits =
        (static_cast<std::uint32_t>(i & 1) << 31) | (exponent(random) << 23) | mantissa(random);
    const auto value = std::bit_cast<Real32>(bits);
    if (value == 0) continue;
    ASSERT_EQ(describe(exactDecimal(value)), libraryExpansion(value)) << std::hex << bits;
  }
}

// The magnitudes the program prints, 2^-50 to 2^50, where the expansion
// takes its 64-bit paths, and the values where those paths meet.
TEST(ExactDecimal, AgreesWithTheLibraryOnTheUsualMagnitudes) {
  for (Real32 value :
       {std::ldexp(1.0f, -40), std::ldexp(1.0f, -41), std::ldexp(16777215.0f, -64),
        std::ldexp(16777215.0f, -65), std::ldexp(16777215.0f, 40), std::ldexp(16777215.0f, 41),
        0.05f, 0.001f, 123456.7f, 1e-7f, 9999999.0f, 1e12f})
    EXPECT_EQ(describe(exactDecimal(value)), libraryExpansion(value)) << value;

  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::uint32_t> mantissa(0, 0x7FFFFF);
  std::uniform_int_distribution<std::uint32_t> exponent(127 - 50, 127 + 50);
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t bits =
        (static_cast<std::uint32_t>(i & 1) << 31) | (exponent(random) << 23) | mantissa(random);
    const auto value = std::bit_cast<Real32>(bits);
    ASSERT_EQ(describe(exactDecimal(value)), libraryExpansion(value)) << std::hex << bits;
  }
}

// The first n digits of the full expansion as a whole number, padded with
// zeros past its last digit.
std::uint64_t leadingOfExpansion(const ExactDecimal& exact, int n) {
  std::uint64_t whole = 0;
  for (int i = 0; i < n; ++i) whole = whole * 10 + static_cast<std::uint64_t>(exact.digit(i));
  return whole;
}

// Every prefix length a caller may ask for, against the full expansion.
::testing::AssertionResult prefixAgrees(Real32 value) {
  const ExactDecimal exact = exactDecimal(value);
  const DecimalPrefix prefix = decimalPrefix(value);
  if (prefix.isZero() != (exact.count == 0))
    return ::testing::AssertionFailure() << "zero " << value;
  if (prefix.isZero()) return ::testing::AssertionSuccess();
  if (prefix.pointExponent() != exact.pointExponent)
    return ::testing::AssertionFailure()
           << "point exponent " << prefix.pointExponent() << " for " << describe(exact);
  for (int n = 1; n <= DecimalPrefix::MAX_DIGITS; ++n) {
    if (prefix.leading(n) != leadingOfExpansion(exact, n))
      return ::testing::AssertionFailure()
             << n << " digits: " << prefix.leading(n) << " for " << describe(exact);
  }
  return ::testing::AssertionSuccess();
}

TEST(DecimalPrefix, AgreesWithTheFullExpansionWhereItsPathsMeet) {
  EXPECT_TRUE(decimalPrefix(0.0f).isZero());
  EXPECT_TRUE(decimalPrefix(-0.0f).isZero());
  EXPECT_EQ(decimalPrefix(0.0f).leading(8), 0u);
  // The ends of the fixed-point and whole-number paths, values with many
  // zeros after the point, the largest whole parts, powers of ten and the
  // extremes, which take the full expansion.
  for (Real32 value : {std::ldexp(1.0f, -64),
                       std::ldexp(1.0f, -65),
                       std::ldexp(16777215.0f, -64),
                       std::ldexp(16777215.0f, -65),
                       std::ldexp(16777215.0f, -24),
                       std::ldexp(16777215.0f, -23),
                       std::ldexp(16777215.0f, -1),
                       16777215.0f,
                       std::ldexp(16777215.0f, 40),
                       std::ldexp(16777215.0f, 41),
                       std::ldexp(1.0f, 40),
                       1e-19f,
                       1e-20f,
                       0.1f,
                       0.01f,
                       1e-7f,
                       9.999999e-6f,
                       1.0f,
                       10.0f,
                       1e7f,
                       1e12f,
                       1e19f,
                       99999999.0f,
                       FLT_MAX,
                       FLT_MIN,
                       FLT_TRUE_MIN,
                       std::nextafter(FLT_MIN, 0.0f)})
    EXPECT_TRUE(prefixAgrees(value));
}

TEST(DecimalPrefix, AgreesWithTheFullExpansionOnRandomFloats) {
  std::mt19937 random(4711);
  std::uniform_int_distribution<std::uint32_t> mantissa(0, 0x7FFFFF);
  std::uniform_int_distribution<std::uint32_t> anyExponent(0, 254);
  std::uniform_int_distribution<std::uint32_t> usualExponent(127 - 66, 127 + 42);
  for (int i = 0; i < 1000000; ++i) {
    // Half of them in and around the 64-bit paths, half anywhere.
    const std::uint32_t exponent = i % 4 < 2 ? usualExponent(random) : anyExponent(random);
    const std::uint32_t bits =
        (static_cast<std::uint32_t>(i & 1) << 31) | (exponent << 23) | mantissa(random);
    ASSERT_TRUE(prefixAgrees(std::bit_cast<Real32>(bits))) << std::hex << bits;
  }
}

TEST(DecimalDigits, CountsAroundEveryPowerOfTenAndOfTwo) {
  EXPECT_EQ(decimalDigits(0), 0);
  std::uint64_t power = 1;
  for (int digits = 1; digits <= 19; ++digits, power *= 10) {
    EXPECT_EQ(decimalDigits(power), digits) << power;
    EXPECT_EQ(decimalDigits(power * 10 - 1), digits) << power;
    EXPECT_EQ(powerOfTen(digits - 1), power);
  }
  EXPECT_EQ(decimalDigits(power), 20);
  EXPECT_EQ(decimalDigits(UINT64_MAX), 20);
  for (int bit = 0; bit < 64; ++bit) {
    const std::uint64_t n = std::uint64_t{1} << bit;
    EXPECT_EQ(decimalDigits(n), static_cast<int>(std::to_string(n).size())) << n;
    EXPECT_EQ(decimalDigits(n - 1 + n), static_cast<int>(std::to_string(n - 1 + n).size())) << n;
  }
}

}  // namespace
}  // namespace grovan
