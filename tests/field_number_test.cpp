#include "text/field_number.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>

#include "text/item_input.h"

namespace grovan {
namespace {

// readFieldNumber gives what readNumberItem gives, to the bit: the value,
// where the item ends, the refusal and whether it has a digit.
void expectTheAnswerConversion(std::string_view text) {
  const NumberItem fast = readFieldNumber(text);
  const NumberItem plain = readNumberItem(text, 0);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(fast.value), std::bit_cast<std::uint32_t>(plain.value))
      << text;
  EXPECT_EQ(fast.end, plain.end) << text;
  EXPECT_EQ(fast.refusal, plain.refusal) << text;
  EXPECT_EQ(fast.hasDigit, plain.hasDigit) << text;
}

TEST(FieldNumber, PlainDecimalsAreTheAnswerConversionToTheBit) {
  // The edges of the plain decimals read directly: 15 and 16 significant
  // digits, 22 and 23 after the point, zeros of every sign, halfway cases
  // of a Real32, and texts that are no plain decimal.
  for (const char* text : {"0",
                           "-0",
                           "+0",
                           "0.0",
                           "-0.000",
                           ".0",
                           "-.0",
                           "0.",
                           "5.",
                           ".5",
                           "-.5",
                           "+.5",
                           "000000000000000000000001",
                           "0000000000000000000000.1",
                           "123456789012345",
                           "1234567890123456",
                           "-999999999999999",
                           "9999999999999999",
                           "99999999999999.99",
                           "0.1234567890123456789012",
                           "0.12345678901234567890123",
                           "1.0000000000000000000000",
                           "0.0000000000000000000001",
                           "0.00000000000000000000001",
                           "100000000000000000000000",
                           "16777217",
                           "16777219",
                           "33554435",
                           "0.30000001192092896",
                           "3.4028235677973366e38",
                           "340282356779733661637539395458142568447",
                           "1.00000005960464477539",
                           "-",
                           "+",
                           ".",
                           "",
                           "..",
                           "1.2.3",
                           "-+1",
                           "+-1",
                           "--1",
                           "1-",
                           "1e5",
                           "1E-5",
                           "1d3",
                           "1 2",
                           " 1",
                           "1 ",
                           "&H1F",
                           "&17",
                           "1%",
                           "1!",
                           "1#",
                           "1&",
                           "12abc",
                           "1,5",
                           "0x10",
                           "NA"}) {
    expectTheAnswerConversion(text);
  }
  // Random decimals of 1 to 25 digits, the point anywhere or nowhere,
  // leading zeros and signs; and random strings of the characters that
  // numbers are made of.
  std::mt19937 random(17);
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  for (int trial = 0; trial < 200000; ++trial) {
    std::string text;
    if (trial % 4 == 3) {
      static constexpr char ALPHABET[] = "0123456789.-+eE &%#!H";
      const int length = below(8);
      for (int k = 0; k < length; ++k) text += ALPHABET[below(sizeof ALPHABET - 1)];
    } else {
      const int sign = below(4);
      if (sign == 1) text += '-';
      if (sign == 2) text += '+';
      for (int zeros = below(3) == 0 ? below(4) : 0; zeros > 0; --zeros) text += '0';
      const int digits = 1 + below(trial % 4 == 0 ? 25 : 16);
      const int point = below(digits + 2);  // digits + 1: none
      for (int k = 0; k < digits; ++k) {
        if (k == point) text += '.';
        text += static_cast<char>('0' + below(10));
      }
      if (point == digits) text += '.';
    }
    expectTheAnswerConversion(text);
  }
}

// ---------------------------------------------------------------- long fields

// A field's number text reads as the whole field does: whether all of it
// is one number with a digit, and then its value and refusal, to the bit.
void expectTheSameNumber(std::string field, bool decimalComma = false) {
  field.erase(0, field.find_first_not_of(" \t"));  // a field comes without them
  FieldNumber number(decimalComma);
  number.add(field);
  std::string plainText = field;
  if (decimalComma) std::replace(plainText.begin(), plainText.end(), ',', '.');
  while (!plainText.empty() && (plainText.back() == ' ' || plainText.back() == '\t'))
    plainText.pop_back();
  const NumberItem plain = readNumberItem(plainText, 0);
  const bool plainIsNumber = plain.end == plainText.size() && plain.hasDigit;
  const std::string_view text = number.text();
  NumberItem short_;
  bool shortIsNumber = false;
  if (number.possible()) {
    short_ = readNumberItem(text, 0);
    shortIsNumber = short_.end == text.size() && short_.hasDigit;
  }
  const std::string shown =
      field.size() > 60 ? field.substr(0, 60) + "... (" + std::to_string(field.size()) + " bytes)"
                        : field;
  ASSERT_EQ(shortIsNumber, plainIsNumber) << shown;
  EXPECT_LE(text.size(), FieldNumber::TEXT_LIMIT);
  if (!plainIsNumber) return;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(short_.value), std::bit_cast<std::uint32_t>(plain.value))
      << shown;
  EXPECT_EQ(short_.refusal, plain.refusal) << shown;
}

