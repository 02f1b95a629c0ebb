#include "text/data_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "text/item_input.h"
#include "text/text_encoding.h"

namespace grovan {
namespace {

constexpr DataTextOptions HEADER{true, NameColumn::Decide};
constexpr DataTextOptions NAMES{false, NameColumn::First};
constexpr DataTextOptions NO_NAMES{false, NameColumn::None};

// A table written out for comparisons: the names, and every value's bits.
std::string describe(const DataTable& table) {
  std::string text =
      std::to_string(table.caseCount) + " x " + std::to_string(table.variableCount) + "\n";
  for (long i = 1; i <= table.caseCount; ++i) {
    text += "[" + table.names[static_cast<std::size_t>(i - 1)] + "]";
    for (long j = 1; j <= table.variableCount; ++j)
      text += " " + std::to_string(table.value(i, j)) + "/" +
              std::to_string(std::bit_cast<std::uint32_t>(table.value(i, j)));
    text += "\n";
  }
  return text;
}

// UTF-8 text as UTF-16 with its byte-order mark; a byte that begins no
// whole UTF-8 character becomes a code unit of its own value.
std::string asUtf16(std::string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  auto unit = [&](std::uint32_t u) {
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  };
  for (std::size_t k = 0; k < text.size();) {
    const auto lead = static_cast<unsigned char>(text[k]);
    int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    for (int j = 1; j < length; ++j) {
      if (k + static_cast<std::size_t>(j) >= text.size() ||
          (static_cast<unsigned char>(text[k + static_cast<std::size_t>(j)]) & 0xC0) != 0x80)
        length = 0;  // not UTF-8: the byte is a code unit of its own
    }
    if (length == 0) {
      unit(lead);
      ++k;
      continue;
    }
    std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
    for (int j = 1; j < length; ++j) c = c << 6 | (static_cast<unsigned char>(text[k + j]) & 0x3F);
    k += static_cast<std::size_t>(length);
    if (c < 0x10000) {
      unit(c);
    } else {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return bytes;
}

// The same three cases in every spelling the format allows.
TEST(DataText, EverySpellingGivesTheSameTable) {
  const std::string expected = describe(readDataText("A,1,2\nB,3,4.5\nC,-6,7E2\n"));
  const char* const spellings[] = {
      "A, 1, 2\nB, 3, 4.5\nC, -6, 7E2\n",
      "A,1,2\nB,3,4.5\nC,-6,7E2",          // no LF at the end
      "A,1,2\r\nB,3,4.5\r\nC,-6,7E2\r\n",  // CR LF
      "A,1,2\r\nB,3,4.5\r\nC,-6,7E2\r",    // CR at the very end
      "A,1,2\rB,3,4.5\rC,-6,7E2\r",        // CR alone
      "A,1,2\r\rB,3,4.5\n\r\nC,-6,7E2",    // CR alone and blank lines of every end
      "\xEF\xBB\xBF"
      "A,1,2\nB,3,4.5\nC,-6,7E2\n",
      "A;1;2\nB;3;4,5\nC;-6;7E2\n",  // semicolons, a comma is the decimal point
      "A ; 1 ; 2\r\nB;3;4.5\r\nC;-6;7E2\r\n",
      "\"A\";\"1\";2\n\"B\";3;\"4,50\"\n\"C\";-6;7E2\n",
      "A\t1\t2\nB\t3\t4.5\nC\t-6\t7E2\n",
      "A \t 1\t2 \nB\t 3\t4.5\nC\t-6\t  7E2\n",
      "A 1 2\nB 3 4.5\nC -6 7E2\n",
      "  A   1    2  \n\tB 3 4.5\nC -6 7E2\n",  // runs of blanks; a tab on line 2 is a blank
      "\"A\",\"1\",2\n\"B\",3,\"4.5\"\n\"C\" , -6 ,7E2\n",
      "\"A\" 1 2\n\"B\" 3 4.5\n\"C\" -6 7E2\n",
      "# a comment\n\n   \nA,1,2\n  # another\nB,3,4.5\n\t\nC,-6,7E2\n#",
      "# a comment; with semicolons, commas\nA,1,2\nB,3,4.5\nC,-6,7E2\n",
      "name,x,y\nA,1,2\nB,3,4.5\nC,-6,7E2\n",  // a header of as many fields
      ",x,y\nA,1,2\nB,3,4.5\nC,-6,7E2\n",      // its first field empty
      "\"\",\"x\",\"y\"\nA,1,2\nB,3,4.5\nC,-6,7E2\n",
      ",2019,2020\nA,1,2\nB,3,4.5\nC,-6,7E2\n",  // years above the values
      "x,y\nA,1,2\nB,3,4.5\nC,-6,7E2\n",         // one fewer: no field above the names
      "\"x\" \"y\"\n\"A\" 1 2\n\"B\" 3 4.5\n\"C\" -6 7E2\n",
      "x y\nA 1 2\nB 3 4.5\nC -6 7E2\n",
      "name;x;y\r\nA;1;2\r\nB;3;4,5\r\nC;-6;7E2\r\n",
      "\tx\ty\nA\t1\t2\nB\t3\t4.5\nC\t-6\t7E2\n",  // a tab first: an empty field above the names
      "A,1,2\nB,3,4.5\nC,-6,700\n",
      "A,1,2\nB,3,4.50\nC,-6.0,7E+2\n",
      "A,1,2\nB,3,4.5\nC,-6,7D2\n",
  };
  for (const char* spelling : spellings) {
    EXPECT_EQ(describe(readDataText(spelling)), expected) << spelling;
    // UTF-16 of either byte order reads as the same text.
    if (std::string_view(spelling).starts_with("\xEF\xBB\xBF")) continue;
    EXPECT_EQ(describe(readDataText(asUtf16(spelling, false))), expected) << spelling;
    EXPECT_EQ(describe(readDataText(asUtf16(spelling, true))), expected) << spelling;
  }
  EXPECT_EQ(describe(readDataText("2019,2020\nA,1,2\nB,3,4.5\nC,-6,7E2\n", HEADER)), expected);
  EXPECT_EQ(describe(readDataText("A,1,2\nB,3,4.5\nC,-6,7E2\n", NAMES)), expected);
}

// "names;...|variables" of an accepted text, "LINE: message" of a refused one.
std::string summary(std::string_view text, const DataTextOptions& options = {}) {
  try {
    const DataTable table = readDataText(text, options);
    std::string result;
    for (const std::string& name : table.names) result += (result.empty() ? "" : ";") + name;
    return result + "|" + std::to_string(table.variableCount);
  } catch (const DataTextError& error) {
    return std::to_string(error.line()) + ": " + error.what();
  }
}

struct TextCase {
  std::string text;
  std::string expected;
  DataTextOptions options = {};
};

void expectSummaries(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) EXPECT_EQ(summary(c.text, c.options), c.expected) << c.text;
}

const std::string ONE_FIELD =
    "one field only, but a case is a name and its values: the fields here are split by ";
const std::string DECIDES =
    " (the first line decides: a semicolon, else a comma, else a tab, "
    "else blanks)";

// The first line that is not skipped decides the separator for all lines:
// a semicolon outside quotes, else a comma, else a tab, else runs of blanks.
TEST(DataText, TheFirstLineDecidesTheSeparator) {
  expectSummaries({
      {"North Carolina, 13.2, 236\nSouth Dakota, 3.8, 86\n", "North Carolina;South Dakota|2"},
      {"New York\t1\nNew Jersey\t2\n", "New York;New Jersey|1"},
      {"\"New York\" 1 2\nNJ 3 4\n", "New York;NJ|2"},
      // A semicolon wins over commas before or after it; a comma is then
      // a decimal point in a value and a character in a name.
      {"Smith, J;2,5;1\nDoe, A;3;4,25\n", "Smith, J;Doe, A|2"},
      {"A,B;1\nC;2\n", "A,B;C|1"},
      {"A\t1;2\nB\t3;4\n",
       "1: field 1 (the name) holds the control character U+0009; a name holds no control "
       "characters"},
      // A separator inside quotes does not count.
      {"\"A, B\"\t1\n\"C\"\t2\n", "A, B;C|1"},
      {"\"A; B\",1\n\"C\",2\n", "A; B;C|1"},
      {"\"A, B\" 1\nC 2\n", "A, B;C|1"},
      // With commas or semicolons a tab is a blank: inside a name it is refused.
      {"A\t1, 2\nB\t3, 4\n",
       "1: field 1 (the name) holds the control character U+0009; a name holds no control "
       "characters"},
      // The decision holds for every line.
      {"A 1\nB,2\n", "2: " + ONE_FIELD + "blanks" + DECIDES},
      {"A,1\nB 2\n", "2: " + ONE_FIELD + "commas" + DECIDES},
      {"A\t1\nB 2\n", "2: " + ONE_FIELD + "tabs" + DECIDES},
      {"A;1\nB,2\n", "2: " + ONE_FIELD + "semicolons" + DECIDES},
  });
}

TEST(DataText, Quotes) {
  expectSummaries({
      {"\"A \"\" B\",1\nC,2\n", "A \" B;C|1"},
      {"\"A\"\"\",1\n\"\"\"\",2\n", "A\";\"|1"},
      {"\"A\"  ,1\n  \"C\",2\n", "A;C|1"},
      {"\"  A  \" 1\nC 2\n", "A;C|1"},  // blanks at the ends of a name go, quoted or not
      {"A,\"1\"\nC,\" 2 \"\n", "A;C|1"},
      {"A,1\n\"\",2\n", "2: field 1 (the name) is empty"},
      {"\"A\"x,1\nC,2\n", "1: field 1 has text after its closing quote"},
      {"A,1\nC,\"2\"3\n", "2: field 2 has text after its closing quote"},
      {"A\"B,1\nC,2\n", "1: field 1 holds a quote but does not begin with one"},
      {"A,1\n\"C,2\n", "2: field 1 opens a quote that its line does not close"},
      {"A,1\n\"C\rD\",2\n", "2: field 1 opens a quote that its line does not close"},
      {"A 1\nC \"2\n", "2: field 2 opens a quote that its line does not close"},
  });
}

const std::string NEITHER = "1: neither a header nor a case: field ";
const std::string HEADER_HINT = " is not (--header reads the first line as a header)";
const std::string ALL_NUMBERS =
    "0: every name in field 1 is a number, so the file most likely has no column of names; give "
    "--no-names to read field 1 as a variable, or --names to keep the numbers as names";

// The first line is a header when its first field is empty, when none of
// its other fields is a number, or when it is said to be; one that is half
// numbers is refused.
TEST(DataText, Header) {
  expectSummaries({
      {"a,b\nA,1\nB,2\n", "A;B|1"},
      {"a\nA 1\nB 2\n", "A;B|1"},  // no other field: one field above the values
      {"a 1\nb 2\n", "a;b|1"},
      {"x,NA\nA,1\nB,2\n", "A;B|1"},
      {"# towns\n\nname rain\nA 1\nB 2\n", "A;B|1"},
      {",2019,2020\nA,1,2\nB,3,4\n", "A;B|2"},
      {"\"\";\"2019\";\"2020\"\nA;1;2\nB;3;4\n", "A;B|2"},
      {"region,2019,2020\nA,1,2\nB,3,4\n", "A;B|2", HEADER},
      {"region,2019,2020\nA,1,2\nB,3,4\n", "region;A;B|2"},  // a case named region
      {"2019,2020\nA,1,2\nB,3,4\n", "A;B|2", HEADER},
      {"A,1\nB,2\nC,3\n", "B;C|1", HEADER},
      // Half numbers: neither a header nor a case, whichever comes first.
      {"A,1,x\nB,2,3\n", NEITHER + "2 is a number and field 3" + HEADER_HINT},
      {"A,NA,1\nB,2,3\n", NEITHER + "3 is a number and field 2" + HEADER_HINT},
      {"A;NA;1,5\nB;2;3\n", NEITHER + "3 is a number and field 2" + HEADER_HINT},
      {"x,y,2020\nA,1,2\nB,3,4\n", NEITHER + "3 is a number and field 2" + HEADER_HINT},
      {"1,2,x\n3,4,5\n", NEITHER + "1 is a number and field 3" + HEADER_HINT, NO_NAMES},
      // A number beyond the range is still a number: the line is a case.
      {"a 1E39\nb 2\n", "1: field 2 is beyond the range of a stored value: \"1E39\""},
      {"a,b,c\nA,1\nB,2\n",
       "1: the header has 3 fields; the cases (from line 2) have 2, and a header has as many or "
       "one fewer"},
      {"a,b\nA,1,2,3\nB,1,2,3\n",
       "1: the header has 2 fields; the cases (from line 2) have 4, and a header has as many or "
       "one fewer"},
      {"x,,y\nA,1,2\nB,3,4\n", "1: field 2 is empty"},
      {"a,b\n", "0: a header but no cases"},
      {"a,b\n# no cases\n\n", "0: a header but no cases"},
      {",1\nB,2\n", "0: only one case; at least 2 are needed"},
  });
}

TEST(DataText, Names) {
  expectSummaries({
      {"ABCDEFGHIJKLMNOP,1\nABCDEFGH,2\nABCDEFG,3\n", "ABCDEFGHIJKLMNOP;ABCDEFGH;ABCDEFG|1"},
      {"  padded  ,1\nAB          CD,2\n", "padded;AB          CD|1"},
      {"twin,1\ntwin,2\n", "twin;twin|1"},
      {"~!$%&'()*+-./:<=>?@[\\]^_`{|},1\nB,2\n", "~!$%&'()*+-./:<=>?@[\\]^_`{|};B|1"},
      {"Z\xC3\xBCrich,1\nGen\xC3\xA8ve,2\n\xE6\x9D\xB1\xE4\xBA\xAC,3\n",
       "Z\xC3\xBCrich;Gen\xC3\xA8ve;\xE6\x9D\xB1\xE4\xBA\xAC|1"},
      {"\xC2\xA0nbsp\xC2\xA0,1\nB,2\n", "\xC2\xA0nbsp\xC2\xA0;B|1"},  // not a blank, not a control
      {"A\x7F,1\nB,2\n",
       "1: field 1 (the name) holds the control character U+007F; a name holds no control "
       "characters"},
      {"A,1\nB\xC2\x85,2\n",
       "2: field 1 (the name) holds the control character U+0085; a name holds no control "
       "characters"},
      {"A,1\nB\x1B[2J,2\n",
       "2: field 1 (the name) holds the control character U+001B; a name holds no control "
       "characters"},
      {"A,1\n,2\n", "2: field 1 (the name) is empty"},
      {std::string(NAME_LIMIT, 'N') + ",1\nB,2\n", std::string(NAME_LIMIT, 'N') + ";B|1"},
      {"A,1\n" + std::string(NAME_LIMIT + 1, 'N') + ",2\n",
       "2: field 1 (the name) is longer than 4096 bytes"},
      // Names that are all numbers: most likely no column of names.
      {"1,5.1,3.5\n2,4.9,3.0\n", ALL_NUMBERS},
      {"x,y,z\n1,5.1,3.5\n2,4.9,3.0\n", ALL_NUMBERS},
      {"1;5,1;3,5\n2,5;4,9;3\n", ALL_NUMBERS},
      {"1,5.1,3.5\n2,4.9,3.0\n", "1;2|2", NAMES},
      {"1,5.1,3.5\n2,4.9,3.0\n", "1;2|3", NO_NAMES},
      {",y,z\n1,5.1,3.5\n2,4.9,3.0\n", "1;2|2"},  // the header shows the column of names
      {"y,z\n1,5.1,3.5\n2,4.9,3.0\n", "1;2|2"},
      {"1,5.1,3.5\nB,4.9,3.0\n", "1;B|2"},
      // Without names every field is a value, the cases are numbered.
      {"a,b\n5,6\n7,8\n9,10\n", "1;2;3|2", NO_NAMES},
      {"5\n7\n", "1;2|1", NO_NAMES},
      {"A,1\nB,2\n", NEITHER + "2 is a number and field 1" + HEADER_HINT, NO_NAMES},
      {"5,6\n7\n", "2: 1 fields, but the first case (line 1) has 2", NO_NAMES},
  });
}

TEST(DataText, ShortNamesAreTheFirstEightCharacters) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"North Carolina", "North Ca"},
      {"AB          CD", "AB"},
      {"ABCDEFGH", "ABCDEFGH"},
      {"D\xC3\xBCsseldorf", "D\xC3\xBCsseldo"},
      {"S\xC3\xA3o Paulo", "S\xC3\xA3o Paul"},
      {"\xE6\x9D\xB1\xE4\xBA\xAC", "\xE6\x9D\xB1\xE4\xBA\xAC"},
      {"1", "1"},
  };
  for (const auto& c : cases) EXPECT_EQ(shortName(c.name), c.shown) << c.name;
}

