#include "driver/data_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cluster/agglomeration.h"
#include "cluster/dissimilarity.h"
#include "cluster/standardise.h"
#include "driver/case_table.h"
#include "support/data_files.h"
#include "support/run_binary.h"

namespace grovan {
namespace {

using testing::writeDataFile;

std::string refusalOf(const std::string& path) {
  try {
    readDataFile(path);
  } catch (const DataFileError& error) {
    return error.what();
  }
  return "accepted";
}

// A workspace loaded from a data file and standardised, as the main
// program does it.
Workspace loadedWorkspace(const DataTable& table) {
  Workspace ws(static_cast<int>(table.caseCount), static_cast<int>(table.variableCount));
  loadDataTable(ws, table);
  standardiseVariables(ws);
  return ws;
}

void analyse(Workspace& ws, float method, float metric) {
  ws.methodCode = method;
  ws.metricCode = metric;
  computeDissimilarities(ws);
  agglomerate(ws);
}

TEST(DataFile, FilesThatCannotBeReadGiveTheSystemsReason) {
  const std::string folder = testing::makeTempFolder();
  EXPECT_EQ(refusalOf(folder + "/missing.csv"), folder + "/missing.csv: No such file or directory");
  EXPECT_EQ(refusalOf(folder), folder + ": Is a directory");
  EXPECT_EQ(refusalOf("/dev/null"), "/dev/null: no cases");
}

TEST(DataFile, TextRefusalsNameTheFileAndTheLine) {
  const std::string path = writeDataFile("# c\nA,1\nB,x\n");
  EXPECT_EQ(refusalOf(path), path + ":3: field 2 is not a number: \"x\"");
  const std::string single = writeDataFile("A,1\n");
  EXPECT_EQ(refusalOf(single), single + ": only one case; at least 2 are needed");
}

// A variable that cannot be standardised is refused, naming it, instead of
// ending the program with a division fault or "Overflow" later.
TEST(DataFile, VariablesThatCannotBeStandardisedAreRefused) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"town,rain,alt\nA,1,5\nB,2,5\nC,3,5\n",
       "variable 2 (alt) has the same value in every case: no spread to standardise by"},
      {"A,1,0.1\nB,2,0.1\nC,3,0.1\n",
       "variable 2 has the same value in every case: no spread to standardise by"},
      // The squares of the deviations overflow a stored value.
      {"A,1e20\nB,-1e20\n", "variable 1 cannot be standardised: its values are too large"},
      // So does the sum.
      {"rain\nA 3e38\nB 3e38\nC 1\n",
       "variable 1 (rain) cannot be standardised: its values are too large"},
      // The squares of the deviations round to 0: no spread to divide by.
      {"A,1e-30\nB,2e-30\n",
       "variable 1 cannot be standardised: its spread is too small to be stored"},
  };
  for (const Case& c : cases) {
    const std::string path = writeDataFile(c.text);
    EXPECT_EQ(refusalOf(path), path + ": " + c.message) << c.text;
  }
  // Values that are large but whose squares still fit are accepted.
  EXPECT_EQ(refusalOf(writeDataFile("A,1e18\nB,-1e18\n")), "accepted");
}

// The built-in data set written as a data file loads and standardises to
// exactly the values of the built-in path, in every spelling.
TEST(DataFile, TheBuiltInDataSetAsADataFileGivesTheSameWorkspace) {
  Workspace builtIn(CASE_TABLE_CASES, CASE_TABLE_VARIABLES);
  loadCaseTable(builtIn);
  standardiseVariables(builtIn);
  for (const auto& file : testing::builtInDataFiles()) {
    Workspace ws = loadedWorkspace(readDataFile(writeDataFile(file.text)));
    ASSERT_EQ(ws.CASE_COUNT, 10) << file.spelling;
    ASSERT_EQ(ws.VARIABLE_COUNT, 4) << file.spelling;
    for (long i = 1; i <= 10; ++i) EXPECT_EQ(ws.caseName(i), builtIn.caseName(i)) << file.spelling;
    for (long k = 1; k <= 40; ++k) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(ws.dataMatrix(k)),
                std::bit_cast<std::uint32_t>(builtIn.dataMatrix(k)))
          << file.spelling << " cell " << k;
    }
    for (long j = 1; j <= 4; ++j) {
      EXPECT_EQ(ws.columnMean(j), builtIn.columnMean(j)) << file.spelling;
      EXPECT_EQ(ws.columnSd(j), builtIn.columnSd(j)) << file.spelling;
    }
  }
}

