#include "text/number_format.h"

#include "text/exact_decimal.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <regex>
#include <string>

#include "support/text_forms.h"

namespace grovan {
namespace {

using testing::numberString;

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
  for (const Case& c : cases) EXPECT_EQ(numberString(c.value), c.text) << "value " << c.value;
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
    const std::uint32_t bits =
        (static_cast<std::uint32_t>(i & 1) << 31) | (exponent(random) << 23) | mantissa(random);
    const auto value = std::bit_cast<Real32>(bits);
    if (value == 0) continue;
    const std::string text = numberString(value);
    SCOPED_TRACE(text);
    ASSERT_TRUE(std::regex_match(text, form));
    ASSERT_EQ(text[0] == '-', value < 0);
    ASSERT_LE(significantDigits(text), 7);
    const long double exact = std::fabs(static_cast<long double>(value));
    const long double printed = std::fabs(std::strtold(text.c_str(), nullptr));
    // The bound is met with equality where the 8th digit is exactly 5;
    // the slack covers the reading back of the text, not the rounding.
    ASSERT_LE(std::fabs(printed - exact), unitOfSeventhDigit(exact) * 0.5L * (1 + 1e-9L))
        << std::hex << bits;
  }
}

// The number item worked out on the digit string of the full expansion:
// seven digits rounded up by a string carry when the eighth is 5 or more,
// trailing zeros dropped, then the form chosen by the exponent.
std::string referenceFormat(Real32 value) {
  const std::string sign = value < 0 ? "-" : " ";
  const ExactDecimal exact = exactDecimal(value);
  if (exact.count == 0) return sign + "0";
  std::string d;
  for (int i = 0; i < 7; ++i) d += static_cast<char>('0' + exact.digit(i));
  int point = exact.pointExponent;  // |value| = 0.d x 10^point
  if (exact.digit(7) >= 5) {
    int i = 6;
    for (; i >= 0 && d[static_cast<std::size_t>(i)] == '9'; --i)
      d[static_cast<std::size_t>(i)] = '0';
    if (i >= 0) {
      ++d[static_cast<std::size_t>(i)];
    } else {
      d = "1" + d.substr(0, 6);
      ++point;
    }
  }
  while (d.back() == '0') d.pop_back();
  const int n = static_cast<int>(d.size());
  const int e = point - n;
  if (e > 7 || e < -7 || e + n > 7) {
    const int x = point - 1;
    std::string text =
        sign + d.substr(0, 1) + (n > 1 ? "." + d.substr(1) : "") + (x < 0 ? "E-" : "E+");
    const std::string magnitude = std::to_string(x < 0 ? -x : x);
    return text + (magnitude.size() < 2 ? "0" : "") + magnitude;
  }
  if (point <= 0) return sign + "." + std::string(static_cast<std::size_t>(-point), '0') + d;
  if (e >= 0) return sign + d + std::string(static_cast<std::size_t>(e), '0');
  return sign + d.substr(0, static_cast<std::size_t>(point)) + "." +
         d.substr(static_cast<std::size_t>(point));
}

// Random bit patterns of every magnitude and dense runs of neighbouring
// floats where the rounding carries (the nines before a power of ten) and
// where the form changes (1E+07, 1E-07).
TEST(FormatNumber, AgreesWithTheDigitStringOfTheFullExpansion) {
  std::mt19937 random(1999);
  std::uniform_int_distribution<std::uint32_t> anyBits(0, 0xFFFFFFFFu);
  for (int i = 0; i < 300000; ++i) {
    const std::uint32_t bits = anyBits(random);
    const auto value = std::bit_cast<Real32>(bits);
    if (!std::isfinite(value)) continue;
    ASSERT_EQ(numberString(value), referenceFormat(value)) << std::hex << bits;
  }
  for (Real32 centre : {1e-8f, 1e-7f, 9.9999995e-7f, 0.001f, 0.1f, 1.0f, 9.9999995f, 1e6f,
                        9999999.5f, 1e7f, 1e8f, 1e30f}) {
    Real32 value = centre;
    for (int i = 0; i < 2000; ++i) value = std::nextafter(value, 0.0f);
    for (int i = 0; i < 4000; ++i, value = std::nextafter(value, FLT_MAX)) {
      ASSERT_EQ(numberString(value), referenceFormat(value)) << value;
      ASSERT_EQ(numberString(-value), referenceFormat(-value)) << value;
    }
  }
}

// The longest texts: a sign, seven digits with their point and a
// four-character exponent.  The buffer keeps room for the item's blank.
TEST(FormatNumber, LongestTextsLeaveRoomForTheItemsBlank) {
  const Case cases[] = {
      {-FLT_MAX, "-3.402823E+38"},
      {-FLT_TRUE_MIN, "-1.401298E-45"},
      {-1.234567e-10f, "-1.234567E-10"},
  };
  for (const Case& c : cases) {
    const NumberText text = formatNumber(c.value);
    EXPECT_EQ(text.view(), c.text);
    EXPECT_EQ(text.length, 13);
    EXPECT_LT(text.length, NumberText::CAPACITY);
  }
}

}  // namespace
}  // namespace grovan
