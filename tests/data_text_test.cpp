#include "text/data_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "text/item_input.h"

namespace grovan {
namespace {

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

// The same three cases in every spelling the format allows.
TEST(DataText, EverySpellingGivesTheSameTable) {
  const std::string expected = describe(readDataText("A,1,2\nB,3,4.5\nC,-6,7E2\n"));
  const char* const spellings[] = {
      "A, 1, 2\nB, 3, 4.5\nC, -6, 7E2\n",
      "A,1,2\nB,3,4.5\nC,-6,7E2",          // no LF at the end
      "A,1,2\r\nB,3,4.5\r\nC,-6,7E2\r\n",  // CR LF
      "A,1,2\r\nB,3,4.5\r\nC,-6,7E2\r",    // CR at the very end
      "\xEF\xBB\xBF"
      "A,1,2\nB,3,4.5\nC,-6,7E2\n",
      "A\t1\t2\nB\t3\t4.5\nC\t-6\t7E2\n",
      "A \t 1\t2 \nB\t 3\t4.5\nC\t-6\t  7E2\n",
      "A 1 2\nB 3 4.5\nC -6 7E2\n",
      "  A   1    2  \n\tB 3 4.5\nC -6 7E2\n",  // runs of blanks; a tab on line 2 is a blank
      "\"A\",\"1\",2\n\"B\",3,\"4.5\"\n\"C\" , -6 ,7E2\n",
      "\"A\" 1 2\n\"B\" 3 4.5\n\"C\" -6 7E2\n",
      "# a comment\n\n   \nA,1,2\n  # another\nB,3,4.5\n\t\nC,-6,7E2\n#",
      "name,x,y\nA,1,2\nB,3,4.5\nC,-6,7E2\n",  // a header of as many fields
      ",x,y\nA,1,2\nB,3,4.5\nC,-6,7E2\n",      // its first field empty
      "\"\",\"x\",\"y\"\nA,1,2\nB,3,4.5\nC,-6,7E2\n",
      "x,y\nA,1,2\nB,3,4.5\nC,-6,7E2\n",  // one fewer: no field above the names
      "x y\nA 1 2\nB 3 4.5\nC -6 7E2\n",
      "\tx\ty\nA\t1\t2\nB\t3\t4.5\nC\t-6\t7E2\n",  // a tab first: an empty field above the names
      "A,1,2\nB,3,4.5\nC,-6,700\n",
      "A,1,2\nB,3,4.50\nC,-6.0,7E+2\n",
  };
  for (const char* spelling : spellings)
    EXPECT_EQ(describe(readDataText(spelling)), expected) << spelling;
}

// "names;...|variables" of an accepted text, "LINE: message" of a refused one.
std::string summary(std::string_view text) {
  try {
    const DataTable table = readDataText(text);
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
};

void expectSummaries(const std::vector<TextCase>& cases) {
  for (const TextCase& c : cases) EXPECT_EQ(summary(c.text), c.expected) << c.text;
}

// The first line that is not skipped decides the separator for all lines:
// a comma outside quotes, else a tab, else runs of blanks.
TEST(DataText, TheFirstLineDecidesTheSeparator) {
  expectSummaries({
      {"North Carolina, 13.2, 236\nSouth Dakota, 3.8, 86\n", "North Ca;South Da|2"},
      {"New York\t1\nNew Jersey\t2\n", "New York;New Jers|1"},
      {"\"New York\" 1 2\nNJ 3 4\n", "New York;NJ|2"},
      // A comma inside quotes does not count.
      {"\"A, B\"\t1\n\"C\"\t2\n", "A, B;C|1"},
      {"\"A, B\" 1\nC 2\n", "A, B;C|1"},
      // With commas a tab is a blank: inside a name it is refused.
      {"A\t1, 2\nB\t3, 4\n",
       "1: field 1 (the name) holds byte 0x09: a name holds only characters from space to ~"},
      // The decision holds for every line.
      {"A 1\nB,2\n", "2: a name but no values"},
      {"A,1\nB 2\n", "2: a name but no values"},
      {"A\t1\nB 2\n", "2: a name but no values"},
  });
}

TEST(DataText, Quotes) {
  expectSummaries({
      {"\"A \"\" B\",1\nC,2\n", "A \" B;C|1"},
      {"\"A\"\"\",1\n\"\"\"\",2\n", "A\";\"|1"},
      {"\"A\"  ,1\n  \"C\",2\n", "A;C|1"},
      {"\"  A  \" 1\nC 2\n", "A;C|1"},  // blanks at the ends of a name go, quoted or not
      {"A,\"1\"\nC,\" 2 \"\n", "A;C|1"},
      {"\"\",1\nC,2\n", "1: field 1 (the name) is empty"},
      {"\"A\"x,1\nC,2\n", "1: field 1 has text after its closing quote"},
      {"A,1\nC,\"2\"3\n", "2: field 2 has text after its closing quote"},
      {"A\"B,1\nC,2\n", "1: field 1 holds a quote but does not begin with one"},
      {"A,1\n\"C,2\n", "2: field 1 opens a quote that its line does not close"},
      {"A 1\nC \"2\n", "2: field 2 opens a quote that its line does not close"},
  });
}

// The first line is a header when its second field is not a number.
TEST(DataText, Header) {
  expectSummaries({
      {"a,b\n1,2\n3,4\n", "1;3|1"},
      {"a\nA 1\nB 2\n", "A;B|1"},  // no second field: one field above the values
      {"a 1\nb 2\n", "a;b|1"},
      {"x,NA\nA,1\nB,2\n", "A;B|1"},
      {"# towns\n\nname rain\nA 1\nB 2\n", "A;B|1"},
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
  });
}

TEST(DataText, Names) {
  expectSummaries({
      {"ABCDEFGHIJKLMNOP,1\nABCDEFGH,2\nABCDEFG,3\n", "ABCDEFGH;ABCDEFGH;ABCDEFG|1"},
      {"  padded  ,1\nAB          CD,2\n", "padded;AB|1"},
      {"twin,1\ntwin,2\n", "twin;twin|1"},
      {"~!$%&'()*+-./:;<=>?@[\\]^_`{|},1\nB,2\n", "~!$%&'();B|1"},
      {"A\x7F,1\nB,2\n",
       "1: field 1 (the name) holds byte 0x7F: a name holds only characters from space to ~"},
      {"A,1\nZ\xC3\xBCrich,2\n",
       "2: field 1 (the name) holds byte 0xC3: a name holds only characters from space to ~"},
      {"A,1\n,2\n", "2: field 1 (the name) is empty"},
      {"A,1\nB\rC,2\n",
       "2: field 1 (the name) holds byte 0x0D: a name holds only characters from space to ~"},
  });
  // Only the first 8 characters are kept, however long the name.
  const DataTable table = readDataText(std::string(100000, 'N') + ",1\nB,2\n");
  EXPECT_EQ(table.names[0], "NNNNNNNN");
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
      {"A,1\nB,2\x01\n", "2: field 2 is not a number"},
      {"A,1\nB," + std::string(5000, '1') + "\n",
       "2: field 2 is not a number: \"111111111111111111111111...\""},
  });
}

TEST(DataText, LinesAndCases) {
  expectSummaries({
      {"", "0: no cases"},
      {"\n\n  \t \n# only comments\n", "0: no cases"},
      {"A,1\n", "0: only one case; at least 2 are needed"},
      {"A\nB\n", "2: a name but no values"},
      {"A,1\nB\n", "2: a name but no values"},
      {"A 1 2\nB 3\n", "2: 2 fields, but the first case (line 1) has 3"},
      {"# c\n\nA,1\nB,x\n", "4: field 2 is not a number: \"x\""},
      {"A,1\r\nB,x\r\n", "2: field 2 is not a number: \"x\""},
      {std::string("#\0\nA,1\nB,2\n", 11), "1: a NUL byte: this is not a text file"},
      {std::string("A,1\nB,2\n\0", 9), "3: a NUL byte: this is not a text file"},
      {"\xEF\xBB,1\nB,2\n",
       "1: field 1 (the name) holds byte 0xEF: a name holds only characters from space to ~"},
      {"A,1\n\xEF\xBB\xBF"
       "B,2\n",
       "2: field 1 (the name) holds byte 0xEF: a name holds only characters from space to ~"},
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
// a CR LF, a byte-order mark or a quote may be cut anywhere.
TEST(DataText, PiecesOfAnySizeGiveWhatTheWholeGives) {
  const std::vector<std::string> texts = {
      "\xEF\xBB\xBF"
      "a,b\r\nA,1\r\n\"B \"\" C\",2\r\n",
      "x y\n  A 1 2\n\tB 3 4\r",
      "A\t1\r\nB\t2\r\r\n",
      "A,1\nB,\"2\n",
      "A 1\nB 2\n C 3 4\n",
      "\xEF\xBB"
      "A,1\n",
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

// ---------------------------------------------------------------- fast paths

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

TEST(DataText, FieldNumbersAreTheAnswerConversionToTheBit) {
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

// A random text of a few lines made of the bytes the format cares about:
// most lines are cases of a few fields, some bytes go astray.
std::string randomText(std::mt19937& random) {
  auto below = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  static const char* const SEPARATORS[] = {",", ", ", "\t", " ", "  ", " \t"};
  static const char* const FIELDS[] = {
      "A",    "case 1",    "\"q, r\"", "\"a \"\" b\"", "1",   "-2.5",  "3e2",  "0.001",
      "  7 ", "\"4\"",     "x",        "NA",           "",    "1.2.3", "&H1F", "1 2",
      "\"\"", "Z\xC3\xBC", "1\t2",     "\"3\"x",       "a\"b"};
  static const char* const STRAYS[] = {"\r",   "\r\n", "\"",           ",",  "\t",  " ", "#",
                                       "\x01", "\x7F", "\xEF\xBB\xBF", "\n", "\n\n"};
  std::string text;
  if (below(5) == 0) text += "\xEF\xBB\xBF";
  if (below(3) == 0) text += "name,x,y\n";
  const int lines = 2 + below(6);
  const int values = 1 + below(3);
  for (int line = 0; line < lines; ++line) {
    if (below(8) == 0) text += below(2) == 0 ? "# a comment, \"with\" quotes\n" : "  \n";
    const char* separator = SEPARATORS[below(3) == 0 ? below(6) : 0];
    for (int field = 0; field <= values; ++field) {
      if (field > 0) text += separator;
      if (field == 0)
        text += "C" + std::to_string(line);
      else if (below(4) == 0)
        text += FIELDS[below(std::size(FIELDS))];
      else
        text += std::to_string(below(2000) - 1000) + "." + std::to_string(below(100));
      if (below(30) == 0) text += STRAYS[below(std::size(STRAYS))];
    }
    if (below(40) == 0) text += std::string(FIELD_KEEP + below(3), '9');
    text += below(6) == 0 ? "\r\n" : "\n";
  }
  if (below(20) == 0) text += std::string(1, '\0');
  if (below(4) == 0) text.pop_back();
  return text;
}

// The table, its variable names and every value's bits, or the refusal.
std::string everything(std::string_view text, bool byteAtATime, std::mt19937* pieces) {
  try {
    DataTextReader reader(byteAtATime);
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t size =
          pieces ? std::uniform_int_distribution<std::size_t>(1, 9)(*pieces) : text.size();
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

// The stretches inside a line give what the bytes one at a time give.
TEST(DataText, StretchesGiveWhatBytesOneAtATimeGive) {
  std::mt19937 random(18);
  int accepted = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const std::string text = randomText(random);
    const std::string plain = everything(text, true, nullptr);
    EXPECT_EQ(everything(text, false, nullptr), plain) << text;
    EXPECT_EQ(everything(text, false, &random), plain) << text;
    accepted += plain.find(':') == std::string::npos;
  }
  // Both outcomes are well represented.
  EXPECT_GT(accepted, 1000);
  EXPECT_LT(accepted, 19000);
}

// Header names name the variables in messages.
TEST(DataText, VariableNamesFromTheHeader) {
  EXPECT_EQ(readDataText("town,rain,alt\nA,1,2\nB,3,4\n").variableNames,
            (std::vector<std::string>{"rain", "alt"}));
  EXPECT_EQ(readDataText("rain,alt\nA,1,2\nB,3,4\n").variableNames,
            (std::vector<std::string>{"rain", "alt"}));
  EXPECT_EQ(readDataText("A,1,2\nB,3,4\n").variableNames, (std::vector<std::string>{"", ""}));
}

}  // namespace
}  // namespace grovan
