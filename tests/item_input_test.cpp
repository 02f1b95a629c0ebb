/*
 * Checks how numbers and text are read out of an input line, down to the exact float, the refusal
 * and the index where reading stopped. The table tests feed fixed lines to the readers, while two
 * randomized tests build decimal strings together with the answer they expect. Those answers come
 * from strtod, rounded to double and then to float, which is the order of rounding the readers
 * must reproduce. In the first randomized test exact arithmetic confirms the double before it is
 * used, and that checker has a test of its own.
 */
#include "text/item_input.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include "support/number_reference.h"

namespace grovan {
namespace {

using testing::isNearestDouble;
using testing::referenceDecimal;

constexpr float FLOAT_MAX = std::numeric_limits<float>::max();

// A line that must be accepted in full range, so no refusal is stored. The line is a std::string
// because some cases are concatenated from thousands of digits.
struct NumberCase {
  std::string line;
  float value;
};

TEST(ReadNumberItem, AcceptedForms) {
  // Unmarked prefixed values of up to 16 bits wrap as signed: &HFFFF is 65535 - 65536 = -1, while
  // &H10000 stays 65536 and the & mark keeps &HFFFF& at 65535. Decimal values show ties going to
  // the even float: 16777217 lies between 16777216 and 16777218 and gives the former, 16777219
  // gives 16777220.
  const NumberCase cases[] = {
      {"3", 3},
      {" 3 ", 3},
      {"+3", 3},
      {"3.", 3},
      {"0.3E1", 3},
      {"3e0", 3},
      {"30D-1", 3},
      {"3d0", 3},
      {"3!", 3},
      {"3#", 3},
      {"3%", 3},
      {"&H3", 3},
      {"3 \t", 3},
      {"\t\r\n3", 3},
      {"1 2", 12},
      {"1.5 E 1", 15},
      {"- 5", -5},
      {"1 000", 1000},
      {".5", 0.5f},
      {"1E", 1},
      {"2E+ 1", 20},
      {"25E-1", 2.5f},
      {"-32768%", -32768},
      {"32767%", 32767},
      {"40000&", 40000},
      {"-2147483648&", -2147483648.0f},
      {"2147483647&", 2147483648.0f},
      {"&HFFFF", -1},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&H10000", 65536},
      {"&hff", 255},
      {"&HFFFF&", 65535},
      {"&HFFFF%", -1},
      {"&17", 15},
      {"&O17", 15},
      {"&o17", 15},
      {"&177777", -1},
      {"&", 0},
      {"&H", 0},
      {"3.4028235E+38", FLOAT_MAX},
      {"-3.4028235E+38", -FLOAT_MAX},
      {"3.40282356E38", FLOAT_MAX},
      {"&HFFFFFF00000000000000000000000000", FLOAT_MAX},
      {"0.1", 0.1f},
      {"16777217", 16777216},
      {"16777219", 16777220},
      {"1.4E-45", std::numeric_limits<float>::denorm_min()},
      {"1.17549435E-38", std::numeric_limits<float>::min()},
  };
  for (const auto& c : cases) {
    const NumberItem item = readNumberItem(c.line, 0);
    EXPECT_EQ(item.refusal, ItemRefusal::None) << '"' << c.line << '"';
    // The comparison is exact on purpose; a tolerance would hide a result that is one float off.
    EXPECT_EQ(item.value, c.value) << '"' << c.line << '"';
  }
}

// Numbers without a non-zero digit, and results too small for even the
// smallest subnormal, are 0 without a sign.
TEST(ReadNumberItem, ZeroNeverKeepsASign) {
  for (const std::string line :
       {"", "0", "-", ".", "-0", "E5", "-0.000E7", "+", "-1E-50", "1E-46", "-7E-46", "-0E-99999"}) {
    const NumberItem item = readNumberItem(line, 0);
    EXPECT_EQ(item.refusal, ItemRefusal::None) << '"' << line << '"';
    EXPECT_EQ(item.value, 0.0f) << '"' << line << '"';
    // -0.0f compares equal to 0.0f, so only the sign bit can reveal a kept minus.
    EXPECT_FALSE(std::signbit(item.value)) << '"' << line << '"';
  }
}

// Below the smallest normal the answer is the subnormal nearest to the
// double, with its sign.
TEST(ReadNumberItem, SubnormalsAreKept) {
  EXPECT_EQ(readNumberItem("1E-40", 0).value, static_cast<float>(1e-40));
  EXPECT_EQ(readNumberItem("-1E-40", 0).value, -static_cast<float>(1e-40));
  // Half of the smallest subnormal is about 7.006E-46. 8E-46 lies above it and rounds up, while
  // -7E-46 in the test before lies below it and becomes 0.
  EXPECT_EQ(readNumberItem("8E-46", 0).value, std::numeric_limits<float>::denorm_min());
}

struct RefusalCase {
  std::string line;
  ItemRefusal refusal;
};

TEST(ReadNumberItem, Refusals) {
  // 1E39 still fits a double and overflows only as a float; 1E309 is too large for both. With a
  // type mark, form counts as well as range: 5.& and 1E2% are refused although 5 and 100 would
  // fit. A marked number that is far too large is a type mismatch, not an overflow.
  const RefusalCase cases[] = {
      {"1E39", ItemRefusal::Overflow},
      {"1D400", ItemRefusal::Overflow},
      {"-1E39", ItemRefusal::Overflow},
      {"3.4028236E+38", ItemRefusal::Overflow},
      {"1E309", ItemRefusal::Overflow},
      {"&H100000000000000000000000000000000", ItemRefusal::Overflow},
      {"&HFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", ItemRefusal::Overflow},
      {"40000%", ItemRefusal::TypeMismatch},
      {"2.5%", ItemRefusal::TypeMismatch},
      {"1E2%", ItemRefusal::TypeMismatch},
      {"32768%", ItemRefusal::TypeMismatch},
      {"-32769%", ItemRefusal::TypeMismatch},
      {"2147483648&", ItemRefusal::TypeMismatch},
      {"5.&", ItemRefusal::TypeMismatch},
      {"%", ItemRefusal::TypeMismatch},
      {"99999999999999999999999%", ItemRefusal::TypeMismatch},
      {"&H10000%", ItemRefusal::TypeMismatch},
      {"&H80000000&", ItemRefusal::TypeMismatch},
  };
  for (const auto& c : cases) {
    const NumberItem item = readNumberItem(c.line, 0);
    EXPECT_EQ(item.refusal, c.refusal) << '"' << c.line << '"';
  }
  EXPECT_EQ(refusalMessage(ItemRefusal::Overflow), "Overflow");
  EXPECT_EQ(refusalMessage(ItemRefusal::TypeMismatch), "Type mismatch");
}

// Both position and end are indexes into the whole line, so an item that starts at 2 and has two
// characters ends at 4.
struct EndCase {
  std::string line;
  std::size_t position;
  float value;
  std::size_t end;
};

// Where the item ends decides what the question routine examines next:
// trailing blanks are left to it, a type mark needs to follow directly,
// and the prefixed form ends at its first blank.
TEST(ReadNumberItem, EndsAfterTheLastCharacterOfTheNumber) {
  // Blanks inside a number are skipped but trailing ones are not consumed: "1E 5 " ends at 4,
  // before its last blank. Leading blanks are consumed even if no number follows, as "  abc" ends
  // at 2. A start beyond the line, 5 in "7", yields 0 and the line's length as the end.
  const EndCase cases[] = {
      {"3x", 0, 3, 1},    {"3 4x", 0, 34, 3},    {"3 ,4", 0, 3, 1},     {"--5", 0, 0, 1},
      {"abc", 0, 0, 0},   {"  abc", 0, 0, 2},    {"& H3", 0, 0, 1},     {"&18", 0, 1, 2},
      {"3 %", 0, 3, 1},   {"1E 5 ", 0, 1e5f, 4}, {"2.5.1", 0, 2.5f, 3}, {"3!x", 0, 3, 2},
      {"a,12", 2, 12, 4}, {"&H1F G", 0, 31, 4},  {"7", 5, 0, 1},
  };
  for (const auto& c : cases) {
    const NumberItem item = readNumberItem(c.line, c.position);
    EXPECT_EQ(item.refusal, ItemRefusal::None) << '"' << c.line << '"';
    EXPECT_EQ(item.value, c.value) << '"' << c.line << '"';
    EXPECT_EQ(item.end, c.end) << '"' << c.line << '"';
  }
}

// Only the first 18 significant digits count.  This value lies just above
// the midpoint between two doubles that is itself halfway between two
// floats; all its digits would round up to 1 + 2^-23, the 18 digits fall
// below the double midpoint and the ties then give 1.
TEST(ReadNumberItem, DigitsBeyondTheEighteenthCountAsZeros) {
  // The cut leaves 1.00000005960464488, whose nearest double is 1 + 2^-24, exactly halfway between
  // 1 and 1 + 2^-23.
  EXPECT_EQ(readNumberItem("1.0000000596046448864129274625156540423631668090820312501", 0).value,
            1.0f);
  EXPECT_EQ(readNumberItem("1.00000011920928955078125", 0).value, 1.0f + 0x1p-23f);
  // Digits after the eighteenth lose their value but still hold their place, so the magnitude
  // remains 10^23.
  EXPECT_EQ(readNumberItem("123456789012345678999999", 0).value,
            static_cast<float>(123456789012345678000000.0));
}

TEST(ReadNumberItem, ThousandsOfDigits) {
  const std::string zeros(5000, '0');
  const std::string nines(3000, '9');
  // Long runs of zeros must cancel against the exponent: 5000 zeros after the point and then
  // 1E5005 make 10^-5001 * 10^5005 = 1E4. The 3000-digit exponents fit no integer type, yet must
  // give 0 when negative or when the digits are zero.
  const NumberCase cases[] = {
      {"1" + zeros + "E-5000", 1}, {"0." + zeros + "1E5005", 1e4f},
      {"0." + zeros + "1", 0},     {"1E" + zeros + "5", 1e5f},
      {"1E-" + nines, 0},          {"0E" + nines, 0},
      {"1." + zeros + "1", 1},     {nines.substr(0, 30) + "E-30", 1},
  };
  for (const auto& c : cases) {
    const NumberItem item = readNumberItem(c.line, 0);
    EXPECT_EQ(item.refusal, ItemRefusal::None) << c.line.substr(0, 40);
    EXPECT_EQ(item.value, c.value) << c.line.substr(0, 40);
    EXPECT_EQ(item.end, c.line.size());
  }
  // The same huge exponents on a non-zero number must overflow, and so must a prefixed number with
  // thousands of digits.
  for (const std::string& line : {"1" + zeros, "1E" + nines, "-1D+" + nines, "&H1" + zeros}) {
    EXPECT_EQ(readNumberItem(line, 0).refusal, ItemRefusal::Overflow) << line.substr(0, 40);
  }
}

// Random decimal strings against the correctly rounded result, the nearest
// double proven with exact integer arithmetic, then the nearest float.
TEST(ReadNumberItem, MatchesCorrectRoundingOfRandomDecimals) {
  // The fixed seed repeats the same lines on every run with a given standard library, so a failure
  // can be reproduced.
  std::mt19937 random(20240611);
  for (int n = 0; n < 20000; ++n) {
    const int length = std::uniform_int_distribution<int>(1, 30)(random);
    std::string digits;
    for (int i = 0; i < length; ++i) digits += static_cast<char>('0' + random() % 10);
    // A non-zero first digit makes every digit significant, so the first 18 characters are exactly
    // the digits that count.
    digits[0] = static_cast<char>('1' + random() % 9);
    const int point = std::uniform_int_distribution<int>(0, length)(random);
    // The point's position cancels out, leaving the digits as an integer times the drawn power of
    // ten. Digits 12345 with the point after 2 and a draw of -3 give exponent -3 - 2 + 5 = 0,
    // hence 12.345E0.
    const int exponent = std::uniform_int_distribution<int>(-75, 40)(random) - point + length;
    const std::string line =
        digits.substr(0, point) + "." + digits.substr(point) + "E" + std::to_string(exponent);

    // The expected value: 18 significant digits scaled by their power of ten.
    const std::string kept = digits.substr(0, 18);
    // Counts the power of ten from the last kept digit: digits after the point lower it, dropped
    // digits raise it. For 12.345E0 it is 0 - 3 + 0 = -3; with 20 digits, two are dropped and it
    // rises by 2.
    const int scale = exponent - (length - point) + (length - static_cast<int>(kept.size()));
    const double nearest = std::strtod((kept + "e" + std::to_string(scale)).c_str(), nullptr);
    const NumberItem item = readNumberItem(line, 0);
    // This bound is halfway between FLOAT_MAX and 2^128. The tie goes to the even side, which is
    // 2^128, so the bound itself already overflows; hence >= and not >.
    if (nearest >= 0x1.ffffffp127) {
      EXPECT_EQ(item.refusal, ItemRefusal::Overflow) << line;
      continue;
    }
    // Stops the test if strtod was not exact, since the expected floats below are derived from its
    // result.
    ASSERT_TRUE(isNearestDouble(kept, scale, nearest)) << line;
    EXPECT_EQ(item.refusal, ItemRefusal::None) << line;
    EXPECT_EQ(item.value, static_cast<float>(nearest)) << line;
    // Holds the reference implementation to the same answer; it receives the full line, not the
    // kept digits.
    EXPECT_EQ(referenceDecimal(line), static_cast<float>(nearest)) << line;
  }
}

// Numbers of up to 15 digits scaled by at most 10^22 take one double
// operation instead of strtod: against strtod, bit for bit, on random
// numbers on both sides of those bounds and on the bounds themselves.
TEST(ReadNumberItem, ShortNumbersRoundAsStrtodDoes) {
  // The digits are passed as an integer with an exponent. Without a decimal point in the string,
  // strtod's result does not depend on the locale.
  const auto strtodOf = [](const std::string& digits, int scale) {
    return std::strtod((digits + "e" + std::to_string(scale)).c_str(), nullptr);
  };
  const auto expected = [&](const std::string& digits, int scale) {
    return static_cast<float>(strtodOf(digits, scale));
  };
  std::mt19937 random(20261224);
  for (int n = 0; n < 50000; ++n) {
    // At most 17 digits, so the cut after 18 never plays a part here.
    const int length = std::uniform_int_distribution<int>(1, 17)(random);
    std::string digits;
    for (int i = 0; i < length; ++i) digits += static_cast<char>('0' + random() % 10);
    digits[0] = static_cast<char>('1' + random() % 9);
    // Keeps the first digit and turns the rest into nines, 4071 becoming 4999; a single digit is
    // left as it is.
    if (random() % 4 == 0) digits.replace(1, std::string::npos, length - 1, '9');  // ties, carries
    const int scale = std::uniform_int_distribution<int>(-25, 25)(random);
    const std::string line = digits + "E" + std::to_string(scale);
    // Compared as doubles first, because rounding to float would hide most errors in the last bit
    // of the double.
    ASSERT_EQ(std::bit_cast<std::uint64_t>(nearestDouble(digits, scale)),
              std::bit_cast<std::uint64_t>(strtodOf(digits, scale)))
        << line;
    const NumberItem item = readNumberItem(line, 0);
    if (std::strtod(line.c_str(), nullptr) >= 0x1.ffffffp127) {
      ASSERT_EQ(item.refusal, ItemRefusal::Overflow) << line;
      continue;
    }
    ASSERT_EQ(item.refusal, ItemRefusal::None) << line;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(item.value),
              std::bit_cast<std::uint32_t>(expected(digits, scale)))
        << line;
  }
  // Each line is paired with the same value as integer digits and a scale: 0.65 is 65 with -2,
  // 3.4028235E38 is 34028235 with 38 - 7 = 31. Integers of 15 digits are below 2^53 and 10^22 is
  // the largest power of ten a double holds exactly, so cases sit at 15 digits and 22 and one step
  // past each.
  const struct {
    const char* line;
    const char* digits;
    int scale;
  } bounds[] = {
      {"999999999999999E22", "999999999999999", 22},
      {"999999999999999E-22", "999999999999999", -22},
      {"9999999999999999E22", "9999999999999999", 22},
      {"123456789012345E23", "123456789012345", 23},
      {"1E-23", "1", -23},
      {"0.65", "65", -2},
      {"0.7", "7", -1},
      {" 0.6 ", "6", -1},
      {"3.4028235E38", "34028235", 31},
      {"1.17549435E-38", "117549435", -46},
  };
  for (const auto& b : bounds) {
    const NumberItem item = readNumberItem(b.line, 0);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(item.value),
              std::bit_cast<std::uint32_t>(expected(b.digits, b.scale)))
        << b.line;
  }
}