// A value is what the answer conversion gives for the whole field.
TEST(DataText, ValuesAreWhatTheAnswerConversionGives) {
  for (const char* field : {"1",        "-.5",   "+3",     "1e3",          "1D3",
                            "2.5E-3",   "&H10",  "&HFFFF", "&O17",         "&17",
                            "5%",       "7!",    "8#",     "1 2",          "0.1",
                            "16777217", "1e-50", "1e",     "3.4028235E38", "-3.4028235E+38"}) {
    const DataTable table = readDataText(std::string("A,") + field + "\nB,0\n");
    const NumberItem item = readNumberItem(field, 0);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(table.value(1, 1)),
              std::bit_cast<std::uint32_t>(item.value))
        << field;
  }
  // With semicolons a comma is the decimal point, and a point still is one.
  for (const char* field : {"2,5", "-0,125", "1,5E3", "2.5", ",5", "1 234,5"}) {
    std::string point = field;
    std::replace(point.begin(), point.end(), ',', '.');
    const DataTable table = readDataText(std::string("A;") + field + "\nB;0\n");
    EXPECT_EQ(std::bit_cast<std::uint32_t>(table.value(1, 1)),
              std::bit_cast<std::uint32_t>(readNumberItem(point, 0).value))
        << field;
  }
  for (const char* field :
       {"-", ".", "E5", "&H", "&", "1.2.3", "12abc", "0x10", "inf", "nan", "40000%", "1e5%"}) {
    EXPECT_EQ(summary(std::string("A,0\nB,") + field + "\n"),
              std::string("2: field 2 is not a number: \"") + field + "\"");
  }
  expectSummaries({
      {"A,1e39\nB,0\n", "1: field 2 is beyond the range of a stored value: \"1e39\""},
      {"A,-3.5e38\nB,0\n", "1: field 2 is beyond the range of a stored value: \"-3.5e38\""},
      {"A,1\nB,NA\n", "2: field 2 is NA: there are no missing values"},
      {"A,1\nB,\n", "2: field 2 is empty"},
      {"A,1,,3\nB,1,2,3\n", "1: field 3 is empty"},
      {"A,1\nB,2,\n", "2: more than 2 fields, but the first case (line 1) has 2"},
      {"A,1,\nB,2,\n", "1: field 3 is empty"},
      {"A\t1\t\t2\nB\t1\t2\t3\n", "1: field 3 is empty"},
      {"A;1;;2\nB;1;2;3\n", "1: field 3 is empty"},
      {"A;1\nB;1.234,5\n", "2: field 2 is not a number: \"1.234,5\""},
      {"A,1\nB,2\x01\n", "2: field 2 is not a number"},
      {"A,1\nB,2\xC2\x85\n", "2: field 2 is not a number"},
      {"A,1\nB," + std::string(5000, 'x') + "\n",
       "2: field 2 is not a number: \"xxxxxxxxxxxxxxxxxxxxxxxx...\""},
  });
}

