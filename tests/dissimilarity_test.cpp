#include "cluster/dissimilarity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/case_values.h"

namespace grovan {
namespace {

TEST(TriangleIndex, CellsRunByTheLargerCaseFirst) {
  struct Case {
    long i, j, cell;
  };
  const Case cases[] = {{1, 2, 1}, {1, 3, 2}, {2, 3, 3}, {1, 4, 4}, {3, 4, 6},
                        {1, 5, 7}, {1, 10, 37}, {9, 10, 45}, {999, 1000, 499500}};
  for (const Case& c : cases) EXPECT_EQ(triangleIndex(c.i, c.j), c.cell) << c.i << "," << c.j;
}

TEST(TriangleIndex, EveryPairHasItsOwnCell) {
  const long n = 30;
  std::vector<int> seen(static_cast<std::size_t>(n * (n - 1) / 2 + 1), 0);
  for (long j = 2; j <= n; ++j)
    for (long i = 1; i < j; ++i) ++seen[static_cast<std::size_t>(triangleIndex(i, j))];
  for (std::size_t k = 1; k < seen.size(); ++k) EXPECT_EQ(seen[k], 1) << "cell " << k;
}

struct MetricCase {
  const char* what;
  Real32 metric, method;
  double pair12, pair13;
};

TEST(Dissimilarity, BuiltInCellsForEveryMetric) {
  const MetricCase cases[] = {
      {"city-block", 1, 1, 0.2059, 1.6908},
      {"Euclidean", 2, 1, 0.1062, 0.8916},
      {"Euclidean, median method", 2, 5, 0.1062, 0.8916},
      {"Euclidean, centroid method", 2, 6, 0.1062, 0.8916},
      {"maximum", 3, 1, 0.0628, 0.5154},
      {"squared Euclidean for Ward", 2, 7, 0.0113, 0.7950},
  };
  for (const MetricCase& c : cases) {
    Workspace ws = standardisedCaseWorkspace();
    ws.metricCode = c.metric;
    ws.methodCode = c.method;
    computeDissimilarities(ws);
    EXPECT_NEAR(ws.dissimilarity(1), c.pair12, 5e-5) << c.what;
    EXPECT_NEAR(ws.dissimilarity(2), c.pair13, 5e-5) << c.what;
  }
}

TEST(Dissimilarity, WardCellsAreTheSquaresOfTheEuclideanCells) {
  Workspace euclid = standardisedCaseWorkspace();
  euclid.metricCode = 2;
  euclid.methodCode = 3;
  computeDissimilarities(euclid);
  Workspace ward = standardisedCaseWorkspace();
  ward.metricCode = 2;
  ward.methodCode = 7;
  computeDissimilarities(ward);
  for (long k = 1; k <= 45; ++k) {
    const double squared = double{euclid.dissimilarity(k)} * euclid.dissimilarity(k);
    EXPECT_NEAR(ward.dissimilarity(k), squared, 1e-6 * squared) << "cell " << k;
  }
}

// Random data against distances worked out in double precision.
TEST(Dissimilarity, RandomDataMatchesTheDistanceDefinitions) {
  std::mt19937 random(7);
  std::normal_distribution<float> value(0, 3);
  const int n = 13, variables = 5;
  Workspace ws(n, variables);
  for (long k = 1; k <= n * variables; ++k) ws.dataMatrix(k) = value(random);
  for (Real32 metric : {1.0f, 2.0f, 3.0f}) {
    ws.metricCode = metric;
    ws.methodCode = 2;
    computeDissimilarities(ws);
    for (long j = 2; j <= n; ++j) {
      for (long i = 1; i < j; ++i) {
        double sum = 0, squares = 0, largest = 0;
        for (long v = 0; v < variables; ++v) {
          const double d = double{ws.dataMatrix(i + v * n)} - ws.dataMatrix(j + v * n);
          sum += std::fabs(d);
          squares += d * d;
          largest = std::max(largest, std::fabs(d));
        }
        const double expected = metric == 1 ? sum : metric == 2 ? std::sqrt(squares) : largest;
        EXPECT_NEAR(ws.dissimilarity(triangleIndex(i, j)), expected, 1e-5 * expected)
            << "metric " << metric << ", pair " << i << "," << j;
      }
    }
  }
}

TEST(Dissimilarity, AnyOtherMetricCodeGivesZeroInEveryCell) {
  for (Real32 metric : {1.5f, 0.0f, 4.0f, -2.0f, 2.0001f}) {
    Workspace ws = standardisedCaseWorkspace();
    for (long k = 1; k <= 45; ++k) ws.dissimilarity(k) = 9;  // left from an earlier analysis
    ws.metricCode = metric;
    ws.methodCode = 1;
    computeDissimilarities(ws);
    for (long k = 1; k <= 45; ++k) EXPECT_EQ(ws.dissimilarity(k), 0) << "metric " << metric << ", cell " << k;
  }
}

TEST(Dissimilarity, ASecondAnalysisRewritesEveryCell) {
  Workspace first = standardisedCaseWorkspace();
  first.metricCode = 3;
  first.methodCode = 1;
  computeDissimilarities(first);
  Workspace again = standardisedCaseWorkspace();
  again.metricCode = 1;
  again.methodCode = 1;
  computeDissimilarities(again);
  again.metricCode = 3;
  computeDissimilarities(again);
  for (long k = 1; k <= 45; ++k) EXPECT_EQ(again.dissimilarity(k), first.dissimilarity(k)) << "cell " << k;
}

// Three cases of three variables, case 1 and case 3 equal.
Workspace threeCases(const Real32 (&rows)[3][3]) {
  Workspace ws(3, 3);
  for (long i = 1; i <= 3; ++i)
    for (long v = 1; v <= 3; ++v) ws.dataMatrix(i + (v - 1) * 3) = rows[i - 1][v - 1];
  return ws;
}

TEST(Dissimilarity, SmallFixtures) {
  const Real32 rows[3][3] = {{1, 5, -2}, {4, 2, -2}, {1, 5, -2}};
  struct Case {
    const char* what;
    Real32 metric, method;
    Real32 cells[3];  // (1,2), (1,3), (2,3)
  };
  const Case cases[] = {
      {"city-block", 1, 1, {6, 0, 6}},
      {"Euclidean", 2, 1, {static_cast<Real32>(std::sqrt(18.0L)), 0, static_cast<Real32>(std::sqrt(18.0L))}},
      {"squared for Ward", 2, 7, {18, 0, 18}},
      // The largest difference, 3, occurs on two variables and counts once.
      {"maximum", 3, 1, {3, 0, 3}},
  };
  for (const Case& c : cases) {
    Workspace ws = threeCases(rows);
    ws.metricCode = c.metric;
    ws.methodCode = c.method;
    computeDissimilarities(ws);
    for (long k = 1; k <= 3; ++k) EXPECT_EQ(ws.dissimilarity(k), c.cells[k - 1]) << c.what << ", cell " << k;
  }
}

TEST(Dissimilarity, TheRunningSumIsStoredAfterEveryVariable) {
  // 1e8 + 3 rounds back to 1e8 in a float, twice; the exact sum 1e8 + 6
  // would round up to 1e8 + 8.
  const Real32 rows[3][3] = {{1e8f, 3, 3}, {0, 0, 0}, {0, 0, 0}};
  Workspace ws = threeCases(rows);
  ws.metricCode = 1;
  ws.methodCode = 1;
  computeDissimilarities(ws);
  EXPECT_EQ(ws.dissimilarity(1), 1e8f);
}

}  // namespace
}  // namespace grovan