// Guards the checker itself: one that accepted a neighbouring double would let wrong expectations
// through in the random test.
TEST(ExactReference, TellsTheNearestDoubleFromItsNeighbours) {
  EXPECT_TRUE(isNearestDouble("1", -1, 0.1));
  EXPECT_FALSE(isNearestDouble("1", -1, std::nextafter(0.1, 1.0)));
  EXPECT_FALSE(isNearestDouble("1", -1, std::nextafter(0.1, 0.0)));
  // 2^53 + 1 lies halfway between 2^53 and 2^53 + 2: the even one wins.
  EXPECT_TRUE(isNearestDouble("9007199254740993", 0, 9007199254740992.0));
  // This double is just as close as the accepted one, so only the ties-to-even rule can reject it.
  EXPECT_FALSE(isNearestDouble("9007199254740993", 0, 9007199254740994.0));
  EXPECT_TRUE(isNearestDouble("5", -324, 4.9406564584124654e-324));
}

struct TextCase {
  std::string line;
  std::string text;
  std::size_t end;
};

TEST(ReadTextItem, Forms) {
  // Unquoted text drops its trailing spaces but moves the end past them, and a trailing tab is
  // kept. Quoted text keeps its blanks and commas and ends right after the closing quote, so "a,b"
  // followed by a blank ends at 5; without a closing quote it runs to the end of the line.
  const TextCase cases[] = {
      {"y", "y", 1},
      {"  Y  ", "Y", 5},
      {"\"Y\"", "Y", 3},
      {"\" Y", " Y", 3},
      {"\"Y", "Y", 2},
      {"Y,N", "Y", 1},
      {"", "", 0},
      {"Y\t", "Y\t", 2},
      {"\"a,b\" ", "a,b", 5},
      {"\t\nab c  ,x", "ab c", 8},
      {"Mixed Case", "Mixed Case", 10},
      {"\"\"", "", 2},
      {"ab\"c", "ab\"c", 4},
      {"   ", "", 3},
  };
  for (const auto& c : cases) {
    const TextItem item = readTextItem(c.line, 0);
    EXPECT_EQ(item.text, c.text) << '"' << c.line << '"';
    EXPECT_EQ(item.end, c.end) << '"' << c.line << '"';
  }
  // Reading from just after the first comma skips the blank and stops on the next comma, at index
  // 14 of the whole line.
  const TextItem second = readTextItem(" ROMANS, 66.78, x", 8);
  EXPECT_EQ(second.text, "66.78");
  EXPECT_EQ(second.end, 14u);
}

}  // namespace
}  // namespace grovan