// Whether a field is a number does not depend on its length: a long one
// converts as the answer conversion converts it, on the first line (where
// it decides the header) as on any other.
TEST(DataText, LongFieldsAreNumbersAsShortOnesAre) {
  for (const std::size_t digits : {std::size_t{4095}, std::size_t{4096}, std::size_t{4097}}) {
    const std::string ones(digits, '1');
    const std::string zeros(digits, '0');
    const std::string beyond =
        "field 2 is beyond the range of a stored value: \"" + std::string(24, '1') + "...\"";
    expectSummaries({
        {"A," + ones + "\nB,2\n", "1: " + beyond},
        {"A,1\nB," + ones + "\n", "2: " + beyond},
        {"A,x,y\nB," + ones + ",1\nC,2,3\n", "2: " + beyond},
        {"A,x," + ones + "\nB,1,2\n", NEITHER + "3 is a number and field 2" + HEADER_HINT},
        {"A," + zeros + "1\nB,2\n", "A;B|1"},
        {"A;" + zeros + "1,5\nB;2\n", "A;B|1"},
        {"A,0." + zeros + "1E" + std::to_string(digits) + "\nB,2\n", "A;B|1"},
        {"1," + zeros + "1\n2,3\n", ALL_NUMBERS},
    });
    const DataTable table =
        readDataText("A," + zeros + "1.5\nB,0." + zeros + "1E" + std::to_string(digits + 1) + "\n");
    EXPECT_EQ(table.value(1, 1), 1.5f);
    EXPECT_EQ(table.value(2, 1), 1.0f);
  }
}

