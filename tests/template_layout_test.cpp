#include "text/template_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/text_forms.h"

namespace grovan {
namespace {

using testing::fieldString;

// The field of a template that holds exactly one field.
TemplateField fieldOf(std::string_view pattern) {
  const TemplatePiece piece = readTemplate(pattern, 0);
  EXPECT_NE(piece.field.kind, FieldKind::None) << pattern;
  return piece.field;
}

TEST(ReadTemplate, LiteralTextAndFields) {
  struct Case {
    const char* pattern;
    std::size_t from;
    const char* literal;
    FieldKind kind;
    int width, p, q;
    std::size_t next;
  };
  const Case cases[] = {
      {"\\      \\", 0, "", FieldKind::String, 8, 0, 0, 8},
      {"\\\\", 0, "", FieldKind::String, 2, 0, 0, 2},
      {"    ######.####", 0, "    ", FieldKind::Numeric, 11, 6, 4, 15},
      {"AB\\ \\CD", 0, "AB", FieldKind::String, 3, 0, 0, 5},
      {"AB\\ \\CD", 5, "CD", FieldKind::None, 0, 0, 0, 7},
      {"x.##", 0, "x", FieldKind::Numeric, 3, 0, 2, 4},
      {"##", 0, "", FieldKind::Numeric, 2, 2, 0, 2},
      {"a\\b. c", 0, "a\\b. c", FieldKind::None, 0, 0, 0, 6},  // no closing backslash, a lone point
      {"", 0, "", FieldKind::None, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const TemplatePiece piece = readTemplate(c.pattern, c.from);
    EXPECT_EQ(piece.literal, c.literal);
    EXPECT_EQ(piece.field.kind, c.kind);
    EXPECT_EQ(piece.field.width, c.width);
    if (c.kind == FieldKind::Numeric) {
      EXPECT_EQ(piece.field.integerDigits, c.p);
      EXPECT_EQ(piece.field.decimals, c.q);
    }
    EXPECT_EQ(piece.next, c.next);
  }
}

TEST(LayoutTemplateItem, StringFieldCutsOrPads) {
  const TemplateField name = fieldOf("\\      \\");
  EXPECT_EQ(fieldString(name, "ROMANS"), "ROMANS  ");
  EXPECT_EQ(fieldString(name, "1stTHES"), "1stTHES ");
  EXPECT_EQ(fieldString(name, "GALATIANS"), "GALATIAN");
  EXPECT_EQ(fieldString(name, ""), "        ");
  EXPECT_EQ(fieldString(fieldOf("\\\\"), "ABC"), "AB");
}

// A UTF-8 character is one character of the field, whatever its bytes; a
// field whose bytes pass the room of FieldText goes into its wide string.
TEST(LayoutTemplateItem, StringFieldCountsUtf8Characters) {
  const TemplateField name = fieldOf("\\      \\");
  EXPECT_EQ(fieldString(name, "Z\xC3\xBCrich"), "Z\xC3\xBCrich  ");
  EXPECT_EQ(fieldString(name, "D\xC3\xBCsseldorf"), "D\xC3\xBCsseldo");
  EXPECT_EQ(fieldString(name, "\xE6\x9D\xB1\xE4\xBA\xAC"), "\xE6\x9D\xB1\xE4\xBA\xAC      ");
  EXPECT_EQ(fieldString(name, "ROMANS\xC3\xA9\xC3\xA9\xC3\xA9"), "ROMANS\xC3\xA9\xC3\xA9");
  std::string globes;
  for (int i = 0; i < 9; ++i) globes += "\xF0\x9F\x8C\x8D";  // 9 characters of 4 bytes
  std::string kept = globes.substr(0, 32);
  EXPECT_EQ(fieldString(name, globes), kept);  // 32 bytes, within the room
  const TemplateField wide = fieldOf("\\" + std::string(18, ' ') + "\\");  // 20 characters
  EXPECT_EQ(fieldString(wide, globes), globes + std::string(11, ' '));  // 47 bytes: the wide string
}

struct NumericCase {
  const char* pattern;
  Real32 value;
  const char* text;
};

TEST(LayoutTemplateItem, NumericFieldOfTheScale) {
  const NumericCase cases[] = {
      {"######.####", 0.0f, "     0.0000"},
      {"######.####", -0.0f, "     0.0000"},
      {"######.####", 0.25f, "     0.2500"},
      {"######.####", -0.25f, "    -0.2500"},
      {"######.####", 1.5f, "     1.5000"},
      {"######.####", 3.14159f, "     3.1416"},
      {"######.####", 123456.7f, "123456.7031"},  // the exact 123456.703125
      {"######.####", 0.00005f, "     0.0000"},   // just below the half
      {"######.####", -0.00004f, "    -0.0000"},  // negative, rounded to zero
      {"######.####", 0.99995f, "     0.9999"},   // 0.99994999... stays below
      {"######.####", 0.99996f, "     1.0000"},   // carries into the integer digit
      {"######.####", -12345.0f, "-12345.0000"},  // the sign takes the last column
      {"######.####", 1234567.0f, "%1234567.0000"},
      {"######.####", -123456.0f, "%-123456.0000"},
      {"######.####", 123456792.0f, "%123456792.0000"},  // four over: still plain
      {"######.####", 1e10f, "% 10000.0000E+06"},
      {"######.####", -1e10f, "%-10000.0000E+06"},
      {"######.####", 12345678848.0f, "% 12345.6788E+06"},
      {"###.##", 0.125f, "  0.13"},  // halves go away from zero
      {"###.##", -0.125f, " -0.13"},
      {"###.##", 2.675f, "  2.67"},  // 2.67499995...: the exact value decides
      {"#.##", -0.5f, "-.50"},       // no room for the "0"
      {".##", 0.5f, ".50"},
      {"###", 12.5f, " 13"},
      {"##.#", 9960000.0f, "% 1.0E+07"},  // rounding carries into the exponent
  };
  for (const NumericCase& c : cases)
    EXPECT_EQ(fieldString(fieldOf(c.pattern), c.value), c.text) << c.pattern << " " << c.value;
}

TEST(LayoutTemplateItem, EveryKindOfFloatFillsTheFieldOrIsMarked) {
  const TemplateField scale = fieldOf("######.####");
  std::mt19937 random(11);
  std::uniform_int_distribution<std::uint32_t> mantissa(0, 0x7FFFFF);
  std::uniform_int_distribution<std::uint32_t> exponent(0, 254);
  for (int i = 0; i < 50000; ++i) {
    const std::uint32_t bits =
        (static_cast<std::uint32_t>(i & 1) << 31) | (exponent(random) << 23) | mantissa(random);
    const auto value = std::bit_cast<Real32>(bits);
    const std::string text = fieldString(scale, value);
    SCOPED_TRACE(text);
    const long double exact = value;
    const bool marked = text[0] == '%';
    const auto e = text.find('E');
    long double unit = 1e-4L;  // the last decimal
    if (e != std::string::npos) {
      ASSERT_EQ(text.size(), 16u);
      unit *= std::pow(10.0L, std::atoi(text.c_str() + e + 1));
    } else if (marked) {
      ASSERT_GE(text.size(), 13u);
      ASSERT_LE(text.size(), 16u);
    } else {
      ASSERT_EQ(text.size(), 11u);
    }
    ASSERT_EQ(marked, std::fabs(exact) >= (value < 0 ? 99999.99995L : 999999.99995L));
    ASSERT_EQ(text.find('-') != std::string::npos, value < 0);
    // Within half a unit of the last decimal, give or take what reading
    // the text back costs: a few units in the last place of a long double,
    // which on some machines (32-bit ARM) is only a double.  The pair of
    // doubles of 64-bit POWER reports its smallest subnormal as its
    // epsilon; it carries some 106 bits.
    const long double printed = std::strtold(text.c_str() + (marked ? 1 : 0), nullptr);
    const long double lastPlace = std::max(std::numeric_limits<long double>::epsilon(), 0x1p-100L);
    const long double readError = (std::fabs(exact) + unit) * 4 * lastPlace;
    ASSERT_LE(std::fabs(printed - exact), unit * 0.5L + readError) << std::hex << bits;
  }
}

TemplateField numericField(int p, int q) {
  const std::string pattern = std::string(static_cast<std::size_t>(p), '#') + "." +
                              std::string(static_cast<std::size_t>(q), '#');
  return fieldOf(pattern);
}

// Random floats of every magnitude, and binary fractions with few bits,
// whose expansions end in 5 at many places, so that exact halves meet the
// rounding place of every field.
std::vector<Real32> layoutSamples() {
  std::vector<Real32> values;
  std::mt19937 random(2718);
  std::uniform_int_distribution<std::uint32_t> anyBits(0, 0xFFFFFFFFu);
  std::uniform_int_distribution<std::uint32_t> smallMantissa(0, 1u << 16);
  std::uniform_int_distribution<int> scale(-24, 30);
  for (int i = 0; i < 15000; ++i) {
    const auto value = std::bit_cast<Real32>(anyBits(random));
    if (std::isfinite(value)) values.push_back(value);
    const Real32 fraction = std::ldexp(static_cast<Real32>(smallMantissa(random)), -scale(random));
    values.push_back(i % 2 == 0 ? fraction : -fraction);
  }
  for (Real32 value :
       {0.0f, -0.0f, 0.5f, 0.99995f, 9.5f, 99999.99f, 999999.94f, 999999.99f, 9999999.0f,
        99999999.0f, 1e10f, 9.9999e10f, FLT_MAX, -FLT_MAX, FLT_TRUE_MIN, -FLT_TRUE_MIN})
    values.push_back(value);
  return values;
}

// The layout from the leading digits against the digit by digit layout
// from the full expansion, for every field shape that takes the former.
TEST(LayoutTemplateItem, AgreesWithTheDigitByDigitLayout) {
  const std::vector<Real32> values = layoutSamples();
  FieldText fast;
  std::string reference;
  for (int p = 1; p <= 12; ++p) {
    for (int q = 0; p + q <= 14; ++q) {
      const TemplateField field = numericField(p, q);
      for (Real32 value : values) {
        layoutTemplateItem(field, value, fast);
        layoutNumericByDigits(field, value, reference);
        ASSERT_EQ(fast.view(), reference) << p << "." << q << " " << std::hexfloat << value;
      }
    }
  }
}

// The shapes that keep to the digit by digit layout still give it.
TEST(LayoutTemplateItem, WideFieldsAndFieldsWithoutIntegerDigits) {
  const NumericCase cases[] = {
      {"##########.######", 0.1f, "         0.100000"},
      {"##########.######", 123456789.0f, " 123456792.000000"},
      {"########.#########", 1e30f,
       "% 1000000.015047466E+24"},  // 1e30f is 1000000015047466219876688855040
      {".####", 0.25f, ".2500"},
      {".##", 123.0f, "%123.00"},
  };
  for (const NumericCase& c : cases)
    EXPECT_EQ(fieldString(fieldOf(c.pattern), c.value), c.text) << c.pattern << " " << c.value;
}

// Fields too wide for the buffer go into the kept string, and a narrow
// field after a wide one is read from the buffer again.
TEST(LayoutTemplateItem, WideAndNarrowFieldsThroughOneFieldText) {
  const TemplateField name = fieldOf("\\      \\");
  const TemplateField wideName = fieldOf("\\" + std::string(FieldText::CAPACITY - 1, ' ') + "\\");
  const TemplateField scale = fieldOf("######.####");
  FieldText out;
  layoutTemplateItem(wideName, "ROMANS", out);
  EXPECT_EQ(out.view(), "ROMANS" + std::string(FieldText::CAPACITY - 5, ' '));
  layoutTemplateItem(name, "GALATIANS", out);
  EXPECT_EQ(out.view(), "GALATIAN");
  layoutTemplateItem(fieldOf(".##"), 0.5f, out);
  EXPECT_EQ(out.view(), ".50");
  layoutTemplateItem(scale, -0.25f, out);
  EXPECT_EQ(out.view(), "    -0.2500");
  layoutTemplateItem(fieldOf("##########.#####"), 0.5f, out);
  EXPECT_EQ(out.view(), "         0.50000");
  layoutTemplateItem(name, "", out);
  EXPECT_EQ(out.view(), "        ");
}

}  // namespace
}  // namespace grovan