// Files as R writes them (write.csv; write.table with its header one field
// short; write.table with tabs and no quotes), names longer than 8
// characters and with blanks.  The link levels agree with those of R's
// hclust on the standardised data (tests/golden/r/make_fixtures.R wrote
// the files and levels.txt once).
TEST(DataFile, FilesAsRWritesThemAgreeWithRsLevels) {
  const std::string folder = std::string(GROVAN_GOLDEN_DIR) + "/r/";
  const std::vector<std::string> names = {"North Carolina", "South Carolina", "New Hampshire",
                                          "West Virginia",  "Massachusetts",  "Connecticut",
                                          "Pennsylvania",   "Rhode Island",   "New Jersey",
                                          "Mississippi",    "Louisiana",      "Washington"};
  const DataTable csv = readDataFile(folder + "states.csv");
  for (const char* file : {"states.csv", "states.txt", "states.tsv"}) {
    const DataTable table = readDataFile(folder + file);
    EXPECT_EQ(table.names, names) << file;
    EXPECT_EQ(table.variableCount, 4) << file;
    EXPECT_EQ(table.values, csv.values) << file;
    // The report shows their first 8 characters.
    Workspace ws(static_cast<int>(table.caseCount), static_cast<int>(table.variableCount));
    loadDataTable(ws, table);
    EXPECT_EQ(ws.caseName(1), "North Ca") << file;
    EXPECT_EQ(ws.caseName(8), "Rhode Is") << file;
    EXPECT_EQ(table.variableNames,
              (std::vector<std::string>{"Murder", "Assault", "UrbanPop", "Rape"}))
        << file;
  }

  std::ifstream levels(folder + "levels.txt");
  std::string line;
  int compared = 0;
  while (std::getline(levels, line)) {
    std::istringstream fields(line);
    int method = 0, metric = 0;
    fields >> method >> metric;
    std::vector<double> expected;
    for (double level; fields >> level;) expected.push_back(level);
    Workspace ws = loadedWorkspace(csv);
    analyse(ws, static_cast<float>(method), static_cast<float>(metric));
    std::vector<double> got;
    for (long i = 2; i <= ws.CASE_COUNT; ++i) got.push_back(ws.mergeLevel(i));
    std::sort(got.begin(), got.end());
    ASSERT_EQ(got.size(), expected.size()) << line;
    for (std::size_t k = 0; k < got.size(); ++k)
      EXPECT_NEAR(got[k], expected[k], 2e-6 * expected[k])
          << "method " << method << ", metric " << metric << ", level " << k + 1;
    ++compared;
  }
  EXPECT_EQ(compared, 13);
}

struct Merge {
  long partner;
  double level;
};

void expectMerges(Workspace& ws, const std::vector<Merge>& merges, double tolerance = 1e-6) {
  ASSERT_EQ(static_cast<std::size_t>(ws.CASE_COUNT - 1), merges.size());
  for (long i = 2; i <= ws.CASE_COUNT; ++i) {
    const Merge& merge = merges[static_cast<std::size_t>(i - 2)];
    EXPECT_EQ(ws.mergePartner(i), merge.partner) << "case " << i;
    EXPECT_NEAR(ws.mergeLevel(i), merge.level, tolerance * std::max(1.0, merge.level))
        << "case " << i;
  }
}

// Small files worked out by hand.
TEST(DataFile, TwoCases) {
  // z = -+1/sqrt(2): the one link lies sqrt(2) apart with every metric.
  for (float metric : {1.0f, 2.0f, 3.0f}) {
    Workspace ws = loadedWorkspace(readDataFile(writeDataFile("LEFT\t0.5\nRIGHT\t2.5\n")));
    analyse(ws, 3, metric);
    EXPECT_EQ(ws.IER, 0);
    expectMerges(ws, {{1, std::sqrt(2.0)}});
  }
}