// 10^8 digits on the first line, fed in pieces as a file is read: the same
// as for a short field, in memory that does not grow with the field.
TEST(DataText, AHundredMillionDigitsAreANumber) {
  const std::string piece(1 << 16, '0');
  auto read = [&](const std::string& before, char fill, const std::string& after) {
    const std::string pieceOfFill(piece.size(), fill);
    try {
      DataTextReader reader;
      reader.feed(before);
      for (std::size_t left = 100000000; left > 0;) {
        const std::size_t n = std::min(left, piece.size());
        reader.feed(std::string_view(pieceOfFill).substr(0, n));
        left -= n;
      }
      reader.feed(after);
      const DataTable table = reader.finish();
      return describe(table);
    } catch (const DataTextError& error) {
      return std::to_string(error.line()) + ": " + error.what();
    }
  };
  EXPECT_EQ(read("A,", '0', "7\nB,2\n"), describe(readDataText("A,7\nB,2\n")));
  EXPECT_EQ(read("A,x,", '0', "7\nB,2,3\n"), NEITHER + "3 is a number and field 2" + HEADER_HINT);
  EXPECT_EQ(read("A,", '9', "\nB,2\n"), "1: field 2 is beyond the range of a stored value: \"" +
                                            std::string(24, '9') + "...\"");
}

