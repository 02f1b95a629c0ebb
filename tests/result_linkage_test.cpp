/*
 * Checks the linkage built from an agglomeration's merge steps and the leaf order derived from it.
 * Data flows from a workspace through computeDissimilarities and agglomerate to mergeStepsOf and
 * linkageOf, and from there through clusterParts to treeLeafOrder. The results are held against
 * the workspace's own pointer table, the printed report and its row order. Workspaces and merge
 * steps count cases from 1, while linkage rows and leaf orders count from 0, so many lines here
 * shift by one.
 */
#include "report/result_linkage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cluster/agglomeration.h"
#include "cluster/dissimilarity.h"
#include "cluster/standardise.h"
#include "report/report.h"
#include "support/case_values.h"
#include "support/report_fixtures.h"

namespace grovan {
namespace {

using testing::PrinterCapture;

Workspace builtInAnalysis(Real32 method, Real32 metric) {
  Workspace ws = standardisedCaseWorkspace();
  // Both calls below get only the workspace, so the codes must be in it first. The data is already
  // standardised and is not standardised again.
  ws.methodCode = method;
  ws.metricCode = metric;
  computeDissimilarities(ws);
  agglomerate(ws);
  return ws;
}

// n cases of `variables` values each drawn from 0..spread-1 (few distinct
// values: many ties) or from a normal distribution (spread 0), agglomerated.
Workspace randomAnalysis(int n, int spread, Real32 method, unsigned seed) {
  Workspace ws(n, 2);
  std::mt19937 random(seed);
  std::normal_distribution<float> normal(0, 1);
  // With spread 0 the upper bound would be -1, which the distribution does not allow; max keeps
  // the range valid even though it is then not drawn from.
  std::uniform_int_distribution<int> few(0, std::max(spread - 1, 1));
  for (long k = 1; k <= 2L * n; ++k)
    ws.dataMatrix(k) = spread > 0 ? static_cast<Real32>(few(random)) : normal(random);
  // The variables must spread for the standardisation: one case apart.
  ws.dataMatrix(1) = -5;
  // The values lie variable by variable, so entries 1 and n + 1 are both case 1: with 17 cases,
  // entries 1 and 18.
  ws.dataMatrix(n + 1) = 7;
  for (long i = 1; i <= n; ++i) ws.caseName(i) = "K" + std::to_string(i);
  standardiseVariables(ws);
  ws.methodCode = method;
  ws.metricCode = 2;
  ws.ALPHA = 0.65f;
  computeDissimilarities(ws);
  agglomerate(ws);
  return ws;
}

TEST(Linkage, BuiltInSingleLinkInStepOrderWithScipysNumbers) {
  Workspace ws = builtInAnalysis(1, 2);
  const std::vector<LinkageRow> rows = linkageOf(mergeStepsOf(ws), ws.CASE_COUNT);
  // The steps (1,2), (1,4), (9,10), (1,3), (1,9), (1,8), (1,5), (1,7), (1,6);
  // the cluster of step k is 10 + k.
  const std::vector<std::vector<int>> expected = {
      {0, 1, 2},  {3, 10, 3}, {8, 9, 2},  {2, 11, 4},  {12, 13, 6},
      {7, 14, 7}, {4, 15, 8}, {6, 16, 9}, {5, 17, 10},
  };
  // The larger case of each step, which is where the pointer table keeps that step's level. Step
  // (1,4) joins case 3, counted from 0, to cluster 10, so its row is {3, 10, 3}. Levels are
  // compared by their bits because they must be carried over without any rounding.
  const std::vector<int> absorbed = {2, 4, 10, 3, 9, 8, 5, 7, 6};
  ASSERT_EQ(rows.size(), expected.size());
  for (std::size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k].a, expected[k][0]) << k;
    EXPECT_EQ(rows[k].b, expected[k][1]) << k;
    EXPECT_EQ(rows[k].size, expected[k][2]) << k;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(rows[k].level),
              std::bit_cast<std::uint32_t>(ws.mergeLevel(absorbed[k])))
        << k;
  }
}

TEST(Linkage, StepsThatDoNotMergeTwoClustersAreADefect) {
  struct Case {
    const char* what;
    std::vector<MergeStep> steps;
  };
  // Three cases need exactly two steps. Each entry breaks one rule: the number of steps, a partner
  // from 1 to below the case, a case no larger than N, or no use of a case once it has been
  // absorbed.
  const std::vector<Case> cases = {
      {"too few steps", {{2, 1, 1}}},
      {"too many steps", {{2, 1, 1}, {3, 1, 2}, {3, 2, 3}}},
      {"partner not smaller", {{2, 1, 1}, {3, 3, 2}}},
      {"partner 0", {{2, 1, 1}, {3, 0, 2}}},
      {"case beyond N", {{2, 1, 1}, {4, 1, 2}}},
      {"case absorbed twice", {{2, 1, 1}, {2, 1, 2}}},
      {"partner absorbed before", {{2, 1, 1}, {3, 2, 2}}},
  };
  for (const Case& c : cases)
    EXPECT_DEATH(linkageOf(c.steps, 3), "grovan: defect: result linkage: merge step") << c.what;
  // Case 2 may take in case 3 and be absorbed itself later; only the reverse order is a defect.
  EXPECT_NO_THROW(linkageOf(std::vector<MergeStep>{{3, 2, 1}, {2, 1, 2}}, 3));
}