TEST(DataFile, ThreeEquidistantCases) {
  // Each variable is 1, 0, 0 in some order: the three distances are equal
  // to the bit, sqrt(6) with the Euclidean metric.  The last pair in scan
  // order, (2, 3), is merged first; it ties with (1, 3), which shares a
  // case, so IER is 1.
  Workspace ws = loadedWorkspace(readDataFile(writeDataFile("A 1 0 0\nB 0 1 0\nC 0 0 1\n")));
  ws.metricCode = 2;
  ws.methodCode = 1;
  computeDissimilarities(ws);
  EXPECT_EQ(ws.dissimilarity(1), ws.dissimilarity(2));
  EXPECT_EQ(ws.dissimilarity(2), ws.dissimilarity(3));
  agglomerate(ws);
  EXPECT_EQ(ws.IER, 1);
  expectMerges(ws, {{1, std::sqrt(6.0)}, {2, std::sqrt(6.0)}});
}

TEST(DataFile, FiveCasesOfOneVariable) {
  // Sorted, the values are 1, 2, 4, 8, 16 (cases 2, 4, 5, 3, 1): single
  // link joins neighbours, at the gaps 1, 2, 4 and 8 over the deviation.
  Workspace ws = loadedWorkspace(readDataFile(writeDataFile("E,16\nA,1\nD,8\nB,2\nC,4\n")));
  const double sd = std::sqrt(148.8 / 4);
  analyse(ws, 1, 2);
  EXPECT_EQ(ws.IER, 0);
  expectMerges(ws, {{1, 8 / sd}, {2, 4 / sd}, {2, 1 / sd}, {2, 2 / sd}});
}

// Each variable is a permutation of -1, -1, 0, 1, 1: its mean is 0 and its
// deviation 1, so the standardised values are the values themselves and
// every distance is a small whole number, with many ties.
TEST(DataFile, ATieHeavyFileCountsItsTiesAsWorkedOutByHand) {
  const std::string path = writeDataFile("# x y\nP1 -1 -1\nP2 -1 0\nP3 0 1\nP4 1 1\nP5 1 -1\n");
  struct Case {
    float method, metric;
    float ier;
    std::vector<Merge> merges;
  };
  const Case cases[] = {
      // City-block.  Step 1: (1,2) and (3,4) at 1, disjoint; (3,4) merged.
      // Step 2: (1,2) at 1.  Step 3: (1,3), (1,5), (3,5) all at 2; the last
      // two share case 5: IER 1.  Step 4: (1,3) at 2.
      {1, 1, 1, {{1, 1}, {1, 2}, {3, 1}, {3, 2}}},
      // Complete link: the same first two steps; then (1,5) and (3,5) at 3
      // share case 5: IER 1; (1,3) last at 4.
      {2, 1, 1, {{1, 1}, {1, 4}, {3, 1}, {3, 3}}},
      // Maximum metric, single link.  Step 1: (1,2), (2,3), (3,4) at 1; the
      // last two share case 3.  Step 2: (1,2) and (2,3) at 1 share case 2.
      // Step 3: (1,2) at 1 alone; step 4: (1,5) at 2.  IER 2.
      {1, 3, 2, {{1, 1}, {2, 1}, {3, 1}, {1, 2}}},
  };
  for (const Case& c : cases) {
    Workspace ws = loadedWorkspace(readDataFile(path));
    const float values[] = {-1, -1, 0, 1, 1, -1, 0, 1, 1, -1};
    for (long k = 1; k <= 10; ++k) EXPECT_EQ(ws.dataMatrix(k), values[k - 1]) << k;
    analyse(ws, c.method, c.metric);
    EXPECT_EQ(ws.IER, c.ier) << "method " << c.method << ", metric " << c.metric;
    expectMerges(ws, c.merges, 0);
  }
}

}  // namespace
}  // namespace grovan