TEST(DataText, LinesAndEncodings) {
  const std::string NOT_UTF8 = "): save the file as UTF-8, or as UTF-16 with its byte-order mark";
  expectSummaries({
      {"", "0: no cases"},
      {"\n\n  \t \n# only comments\n", "0: no cases"},
      {"\r\r\n\r", "0: no cases"},
      {"A,1\n", "0: only one case; at least 2 are needed"},
      {"A\nB\n", "2: " + ONE_FIELD + "blanks" + DECIDES},
      {"A,1\nB\n", "2: " + ONE_FIELD + "commas" + DECIDES},
      {"A 1 2\nB 3\n", "2: 2 fields, but the first case (line 1) has 3"},
      {"# c\n\nA,1\nB,x\n", "4: field 2 is not a number: \"x\""},
      {"A,1\r\nB,x\r\n", "2: field 2 is not a number: \"x\""},
      {"A,1\rB,2\r\rC,x\r", "4: field 2 is not a number: \"x\""},
      {"A,1\r\n\rB,2\n\nC,x", "5: field 2 is not a number: \"x\""},
      {std::string("#\0\nA,1\nB,2\n", 11), "1: a NUL byte: this is not a text file"},
      {std::string("A,1\nB,2\n\0", 9), "3: a NUL byte: this is not a text file"},
      // Bytes that are not UTF-8, wherever they are.
      {"A,1\nZ\xFCrich,2\n", "2: not UTF-8 text (byte 0xFC" + NOT_UTF8},
      {"# caf\xE9\nA,1\nB,2\n", "1: not UTF-8 text (byte 0xE9" + NOT_UTF8},
      {"A,1\nB,2 \xE9\n", "2: not UTF-8 text (byte 0xE9" + NOT_UTF8},
      {"A,1\nB,2\n\xC3", "3: not UTF-8 text (byte 0xC3" + NOT_UTF8},
      {"A,1\nB\xC0\xAF,2\n", "2: not UTF-8 text (byte 0xC0" + NOT_UTF8},
      {"A,1\nB\xED\xA0\x80,2\n", "2: not UTF-8 text (byte 0xED" + NOT_UTF8},
      {"\xEF\xBB,1\nB,2\n", "1: not UTF-8 text (byte 0xEF" + NOT_UTF8},
      {"\xEF", "1: not UTF-8 text (byte 0xEF" + NOT_UTF8},
      {"\xFF", "1: not UTF-8 text (byte 0xFF" + NOT_UTF8},
      // A byte-order mark anywhere else is a character, U+FEFF.
      {"A,1\n\xEF\xBB\xBF"
       "B,2\n",
       "A;\xEF\xBB\xBF"
       "B|1"},
      // UTF-16: its errors, and a NUL inside it.
      {asUtf16("A,1\nB,2\n", false), "A;B|1"},
      {asUtf16("A,1\nB,2\n", true), "A;B|1"},
      {asUtf16("A,1\nB,2\n", false) + std::string("\x00\xDC", 2),
       "3: not UTF-16 text: a surrogate without its partner"},
      {asUtf16("A,1\nB,2\n", true) + std::string("\xD8\x00\x00\x41", 4),
       "3: not UTF-16 text: a surrogate without its partner"},
      {asUtf16("A,1\nB,2\n", false) + "x", "3: not UTF-16 text: it ends inside a character"},
      {asUtf16("A,1\nB,2\n", false) + std::string("\x3D\xD8", 2),
       "3: not UTF-16 text: it ends inside a character"},
      {asUtf16(std::string("A,1\nB,\0\n", 9), false), "2: a NUL byte: this is not a text file"},
      // UTF-16 without its byte-order mark is not text.
      {asUtf16("A,1\nB,2\n", false).substr(2), "1: a NUL byte: this is not a text file"},
  });
}

TEST(DataText, From2To32767Cases) {
  std::string text;
  for (long i = 1; i <= DATA_CASE_LIMIT; ++i)
    text += "C" + std::to_string(i) + " " + std::to_string(i) + "\n";
  const DataTable table = readDataText(text);
  EXPECT_EQ(table.caseCount, DATA_CASE_LIMIT);
  EXPECT_EQ(table.value(DATA_CASE_LIMIT, 1), static_cast<Real32>(DATA_CASE_LIMIT));
  EXPECT_EQ(summary("x y\n" + text + "more 1\n" + "and 2\n"), "32769: more than 32767 cases");
}