// The pointer table rebuilt from the linkage: a cluster stands for its
// smallest case, and of the two merged the larger is the one absorbed.
// Put into a fresh workspace, it prints the report that the agglomeration's
// own table prints, byte for byte, the dendrogram included.
void expectPointerTableRebuilt(Workspace& ws, const std::string& what) {
  const int n = ws.CASE_COUNT;
  const std::vector<LinkageRow> rows = linkageOf(mergeStepsOf(ws), n);
  // One entry for each of the n cases and n - 1 clusters. With steps (3,2) and (2,1), the first
  // row gives low 2 and high 3 and sets the new cluster's entry to 2; the second then gives low 1
  // and high 2, so case 2 points to 1.
  std::vector<std::int32_t> smallest(static_cast<std::size_t>(2 * n - 1));
  for (int c = 0; c < n; ++c) smallest[static_cast<std::size_t>(c)] = c + 1;
  Workspace rebuilt(n, 1);
  rebuilt.methodCode = ws.methodCode;
  rebuilt.metricCode = ws.metricCode;
  rebuilt.ALPHA = ws.ALPHA;
  rebuilt.IER = ws.IER;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::int32_t low = std::min(smallest[static_cast<std::size_t>(rows[k].a)],
                                      smallest[static_cast<std::size_t>(rows[k].b)]);
    const std::int32_t high = std::max(smallest[static_cast<std::size_t>(rows[k].a)],
                                       smallest[static_cast<std::size_t>(rows[k].b)]);
    smallest[static_cast<std::size_t>(n) + k] = low;
    rebuilt.mergePartner(high) = static_cast<Real32>(low);
    rebuilt.mergeLevel(high) = rows[k].level;
  }
  // Case 1 is the smallest of any cluster and so is never absorbed; its entries stay as the fresh
  // workspace has them and must match as well.
  for (long i = 1; i <= n; ++i) {
    rebuilt.caseName(i) = ws.caseName(i);
    ASSERT_EQ(rebuilt.mergePartner(i), ws.mergePartner(i)) << what << ", case " << i;
    ASSERT_EQ(std::bit_cast<std::uint32_t>(rebuilt.mergeLevel(i)),
              std::bit_cast<std::uint32_t>(ws.mergeLevel(i)))
        << what << ", case " << i;
  }
  PrinterCapture original, fromLinkage;
  // One state serves both prints, so anything left from the first that changed the second would
  // show as a difference.
  DendrogramState dendrogram(ws.CASE_COUNT);
  printReportBody(ws, dendrogram, original.out);
  printReportBody(rebuilt, dendrogram, fromLinkage.out);
  EXPECT_EQ(original.bytes(), fromLinkage.bytes()) << what;
}

TEST(Linkage, RebuildsThePrintedPointerTableOnRandomAndTieHeavyData) {
  for (const Real32 method : {1.0f, 2.0f, 3.0f, 5.0f, 6.0f, 7.0f, 8.0f}) {
    // Spread 2 allows only the values 0 and 1, so with two variables all cases but the first fall
    // on four points, and 300 cases give a great many ties.
    for (const int spread : {0, 3, 2}) {
      for (const int n : {2, 3, 17, 300}) {
        Workspace ws = randomAnalysis(n, spread, method, static_cast<unsigned>(n + spread));
        expectPointerTableRebuilt(ws, "method " + std::to_string(method) + ", spread " +
                                          std::to_string(spread) + ", " + std::to_string(n) +
                                          " cases, IER " + std::to_string(ws.IER));
      }
    }
  }
}

// Every cluster's cases stand on adjacent rows of `rows`.
bool clustersStandTogether(const std::vector<LinkageRow>& merges, int n,
                           const std::vector<std::int32_t>& rows) {
  // Finds the first and last row of every cluster from those of its two parts, which earlier
  // merges have already filled in. A cluster stands together exactly when that span equals its
  // size: {1, 4} in the rows 1, 2, 3, 4 spans 4 rows but has 2 cases. `rows` must hold each of the
  // n cases once.
  std::vector<std::int32_t> first(static_cast<std::size_t>(2 * n - 1)), last(first.size());
  for (std::size_t p = 0; p < rows.size(); ++p) {
    first[static_cast<std::size_t>(rows[p])] = static_cast<std::int32_t>(p);
    last[static_cast<std::size_t>(rows[p])] = static_cast<std::int32_t>(p);
  }
  for (std::size_t k = 0; k < merges.size(); ++k) {
    const auto a = static_cast<std::size_t>(merges[k].a), b = static_cast<std::size_t>(merges[k].b);
    first[n + k] = std::min(first[a], first[b]);
    last[n + k] = std::max(last[a], last[b]);
    if (last[n + k] - first[n + k] + 1 != merges[k].size) return false;
  }
  return true;
}