// Runs of digits far beyond every counter of the conversion, in every
// place a number has them, and the texts around them that make a field
// no number.
TEST(FieldNumber, LongFieldsReadAsTheWholeFieldReads) {
  const std::size_t K = FieldNumber::RUN_KEEP;
  for (const std::size_t n : {std::size_t{40}, std::size_t{4095}, std::size_t{4096},
                              std::size_t{4097}, K - 1, K, K + 1, K + 30, 2 * K + 7}) {
    const std::string ones(n, '1');
    const std::string zeros(n, '0');
    for (const std::string& field : {
             ones,                // beyond the range
             zeros,               // 0
             zeros + "1",         // 1
             zeros + "1.5",       // 1.5
             "0." + zeros + "1",  // below the smallest Real32: 0
             "0." + zeros + "1E" + std::to_string(n),
             "0." + zeros + "1E+" + std::to_string(n + 1),
             "-." + zeros + "25E" + std::to_string(n + 5),
             ones + "E-" + std::to_string(n - 2),
             ones + "E-" + std::to_string(n + 30),
             "1." + ones,  // the fraction beyond 18 digits counts nothing
             "1." + zeros + "9",
             "1E" + zeros + "3",  // an exponent's zeros
             "1E" + ones,
             "1D-" + ones,
             "&H" + zeros + "7FFF",
             "&H" + zeros + "10000",
             "&H" + ones,
             "&O" + zeros + "17%",
             "&" + ones + "&",
             "&H" + zeros + "1 ",  // a blank at the end is no part of it
             "&H" + zeros + " 1",  // a prefixed number ends at a blank
             zeros + "5%",
             zeros + "5 %",  // a mark follows the number directly
             zeros + "40000%",
             "1 " + zeros + " 2",  // blanks inside a decimal are passed over
             zeros + "x",
             zeros + "1.2.3",
             ones + "e",
             "." + zeros,
             "-" + zeros + "-1",
             "1" + std::string(n, ' ') + "2",
             std::string(n, '.'),
             std::string(n, 'x'),
         }) {
      expectTheSameNumber(field);
    }
    expectTheSameNumber(zeros + "2,5", true);
    expectTheSameNumber("0," + zeros + "1E" + std::to_string(n), true);
  }
}

// Random fields of short and very long runs of the characters numbers are
// made of, blanks and marks among them.
TEST(FieldNumber, RandomFieldsReadAsTheWholeFieldReads) {
  std::mt19937 random(19);
  auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  static constexpr char PIECES[] = "0123456789.-+eEdD &%#!HhOo,x\t";
  for (int trial = 0; trial < 3000; ++trial) {
    std::string field;
    const std::size_t pieces = 1 + below(6);
    for (std::size_t k = 0; k < pieces; ++k) {
      const char c = PIECES[below(sizeof PIECES - 1)];
      const std::size_t count =
          below(8) == 0 ? FieldNumber::RUN_KEEP + below(20) - 10 : 1 + below(3);
      field.append(count, c);
      if (below(3) == 0) field += std::to_string(below(100000));
    }
    expectTheSameNumber(field, trial % 5 == 0);
  }
}

}  // namespace
}  // namespace grovan