// Pieces of any size give what the whole text gives, refusals included:
// a CR LF, a byte-order mark, a UTF-8 or UTF-16 character or a quote may
// be cut anywhere.
TEST(DataText, PiecesOfAnySizeGiveWhatTheWholeGives) {
  const std::vector<std::string> texts = {
      "\xEF\xBB\xBF"
      "a,b\r\nA,1\r\n\"B \"\" C\",2\r\n",
      "x y\n  A 1 2\n\tB 3 4\r",
      "A\t1\r\nB\t2\r\r\n",
      "A;1,5\rB;2\r\n\xE6\x9D\xB1;3\r",
      "A,1\nB,\"2\n",
      "A 1\nB 2\n C 3 4\n",
      "A,1\nZ\xC3\xBC\xC3rich,2\n",
      asUtf16("Z\xC3\xBCrich\t1\r\n\xF0\x9F\x98\x80\t2\r\n", false),
      asUtf16("A;1\nB;2,5\n", true),
      "\xEF\xBB"
      "A,1\n",
      "\xFF",
  };
  std::mt19937 random(16);
  for (const std::string& text : texts) {
    const std::string whole = summary(text);
    for (int trial = 0; trial < 50; ++trial) {
      std::string result;
      try {
        DataTextReader reader;
        for (std::size_t at = 0; at < text.size();) {
          const std::size_t size = std::uniform_int_distribution<std::size_t>(0, 3)(random);
          reader.feed(std::string_view(text).substr(at, size));
          at += size;
        }
        const DataTable table = reader.finish();
        for (const std::string& name : table.names) result += (result.empty() ? "" : ";") + name;
        result += "|" + std::to_string(table.variableCount);
      } catch (const DataTextError& error) {
        result = std::to_string(error.line()) + ": " + error.what();
      }
      EXPECT_EQ(result, whole) << text;
    }
  }
}

// A random text of a few lines made of the bytes the format cares about:
// most lines are cases of a few fields, some bytes go astray; now and then
// with semicolons and decimal commas, CR line ends, long fields, or as
// UTF-16.
std::string randomText(std::mt19937& random) {
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  static const char* const SEPARATORS[] = {",", ", ", "\t", " ", "  ", " \t", ";", " ; "};
  static const char* const FIELDS[] = {"A",
                                       "case 1",
                                       "\"q, r\"",
                                       "\"a \"\" b\"",
                                       "1",
                                       "-2.5",
                                       "3e2",
                                       "0.001",
                                       "  7 ",
                                       "\"4\"",
                                       "x",
                                       "NA",
                                       "",
                                       "1.2.3",
                                       "&H1F",
                                       "1 2",
                                       "\"\"",
                                       "Z\xC3\xBC",
                                       "1\t2",
                                       "\"3\"x",
                                       "a\"b",
                                       "2,5",
                                       "\"1,5\"",
                                       "\xE6\x9D\xB1",
                                       "\xC2\x85",
                                       "\xE9t\xE9",
                                       "1E39",
                                       "1;2",
                                       "\xF0\x9F\x98\x80"};
  static const char* const STRAYS[] = {"\r",   "\r\n", "\"",           ",",  "\t",   " ", "#",
                                       "\x01", "\x7F", "\xEF\xBB\xBF", "\n", "\n\n", ";", "\xC3"};
  static const char* const LINE_ENDS[] = {"\n", "\r\n", "\r"};
  std::string text;
  if (below(5) == 0) text += "\xEF\xBB\xBF";
  const bool semicolons = below(4) == 0;
  if (below(3) == 0) text += semicolons ? "name;x;y\n" : below(2) == 0 ? "name,x,y\n" : ",1,2\n";
  const int lines = 2 + below(6);
  const int values = 1 + below(3);
  const char* lineEnd = LINE_ENDS[below(6) == 0 ? below(3) : 0];
  const bool numberNames = below(6) == 0;
  for (int line = 0; line < lines; ++line) {
    if (below(8) == 0) text += below(2) == 0 ? "# a comment, \"with\"; quotes\n" : "  \n";
    const char* separator = semicolons ? ";" : SEPARATORS[below(3) == 0 ? below(8) : 0];
    for (int field = 0; field <= values; ++field) {
      if (field > 0) text += separator;
      if (field == 0)
        text += (numberNames ? "" : "C") + std::to_string(line);
      else if (below(4) == 0)
        text += FIELDS[below(std::size(FIELDS))];
      else
        text += std::to_string(below(2000) - 1000) + (semicolons ? "," : ".") +
                std::to_string(below(100));
      if (below(30) == 0) text += STRAYS[below(std::size(STRAYS))];
    }
    if (below(40) == 0) text += std::string(FIELD_KEEP + below(3), below(2) == 0 ? '9' : '0');
    text += below(6) == 0 ? "\r\n" : lineEnd;
  }
  if (below(20) == 0) text += std::string(1, '\0');
  if (below(4) == 0) text.pop_back();
  if (below(10) == 0) text = asUtf16(text, below(2) == 0);
  return text;
}