std::vector<std::int32_t> printedRows(Workspace& ws) {
  PrinterCapture capture;
  DendrogramState dendrogram(ws.CASE_COUNT);
  // Printing is what fills rowOrder, so it must come before the loop below; the captured text
  // itself is not used.
  printReportBody(ws, dendrogram, capture.out);
  std::vector<std::int32_t> rows;
  for (long p = 1; p <= ws.CASE_COUNT; ++p)
    rows.push_back(static_cast<std::int32_t>(ws.rowOrder(p)) - 1);
  return rows;
}

TEST(TreeLeafOrder, IsThePrintedOrderWhereItKeepsEveryClusterTogether) {
  long together = 0, apart = 0;
  for (const Real32 method : {1.0f, 2.0f, 3.0f, 7.0f}) {
    for (const int spread : {0, 4, 3}) {
      for (const int n : {5, 40, 400}) {
        Workspace ws = randomAnalysis(n, spread, method, 7u * static_cast<unsigned>(n));
        if (ws.IER != 0) continue;
        const std::vector<LinkageRow> merges = linkageOf(mergeStepsOf(ws), n);
        const std::vector<std::int32_t> rows = printedRows(ws);
        const auto order = treeLeafOrder(clusterParts(merges, n, rows), n);
        EXPECT_TRUE(clustersStandTogether(merges, n, order)) << n;
        // The leaf order must always keep clusters together, but it can equal the printed rows
        // only where those do so too. The final check on `together` makes sure that this
        // comparison took place at least once.
        if (clustersStandTogether(merges, n, rows)) {
          ++together;
          EXPECT_EQ(order, rows) << n;
        } else {
          ++apart;
        }
      }
    }
  }
  EXPECT_GT(together, 0);
}

TEST(TreeLeafOrder, KeepsAClusterTogetherThatThePrintedRowsSplit) {
  // Four cases: 3 into 2, then 4 into 1, then 2 into 1.  Printed rows that
  // split {1, 4}: 1, 2, 3, 4 (all three links drawn in one column).
  const std::vector<LinkageRow> merges =
      linkageOf(std::vector<MergeStep>{{3, 2, 1.0f}, {4, 1, 1.01f}, {2, 1, 1.02f}}, 4);
  const std::vector<std::int32_t> rows = {0, 1, 2, 3};
  // Cluster {1, 4} starts at row 0 and {2, 3} at row 1, so the leaves are 0, 3 and then 1, 2.
  // Without rows, {2, 3} comes first because it was made first and is the last merge's a.
  const auto parts = clusterParts(merges, 4, rows);
  EXPECT_EQ(treeLeafOrder(parts, 4), (std::vector<std::int32_t>{0, 3, 1, 2}));
  // Without rows, each cluster's a before its b.
  EXPECT_EQ(treeLeafOrder(clusterParts(merges, 4, {}), 4), (std::vector<std::int32_t>{1, 2, 0, 3}));
}

TEST(TreeLeafOrder, FollowsThePrintedRowsOfTheFiveCaseExample) {
  // 4 into 1, 5 into 2, 3 into 1, 2 into 1 (by level); printed 1, 4, 3, 2, 5.
  const std::vector<LinkageRow> merges = linkageOf(
      std::vector<MergeStep>{{4, 1, 0.95f}, {5, 2, 1.55f}, {3, 1, 2.15f}, {2, 1, 3.15f}}, 5);
  // These rows differ from the order without rows, which would be 1, 4, 2, 0, 3, so the test fails
  // if the rows are ignored.
  const std::vector<std::int32_t> rows = {0, 3, 2, 1, 4};
  EXPECT_EQ(treeLeafOrder(clusterParts(merges, 5, rows), 5), rows);
}

TEST(TreeLeafOrder, ADeepChainNeedsNoDeepStack) {
  const int n = 32767;
  // Each step takes the previous cluster into the next smaller case, so the tree is 32766 merges
  // deep, and a walk that called itself for each level would need as many stack frames.
  std::vector<MergeStep> steps;
  for (int i = n; i >= 2; --i) steps.push_back({i, i - 1, static_cast<Real32>(n - i)});
  const auto merges = linkageOf(steps, n);
  const auto order = treeLeafOrder(clusterParts(merges, n, {}), n);
  ASSERT_EQ(order.size(), static_cast<std::size_t>(n));
  EXPECT_TRUE(clustersStandTogether(merges, n, order));
}

}  // namespace
}  // namespace grovan
