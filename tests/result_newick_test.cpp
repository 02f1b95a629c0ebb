/*
 * Checks the exact text of the tree record, down to its closing semicolon and line end. Hand-made
 * merge steps pair two cluster numbers with a level, and a branch is as long as the level where it
 * joins minus the level where it was formed. So the cluster made at 0.5 and joined at 2.25 gets
 * 1.75.
 */
#include "report/result_newick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/result_fixtures.h"

namespace grovan {
namespace {

using testing::FIVE_NAMES;
using testing::handMadeResult;

TEST(NewickRecord, TheFiveCaseTreeInThePrintedOrderWithItsBranchLengths) {
  const AnalysisResult result =
      handMadeResult(5, {{4, 1, 0.5f}, {5, 2, 1.5f}, {3, 1, 2.25f}, {2, 1, 3.0f}}, {0, 3, 2, 1, 4});
  EXPECT_EQ(newickRecord(result, FIVE_NAMES),
            "(((AMBER:0.5,DAHLIA:0.5):1.75,CEDAR:2.25):0.75,(BIRCH:1.5,ELM:1.5):1.5);\n");
}

// The order fits a numbering in which joined clusters follow the cases: the first pair is 6, the
// second 7. Case 3 then precedes 6, and 7 precedes 8.
TEST(NewickRecord, WithoutPrintedRowsEachClustersSmallerNumberComesFirst) {
  const AnalysisResult result =
      handMadeResult(5, {{4, 1, 0.5f}, {5, 2, 1.5f}, {3, 1, 2.25f}, {2, 1, 3.0f}}, {}, 1, 2, 1);
  EXPECT_EQ(newickRecord(result, FIVE_NAMES),
            "((BIRCH:1.5,ELM:1.5):1.5,(CEDAR:2.25,(AMBER:0.5,DAHLIA:0.5):1.75):0.75);\n");
}

TEST(NewickRecord, NamesAreQuotedWhereNewickNeedsIt) {
  struct Case {
    std::string name, written;
  };
  const std::vector<Case> cases = {
      {"Station_1", "Station_1"},
      {"Gen\xC3\xA8ve", "Gen\xC3\xA8ve"},
      {"North Carolina", "'North Carolina'"},
      {"tab\there", "'tab\there'"},
      {"O'Brien", "'O''Brien'"},
      {"a,b", "'a,b'"},
      {"f(x)", "'f(x)'"},
      {"[note]", "'[note]'"},
      {"k:v", "'k:v'"},
      {"s;t", "'s;t'"},
      {"", "''"},
  };
  for (const Case& c : cases) {
    const AnalysisResult result = handMadeResult(2, {{2, 1, 1}}, {0, 1});
    EXPECT_EQ(newickRecord(result, std::vector<std::string>{c.name, "B"}),
              "(" + c.written + ":1,B:1);\n")
        << c.name;
  }
}

// The first pair forms at 0.5 but joins C at 0.25, so its branch is 0.25 - 0.5 = -0.25, kept with
// its sign.
TEST(NewickRecord, ALevelThatGoesDownGivesANegativeLength) {
  const AnalysisResult result = handMadeResult(3, {{2, 1, 0.5f}, {3, 1, 0.25f}}, {}, 6, 2, 1000);
  EXPECT_EQ(newickRecord(result, std::vector<std::string>{"A", "B", "C"}),
            "(C:0.25,(A:0.5,B:0.5):-0.25);\n");
}

TEST(NewickRecord, AChainAsDeepAsTheLargestDataSet) {
  const int n = 32767;
  std::vector<MergeStep> steps;
  // Case i joins at level n - i + 1, so c1 comes last, at 32766, and the brackets nest 32766 deep.
  for (int i = n; i >= 2; --i) steps.push_back({i, i - 1, static_cast<Real32>(n - i + 1)});
  std::vector<std::string> names;
  for (int i = 1; i <= n; ++i) names.push_back("c" + std::to_string(i));
  const std::string tree = newickRecord(handMadeResult(n, steps, {}), names);
  EXPECT_EQ(std::count(tree.begin(), tree.end(), '('), n - 1);
  EXPECT_EQ(std::count(tree.begin(), tree.end(), ')'), n - 1);
  EXPECT_EQ(tree.substr(0, 20), "(c1:32766,(c2:32765,");
  EXPECT_NE(tree.find("(c32766:1,c32767:1):1)"), std::string::npos);
  EXPECT_EQ(tree.substr(tree.size() - 6), "):1);\n");
}

}  // namespace
}  // namespace grovan