// The table, its variable names and every value's bits, or the refusal.
std::string everything(std::string_view text, const DataTextOptions& options, bool byteAtATime,
                       std::mt19937* pieces, std::size_t longestPiece = 9) {
  try {
    DataTextReader reader(options, byteAtATime);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t size =
          pieces ? std::uniform_int_distribution<std::size_t>(1, longestPiece)(*pieces)
                 : text.size();
      reader.feed(text.substr(at, size));
      at += size;
    }
    const DataTable table = reader.finish();
    std::string result = describe(table);
    for (const std::string& name : table.variableNames) result += "<" + name + ">";
    return result;
  } catch (const DataTextError& error) {
    return std::to_string(error.line()) + ": " + error.what();
  }
}

// The stretches inside a line give what the bytes one at a time give,
// with every set of options.
TEST(DataText, StretchesGiveWhatBytesOneAtATimeGive) {
  const DataTextOptions optionSets[] = {{}, HEADER, NAMES, NO_NAMES};
  std::mt19937 random(18);
  int accepted = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const std::string text = randomText(random);
    const DataTextOptions& options = optionSets[trial % 4];
    const std::string plain = everything(text, options, true, nullptr);
    EXPECT_EQ(everything(text, options, false, nullptr), plain) << text;
    EXPECT_EQ(everything(text, options, false, &random), plain) << text;
    accepted += plain.find(':') == std::string::npos;
  }
  // Both outcomes are well represented.
  EXPECT_GT(accepted, 1000);
  EXPECT_LT(accepted, 19000);
}

// A random file of many lines, most of them plain cases, which the reader
// takes a whole line at a time, the others not plain in one way or another
// (a quote, a tab inside a field, a CR, a comment, a blank line, a field
// too many or too few, an empty or long field, a name or value that breaks
// a rule), with values at the edges of the conversion and of the range of
// a stored value, names that are numbers, UTF-8 names and every separator.
// Without a column of names (`noNames`) the first column holds numbers.
std::string mixedText(std::mt19937& random, bool noNames) {
  auto below = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  static const char* const SEPARATORS[] = {",", ", ", " ,", ";", "; ", "\t", " \t", " ", "   "};
  static const char* const SOME_VALUES[] = {"0",
                                            "-0",
                                            "+1",
                                            "-1",
                                            "007",
                                            ".5",
                                            "5.",
                                            "-.25",
                                            "1e3",
                                            "1E-3",
                                            "2.5e+2",
                                            "1d2",
                                            "3.4028235e38",
                                            "3.4028236e38",
                                            "-3.40282357e38",
                                            "1e39",
                                            "1.17549435e-38",
                                            "1.4e-45",
                                            "7e-46",
                                            "7.1e-46",
                                            "123456789012345",
                                            "1234567890123456",
                                            "0.1234567890123456789",
                                            "0.0000000000000000000001",
                                            "0.00000000000000000000001",
                                            "9007199254740993",
                                            "&H1F",
                                            "&O17",
                                            "&17",
                                            "1.5!",
                                            "2#",
                                            "3%",
                                            "4&",
                                            ".",
                                            "-",
                                            "+",
                                            "e5",
                                            "1e",
                                            "NA",
                                            "1.2.3",
                                            "0x10",
                                            "--1",
                                            "1+",
                                            "\xC2\xB9",
                                            "\"2\"",
                                            "1 2"};
  static const char* const SOME_NAMES[] = {"A",
                                           "case 7",
                                           "North Carolina",
                                           "Z\xC3\xBCrich",
                                           "\xE6\x9D\xB1\xE4\xBA\xAC",
                                           "\xF0\x9F\x98\x80",
                                           "12",
                                           "-3.5",
                                           "1e2",
                                           "x#",
                                           "&H1F",
                                           "1 2",
                                           "\xC2\x85x",
                                           "\xC3",
                                           "\xE9t\xE9",
                                           "a\"b",
                                           "\"q, r\"",
                                           " pad ",
                                           "x\x7F",
                                           "\xED\xA0\x80"};
  static const char* const ODD_LINES[] = {"",          "  ", "# a, comment; \"x\"", "\t#x", "\r",
                                          "\"A\",1,2", "\t"};
  std::string text;
  const char* separator = SEPARATORS[below(std::size(SEPARATORS))];
  const bool semicolons = std::string_view(separator).find(';') != std::string_view::npos;
  const bool numberNames = noNames || below(4) == 0;
  const std::size_t values = 1 + below(3);
  const char* lineEnd = below(3) == 0 ? (below(2) == 0 ? "\r\n" : "\r") : "\n";
  // A header: none, one with a field above the names (empty or not), or
  // one without.
  const std::size_t header = below(4);
  if (header < 3) {
    if (header < 2) text += header == 0 ? "\"\"" : "name";
    for (std::size_t j = 0; j < values; ++j)
      text += (header < 2 || j > 0 ? separator : "") + std::string("v") + std::to_string(j);
    text += lineEnd;
  }
  const std::size_t lines = 2 + below(40);
  for (std::size_t line = 0; line < lines; ++line) {
    const bool odd = below(40) == 0;
    if (odd && below(4) == 0) {
      text += ODD_LINES[below(std::size(ODD_LINES))];
      text += lineEnd;
      continue;
    }
    if (below(30) == 0) text += below(2) == 0 ? "  " : "\t";
    if (odd && below(4) == 0) text += below(2) == 0 ? "#" : " #";  // a comment like a case
    std::size_t fields = 1 + values;
    if (odd && below(3) == 0) fields = fields + below(3) - 1;  // one fewer, as many, one more
    for (std::size_t field = 0; field < fields; ++field) {
      if (field > 0) text += separator;
      if (field == 0) {
        if (numberNames)
          text += std::to_string(line);
        else if (below(20) == 0)
          text += SOME_NAMES[below(std::size(SOME_NAMES))];
        else
          text += "C" + std::to_string(line);
        if (below(400) == 0) text += std::string(FIELD_KEEP - 2 + below(4), 'n');
        continue;
      }
      std::string value;
      if (below(40) == 0) {
        value = SOME_VALUES[below(std::size(SOME_VALUES))];
      } else if (below(30) == 0) {  // about the longest plain field
        value = "0." + std::string(60 + below(5), '0') + "1";
      } else {
        value = std::to_string(static_cast<long>(below(20001)) - 10000) + "." +
                std::to_string(below(1000000));
      }
      if (semicolons && below(4) != 0) std::replace(value.begin(), value.end(), '.', ',');
      text += value;
      if (odd && below(3) == 0) {
        static const char* const STRAYS[] = {"\"", "\t", " ", "\x01", "", "\xC3\xA9", "x"};
        text += STRAYS[below(std::size(STRAYS))];
      }
    }
    if (odd && below(4) == 0) text += separator;
    text += odd && below(3) == 0 ? (below(2) == 0 ? "\r\n" : "\r") : lineEnd;
  }
  if (below(4) == 0) text.pop_back();
  if (below(20) == 0) text = asUtf16(text, below(2) == 0);
  return text;
}

