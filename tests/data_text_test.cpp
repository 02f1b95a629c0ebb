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
