#include "textio/number_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>

namespace grovan {
namespace {

struct Case {
  Real32 value;
  const char* text;
};

TEST(FormatNumber, PlainAndExponentForms) {
  const Case cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1.0f, " 1"},
      {-2.5f, "-2.5"},
      {100.0f, " 100"},
      {123.4567f, " 123.4567"},
      {0.1234567f, " .1234567"},
      {0.65f, " .65"},  // 0.64999997... rounds up to 6500000
      {2.0f / 3.0f, " .6666667"},
      {0.001f, " .001"},
      {-0.001f, "-.001"},
      {1234567.0f, " 1234567"},
      {9999999.0f, " 9999999"},
      {1234567.5f, " 1234568"},  // the 8th digit 5 rounds the 7th up
      {12345678.0f, " 1.234568E+07"},
      {10000000.0f, " 1E+07"},
      {-12345678.0f, "-1.234568E+07"},
      {0.00001f, " .00001"},  // 9.9999997E-06 carries over all its nines
      {0.01f, " .01"},        // 9.99999978E-03 likewise
      {0.0000001f, " .0000001"},
      {0.00000001f, " 1E-08"},
      {0.00000015f, " 1.5E-07"},  // exponent -8 forces the exponent form
      {0.01234567f, " 1.234567E-02"},
      {1e11f, " 1E+11"},  // 99999997952 carries into the exponent
      {FLT_MAX, " 3.402823E+38"},
      {-FLT_MAX, "-3.402823E+38"},
      {FLT_MIN, " 1.175494E-38"},
      {FLT_TRUE_MIN, " 1.401298E-45"},
  };
  for (const Case& c : cases) EXPECT_EQ(formatNumber(c.value), c.text) << "value " << c.value;
}

// The exact value of a float as a long double (every float is one), and
// the unit of its 7th significant digit.
long double unitOfSeventhDigit(long double magnitude) {
  int e = static_cast<int>(std::floor(std::log10(magnitude)));
  while (std::pow(10.0L, e) > magnitude) --e;
  while (std::pow(10.0L, e + 1) <= magnitude) ++e;
  return std::pow(10.0L, e - 6);
}

int significantDigits(const std::string& text) {
  std::string digits;
  for (char c : text) {
    if (c == 'E') break;
    if (c >= '0' && c <= '9') digits += c;
  }
  const auto first = digits.find_first_not_of('0');
  return first == std::string::npos ? 0 : static_cast<int>(digits.size() - first);
}

TEST(FormatNumber, EveryKindOfFloatReadsBackWithinHalfAUnitOfTheSeventhDigit) {
  const std::regex form(R"([ -](\d+|\d*\.\d*[1-9]|\d(\.\d*[1-9])?E[+-]\d\d))");
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> mantissa(0, 0x7FFFFF);
  std::uniform_int_distribution<std::uint32_t> exponent(0, 254);
  for (int i = 0; i < 50000; ++i) {
    const std::uint32_t bits = (static_cast<std::uint32_t>(i & 1) << 31) | (exponent(random) << 23) | mantissa(random);
    const auto value = std::bit_cast<Real32>(bits);
    if (value == 0) continue;
    const std::string text = formatNumber(value);
    SCOPED_TRACE(text);
    ASSERT_TRUE(std::regex_match(text, form));
    ASSERT_EQ(text[0] == '-', value < 0);
    ASSERT_LE(significantDigits(text), 7);
    const long double exact = std::fabs(static_cast<long double>(value));
    const long double printed = std::fabs(std::strtold(text.c_str(), nullptr));
    // The bound is met with equality where the 8th digit is exactly 5;
    // the slack covers the reading back of the text, not the rounding.
    ASSERT_LE(std::fabs(printed - exact), unitOfSeventhDigit(exact) * 0.5L * (1 + 1e-9L)) << std::hex << bits;
  }
}

}  // namespace
}  // namespace grovan