// Plain lines taken whole give what the bytes one at a time give: the same
// table to the bit, or the same refusal on the same line, whatever pieces
// the text comes in.
TEST(DataText, PlainLinesGiveWhatBytesOneAtATimeGive) {
  const DataTextOptions optionSets[] = {{}, HEADER, NAMES, NO_NAMES};
  std::mt19937 random(27);
  int accepted = 0;
  constexpr int TRIALS = 6000;
  for (int trial = 0; trial < TRIALS; ++trial) {
    const DataTextOptions& options = optionSets[trial % 4];
    const std::string text = mixedText(random, options.names == NameColumn::None);
    const std::string plain = everything(text, options, true, nullptr);
    EXPECT_EQ(everything(text, options, false, nullptr), plain) << text;
    EXPECT_EQ(everything(text, options, false, &random, 300), plain) << text;
    accepted += plain.find(':') == std::string::npos;
  }
  EXPECT_GT(accepted, TRIALS / 4);
  EXPECT_LT(accepted, TRIALS * 3 / 4);
}

// Where a plain line ends, how the lines are counted, and what a name that
// is a number decides, after lines that were taken whole.
TEST(DataText, PlainLinesEndAndCountAsOtherLines) {
  const struct {
    const char* text;
    DataTextOptions options;
    const char* expected;
  } cases[] = {
      {"A,1\nB,2\rC,3\r\nD,x\n", {}, "4: field 2 is not a number: \"x\""},
      {"A,1\nB,2\r\rC,\"3\n", {}, "4: field 2 opens a quote that its line does not close"},
      {"A;1\nB;2,5\nC; -3,25 \n", {}, "A;B;C|1"},
      {"A 1\nB\t2\n  C   3  \n\t#C 3\n D 4", {}, "A;B;C;D|1"},
      {"A,1\nB,2\n#C,3\n  #D,4\nE,5\n", {}, "A;B;E|1"},
      {"1,5\n2,6\n3,7\n", NAMES, "1;2;3|1"},
      {",x\n1,5\n2,6\n3,7\n", {}, "1;2;3|1"},
      {"1,5\n2,6\nthree,7\n", {}, "1;2;three|1"},
      {"A,1\nB,2\nC,2,3\n", {}, "3: more than 2 fields, but the first case (line 1) has 2"},
      {"A,1\nB,2\nC,1e39\n", {}, "3: field 2 is beyond the range of a stored value: \"1e39\""},
      {"A,1\nB,2\n\xC2\x85,1\n",
       {},
       "3: field 1 (the name) holds the control character U+0085; a "
       "name holds no control characters"},
  };
  for (const auto& c : cases) EXPECT_EQ(summary(c.text, c.options), c.expected) << c.text;
  // A CR at the end of one piece and its LF at the start of the next end
  // one line.
  try {
    DataTextReader reader;
    reader.feed("A,1\nB,2\r");
    reader.feed("\nC,x\n");
    reader.finish();
    ADD_FAILURE() << "C,x taken";
  } catch (const DataTextError& error) {
    EXPECT_EQ(error.line(), 3);
  }
}

// Header names name the variables in messages.
TEST(DataText, VariableNamesFromTheHeader) {
  EXPECT_EQ(readDataText("town,rain,alt\nA,1,2\nB,3,4\n").variableNames,
            (std::vector<std::string>{"rain", "alt"}));
  EXPECT_EQ(readDataText("rain,alt\nA,1,2\nB,3,4\n").variableNames,
            (std::vector<std::string>{"rain", "alt"}));
  EXPECT_EQ(readDataText("Stadt,H\xC3\xB6he\nA,1\nB,3\n").variableNames,
            (std::vector<std::string>{"H\xC3\xB6he"}));
  EXPECT_EQ(readDataText("rain,alt\n5,1\n6,3\n", NO_NAMES).variableNames,
            (std::vector<std::string>{"rain", "alt"}));
  EXPECT_EQ(readDataText("A,1,2\nB,3,4\n").variableNames, (std::vector<std::string>{"", ""}));
}

}  // namespace
}  // namespace grovan
