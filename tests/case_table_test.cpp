/*
 * Feeds comma-separated lines to loadCaseTable and compares the resulting Workspace with constants
 * or with a workspace from the test support. The built-in lines are first checked as raw text,
 * then as loaded names and floats, then after standardising. Small 2 by 2 tables cover how items
 * are split, and the death tests cover tables whose item count or numbers do not fit. Case names
 * and cells are numbered from 1, and the cells run through all cases of one variable before the
 * next.
 */
#include "driver/case_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "cluster/standardise.h"
#include "support/case_values.h"

namespace grovan {
namespace {

// The items of a table line, split at the commas, blanks kept.
std::vector<std::string> itemsOf(std::string_view line) {
  // Starting with one empty item keeps back() valid for the first character. An empty line gives
  // one empty item, and a comma at the end gives an empty last item.
  std::vector<std::string> items(1);
  for (char c : line) {
    if (c == ',') {
      items.emplace_back();
    } else {
      items.back() += c;
    }
  }
  return items;
}

TEST(CaseTable, FiveLinesOfTwoCasesEachItemAfterOneBlank) {
  ASSERT_EQ(BUILT_IN_CASE_LINES.size(), 5u);
  std::vector<std::string> all;
  for (std::string_view line : BUILT_IN_CASE_LINES) {
    const std::vector<std::string> items = itemsOf(line);
    // Ten items are two cases of a name and four values, so five lines hold the ten cases.
    EXPECT_EQ(items.size(), 10u) << line;
    for (const std::string& item : items) {
      // An ASSERT, because the checks below read item[1] and need the blank and at least one
      // character after it.
      ASSERT_GE(item.size(), 2u) << line;
      EXPECT_EQ(item[0], ' ') << line;
      EXPECT_NE(item[1], ' ') << line;
      EXPECT_NE(item.back(), ' ') << line;
      all.push_back(item.substr(1));
    }
  }
  // The values are written with their two decimals.
  for (const char* written : {"28.40", "12.50", "50.00", "66.78", "7.74"}) {
    // Whole items are compared as text, so "28.4" would not count as "28.40".
    EXPECT_NE(std::find(all.begin(), all.end(), written), all.end()) << written;
  }
}

TEST(CaseTable, LoadsTheNamesAndValuesVariableByVariable) {
  Workspace ws(CASE_TABLE_CASES, CASE_TABLE_VARIABLES);
  loadCaseTable(ws);
  EXPECT_EQ(ws.caseName(1), "ROMANS");
  EXPECT_EQ(ws.caseName(10), "HEBRW");
  // Cell k is (variable - 1) * 10 + case: cells 1, 11, 21 and 31 are the four values of case 1,
  // and cells 10 and 40 are the first and last values of case 10. The f suffix matters, since the
  // double 66.78 differs from its float.
  EXPECT_EQ(ws.dataMatrix(1), 66.78f);
  EXPECT_EQ(ws.dataMatrix(11), 24.39f);
  EXPECT_EQ(ws.dataMatrix(21), 5.88f);
  EXPECT_EQ(ws.dataMatrix(31), 2.94f);
  EXPECT_EQ(ws.dataMatrix(10), 50.0f);
  EXPECT_EQ(ws.dataMatrix(40), 7.74f);
  // Every value is the float of its decimal text.
  Workspace expected(10, 4);
  fillCaseValues(expected);
  for (long i = 1; i <= 10; ++i) EXPECT_EQ(ws.caseName(i), expected.caseName(i)) << "case " << i;
  for (long k = 1; k <= 40; ++k)
    EXPECT_EQ(ws.dataMatrix(k), expected.dataMatrix(k)) << "cell " << k;
}

TEST(CaseTable, LoadedAndStandardisedEqualsTheTestData) {
  Workspace ws(10, 4);
  loadCaseTable(ws);
  standardiseVariables(ws);
  Workspace expected = standardisedCaseWorkspace();
  for (long k = 1; k <= 40; ++k)
    EXPECT_EQ(ws.dataMatrix(k), expected.dataMatrix(k)) << "cell " << k;
}

TEST(CaseTable, ItemsEndAtACommaOrTheEndOfTheLine) {
  struct Case {
    const char* what;
    std::vector<std::string_view> lines;
    std::vector<std::string> names;
    // For cases A (1, 2) and B (3, 4) this order is 1, 3, 2, 4.
    std::vector<Real32> values;  // variable by variable
  };
  const Case cases[] = {
      {"one case a line", {" A, 1, 2", " B, 3, 4"}, {"A", "B"}, {1, 3, 2, 4}},
      {"both on one line", {" A, 1, 2, B, 3, 4"}, {"A", "B"}, {1, 3, 2, 4}},
      {"blanks before the separators",
       {" A ,  1.5 , 2 ", "\tB,3\t,4\t"},
       {"A", "B"},
       {1.5f, 3, 2, 4}},
      {"a name of two words, a line end inside a case",
       {" NEW YORK, 1", " 2, B, -3, .25"},
       {"NEW YORK", "B"},
       {1, -3, 2, 0.25f}},
  };
  for (const Case& c : cases) {
    // Two cases of two variables take exactly 2 * (1 + 2) = 6 items, however they are spread over
    // the lines.
    Workspace ws(2, 2);
    loadCaseTable(ws, c.lines);
    for (long i = 1; i <= 2; ++i) EXPECT_EQ(ws.caseName(i), c.names[i - 1]) << c.what;
    for (long k = 1; k <= 4; ++k)
      EXPECT_EQ(ws.dataMatrix(k), c.values[k - 1]) << c.what << ", cell " << k;
  }
}

TEST(CaseTableDeathTest, ATableThatDoesNotFitTheWorkspaceIsADefect) {
  // The 2 by 2 workspace takes 6 items: the first three tables have 5, 7 and 8, and the last two
  // have 6 with one that is not wholly a number.
  const std::vector<std::vector<std::string_view>> tables = {
      {" A, 1, 2", " B, 3"},              // too few items
      {" A, 1, 2", " B, 3, 4, C"},        // one item too many
      {" A, 1, 2", " B, 3, 4", " C, 5"},  // a line too many
      {" A, 1, 2", " B, three, 4"},       // not a number
      {" A, 1, 2", " B, 3x, 4"},          // a number followed by more
  };
  for (const auto& lines : tables) {
    Workspace ws(2, 2);
    // The first line is the same in all the tables, so the second one identifies the failing row.
    EXPECT_DEATH(loadCaseTable(ws, lines), "grovan: defect: case table: ") << lines[1];
  }
}

TEST(CaseTableDeathTest, TheBuiltInTableFitsOnlyItsOwnShape) {
  // Nine cases take 9 * 5 = 45 items, and the table has 50.
  Workspace fewer(9, 4);
  EXPECT_DEATH(loadCaseTable(fewer),
               "grovan: defect: case table: more items than the workspace holds");
  // Five variables would take 60 items, and the sixth item is already a name where a fifth value
  // is due. The pattern leaves open which of the two is reported.
  Workspace more(10, 5);
  EXPECT_DEATH(loadCaseTable(more), "grovan: defect: case table: ");
}

}  // namespace
}  // namespace grovan
