#include "cluster/dissimilarity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <source_location>
#include <string>
#include <utility>
#include <vector>

#include "core/fault.h"
#include "support/case_values.h"
#include "support/fault_capture.h"

namespace grovan {
namespace {

TEST(TriangleIndex, CellsRunByTheLargerCaseFirst) {
  struct Case {
    long i, j;
    long long cell;
  };
  const Case cases[] = {{1, 2, 1},
                        {1, 3, 2},
                        {2, 3, 3},
                        {1, 4, 4},
                        {3, 4, 6},
                        {1, 5, 7},
                        {1, 10, 37},
                        {9, 10, 45},
                        {999, 1000, 499500},
                        // the most cases a data file may hold, and beyond 2^31 cells
                        {32766, 32767, 536821761},
                        {1, 70000, 2449895002}};
  for (const Case& c : cases) {
    if (c.cell > std::numeric_limits<long>::max()) continue;  // a 32-bit machine: beyond its cells
    EXPECT_EQ(triangleIndex(c.i, c.j), c.cell) << c.i << "," << c.j;
  }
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
    for (long k = 1; k <= 45; ++k)
      EXPECT_EQ(ws.dissimilarity(k), 0) << "metric " << metric << ", cell " << k;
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
  for (long k = 1; k <= 45; ++k)
    EXPECT_EQ(again.dissimilarity(k), first.dissimilarity(k)) << "cell " << k;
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
      {"Euclidean",
       2,
       1,
       {static_cast<Real32>(std::sqrt(18.0L)), 0, static_cast<Real32>(std::sqrt(18.0L))}},
      {"squared for Ward", 2, 7, {18, 0, 18}},
      // The largest difference, 3, occurs on two variables and counts once.
      {"maximum", 3, 1, {3, 0, 3}},
  };
  for (const Case& c : cases) {
    Workspace ws = threeCases(rows);
    ws.metricCode = c.metric;
    ws.methodCode = c.method;
    computeDissimilarities(ws);
    for (long k = 1; k <= 3; ++k)
      EXPECT_EQ(ws.dissimilarity(k), c.cells[k - 1]) << c.what << ", cell " << k;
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

// ------------------------------------------- large values and overflow

using testing::faultOf;

TEST(Dissimilarity, ARunningValueBeyondTheLargestReal32IsAnOverflow) {
  const Real32 nan = std::numeric_limits<Real32>::quiet_NaN();
  const Real32 infinity = std::numeric_limits<Real32>::infinity();
  struct Case {
    const char* what;
    Real32 metric, method, a, b;  // the first variable of cases 1 and 2
    std::optional<FaultCode> fault;
  };
  const Case cases[] = {
      {"Euclidean: (2e19)^2 cannot be stored", 2, 1, 1e19f, -1e19f, FaultCode::Overflow},
      {"squared for Ward: the same sum", 2, 7, 1e19f, -1e19f, FaultCode::Overflow},
      {"city-block: 4e38 cannot be stored", 1, 1, 2e38f, -2e38f, FaultCode::Overflow},
      {"maximum: 4e38 cannot be stored", 3, 1, 2e38f, -2e38f, FaultCode::Overflow},
      {"a NaN datum", 1, 1, nan, 0, FaultCode::Overflow},
      {"an infinite datum", 3, 1, infinity, 0, FaultCode::Overflow},
      {"large values that still fit", 2, 1, 9e18f, -9e18f, std::nullopt},
      {"no metric: nothing is computed", 4, 1, nan, infinity, std::nullopt},
  };
  for (const Case& c : cases) {
    Workspace ws(3, 2);
    ws.dataMatrix(1) = c.a;
    ws.dataMatrix(2) = c.b;
    ws.metricCode = c.metric;
    ws.methodCode = c.method;
    EXPECT_EQ(faultOf([&] { computeDissimilarities(ws); }), c.fault) << c.what;
  }
}

// The pair loop as it reads without blocks: each pair's running value
// stored after every variable through store(), which tests every store.
std::optional<std::vector<Real32>> plainCells(Workspace& ws) {
  std::vector<Real32> cells;
  const long n = ws.CASE_COUNT;
  try {
    for (long j = 2; j <= n; ++j) {
      for (long i = 1; i < j; ++i) {
        Real32 pairSum = 0;
        for (long v = 0; v < ws.VARIABLE_COUNT; ++v) {
          const Extended d = Extended{ws.dataMatrix(i + v * n)} - ws.dataMatrix(j + v * n);
          if (ws.metricCode == 1) pairSum = store(magnitude(d) + pairSum);
          if (ws.metricCode == 2) pairSum = store(d * d + pairSum);
          if (ws.metricCode == 3) {
            const Real32 t = store(magnitude(d));
            if (pairSum < t) pairSum = t;
          }
        }
        const bool rooted = ws.metricCode == 2 && ws.methodCode != 7;
        cells.push_back(rooted ? store(squareRoot(pairSum)) : pairSum);
      }
    }
  } catch (const Fault&) {
    return std::nullopt;
  }
  return cells;
}

// Data up to 2^50 in magnitude are rounded without the overflow test, data
// beyond it with the test.  On either side of that bound, and across it,
// every cell must be the one the plainly tested loop gives, bit for bit,
// and a fault must come exactly when the plain loop meets one.
TEST(Dissimilarity, DataOnEitherSideOfTheUncheckedBoundGiveTheSameCells) {
  const Real32 bound = 0x1p50f;
  const Real32 scales[] = {
      1,     bound / 4, bound,  std::nextafter(bound, 0.0f), std::nextafter(bound, 1e30f),
      1e17f, 3e18f,     1.5e19f};
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(-1, 1);
  int faults = 0, compared = 0;
  for (int round = 0; round < 400; ++round) {
    const int n = 2 + round % 9, variables = 1 + round % 4;
    Workspace ws(n, variables);
    for (long k = 1; k <= n * variables; ++k) {
      const Real32 scale = scales[random() % std::size(scales)];
      // Some values exactly at the scale, the rest anywhere below it.
      ws.dataMatrix(k) = random() % 3 == 0 ? (random() % 2 ? scale : -scale) : unit(random) * scale;
    }
    ws.metricCode = static_cast<Real32>(1 + round % 3);
    ws.methodCode = round % 5 == 0 ? 7 : 1;
    const std::optional<std::vector<Real32>> expected = plainCells(ws);
    const std::optional<FaultCode> fault = faultOf([&] { computeDissimilarities(ws); });
    ASSERT_EQ(fault.has_value(), !expected.has_value()) << "round " << round;
    if (fault) {
      EXPECT_EQ(fault, FaultCode::Overflow) << "round " << round;
      ++faults;
      continue;
    }
    ++compared;
    for (long k = 1; k <= ws.PAIR_COUNT; ++k)
      ASSERT_EQ(std::bit_cast<std::uint32_t>(ws.dissimilarity(k)),
                std::bit_cast<std::uint32_t>((*expected)[static_cast<std::size_t>(k - 1)]))
          << "round " << round << ", cell " << k;
  }
  // Both outcomes must have been met often enough to mean something.
  EXPECT_GT(faults, 20);
  EXPECT_GT(compared, 100);
}

// ------------------------------------------------ the team of threads

enum class Data {
  Random,
  SmallIntegers,
  ZerosAndNegatives,
  NearTheSafeBound,
  BeyondTheSafeBound,
  HugeAndTiny,
  Midpoints,
  SubnormalSums,
};

Workspace dataOf(Data kind, int n, int variables, unsigned seed) {
  Workspace ws(n, variables);
  std::mt19937 random(seed);
  std::normal_distribution<float> normal(0, 1);
  const Real32 bound = 0x1p50f;
  const Real32 nearBound[] = {bound, -bound, std::nextafter(bound, 0.0f), -bound / 3, 0};
  for (long k = 1; k <= long{n} * variables; ++k) {
    Real32& x = ws.dataMatrix(k);
    switch (kind) {
      case Data::Random:
        x = normal(random);
        break;
      case Data::SmallIntegers:  // many pairs at the same distance
        x = static_cast<Real32>(static_cast<int>(random() % 5) - 2);
        break;
      case Data::ZerosAndNegatives:
        x = random() % 3 == 0 ? 0.0f : -std::fabs(normal(random)) * 1e3f;
        break;
      case Data::NearTheSafeBound:
        x = nearBound[random() % std::size(nearBound)];
        break;
      case Data::BeyondTheSafeBound:  // the checked stores, none of them overflowing
        x = normal(random) * 1e17f;
        break;
      case Data::HugeAndTiny: {  // wide apart, subnormals and zeros among them
        const Real32 kinds[] = {bound, -3e14f, 1e-30f, -7e-42f, 0x1p-149f, 0, normal(random)};
        x = kinds[random() % std::size(kinds)];
        break;
      }
      case Data::Midpoints: {
        // Sums that land on or next to the midway points between Real32s
        // (2^24 + 1/2 and its like), some pushed off them by a tiny value.
        const Real32 kinds[] = {16777216.0f, 0.5f, 1.5f, 0, 33554432.0f, 3e-30f, 1.0f};
        x = kinds[random() % std::size(kinds)];
        break;
      }
      case Data::SubnormalSums: {
        // Differences near 2^-75, whose squares' running sums are rounded
        // where Real32s are subnormal, in every block beside a 1 that
        // keeps the steps from being exact.
        const float tiny = std::ldexp(1.0f + std::fabs(normal(random)), -76);
        x = (k - 1) % n % 8 == 0 ? 1.0f : random() % 2 ? tiny : -tiny;
        break;
      }
    }
  }
  return ws;
}

// The cells as the program computes them (teamSize 0), or shared out among
// a team of teamSize.
void computeWithTeam(Workspace& ws, int teamSize) {
  if (teamSize == 0) return computeDissimilarities(ws);
  WorkerTeam team(teamSize);
  computeDissimilaritiesOn(ws, team, teamSize);
}

// Every cell, bit for bit, the plainly tested pair loop's, whatever the
// team size: for every metric code, with the root and without it (Ward),
// and on the checked stores too.  Odd case counts leave chunks uneven.
TEST(Dissimilarity, EveryTeamSizeGivesThePlainCells) {
  struct Case {
    Data data;
    int n, variables;
    Real32 metric, method;
  };
  const Case cases[] = {
      {Data::Random, 1, 2, 2, 1},
      {Data::Random, 2, 1, 2, 1},
      {Data::Random, 3, 4, 1, 1},
      {Data::SmallIntegers, 5, 2, 3, 1},
      {Data::Random, 17, 3, 2, 7},
      {Data::SmallIntegers, 101, 3, 1, 1},
      {Data::SmallIntegers, 333, 4, 2, 1},
      {Data::ZerosAndNegatives, 255, 2, 2, 7},
      {Data::ZerosAndNegatives, 129, 5, 3, 1},
      {Data::NearTheSafeBound, 97, 4, 2, 7},
      {Data::NearTheSafeBound, 61, 3, 1, 1},
      {Data::NearTheSafeBound, 45, 2, 3, 1},
      {Data::BeyondTheSafeBound, 150, 3, 2, 1},
      {Data::BeyondTheSafeBound, 77, 2, 1, 1},
      {Data::Random, 40, 2, 4, 1},     // no metric: zeros everywhere
      {Data::Random, 41, 2, 1.5f, 7},  // the same
      {Data::Random, 801, 3, 2, 1},    // enough pairs for the automatic team
      {Data::SmallIntegers, 1501, 1, 2, 7},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    Workspace ws = dataOf(c.data, c.n, c.variables, seed++);
    ws.metricCode = c.metric;
    ws.methodCode = c.method;
    const std::optional<std::vector<Real32>> expected = plainCells(ws);
    ASSERT_TRUE(expected.has_value());
    for (const int teamSize : {0, 1, 2, 3, 7}) {
      for (long k = 1; k <= ws.PAIR_COUNT; ++k) ws.dissimilarity(k) = -1;
      computeWithTeam(ws, teamSize);
      for (long k = 1; k <= ws.PAIR_COUNT; ++k)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(ws.dissimilarity(k)),
                  std::bit_cast<std::uint32_t>((*expected)[static_cast<std::size_t>(k - 1)]))
            << c.n << " cases, metric " << c.metric << ", method " << c.method << ", team "
            << teamSize << ", cell " << k;
    }
  }
}

// A store that overflows raises "Overflow" at the place it always has (the
// place the fatal report prints), from the first pair that meets it, with
// a team asked for or not.
TEST(Dissimilarity, AnOverflowIsRaisedFromTheSamePlaceWithATeam) {
  for (const Real32 metric : {1.0f, 2.0f, 3.0f}) {
    for (const int teamSize : {0, 1, 2, 7}) {
      Workspace ws = dataOf(Data::Random, 300, 2, 5);
      ws.dataMatrix(250) = 3e38f;  // case 250, first variable
      ws.dataMatrix(260) = -3e38f;
      ws.metricCode = metric;
      ws.methodCode = 1;
      for (long k = 1; k <= ws.PAIR_COUNT; ++k) ws.dissimilarity(k) = -1;
      try {
        computeWithTeam(ws, teamSize);
        ADD_FAILURE() << "no fault, metric " << metric << ", team " << teamSize;
      } catch (const Fault& fault) {
        EXPECT_EQ(fault.code(), FaultCode::Overflow);
        EXPECT_EQ(faultAddress(fault.where()), "C8E6:FD6F")
            << fault.where().file_name() << ":" << fault.where().line() << ":"
            << fault.where().column();
      }
      // The columns are done in order: every one before that of the first
      // overflow is complete (case 250's own column for the squares), and
      // none after it was begun.
      const long column = metric == 2 ? 250 : 260;
      for (long k = 1; k < triangleIndex(1, column); ++k)
        ASSERT_NE(ws.dissimilarity(k), -1) << "metric " << metric << ", cell " << k;
      for (long k = triangleIndex(1, column + 1); k <= ws.PAIR_COUNT; ++k)
        ASSERT_EQ(ws.dissimilarity(k), -1) << "metric " << metric << ", cell " << k;
    }
  }
}

TEST(Dissimilarity, TheLargestSafeValuesGiveExactResults) {
  // 2^50 - (-2^50) = 2^51 on every variable: sums of 2^102 and of 2^51.
  Workspace ws(2, 3);
  for (long k = 1; k <= 6; ++k) ws.dataMatrix(k) = k % 2 ? 0x1p50f : -0x1p50f;
  const struct {
    Real32 metric, method, cell;
  } cases[] = {{1, 1, 3 * 0x1p51f},
               {2, 7, 3 * 0x1p102f},
               {2, 1, std::sqrt(3.0f) * 0x1p51f},
               {3, 1, 0x1p51f}};
  for (const auto& c : cases) {
    ws.metricCode = c.metric;
    ws.methodCode = c.method;
    computeDissimilarities(ws);
    EXPECT_EQ(ws.dissimilarity(1), c.cell) << "metric " << c.metric << ", method " << c.method;
  }
}

// ------------------------------------------------------------- the watch

struct CheckIn {
  WorkPhase phase;
  long done, total;
};

// Records every check-in; throws a fault at call number throwAt (from 1).
class RecordingWatch : public WorkWatch {
 public:
  explicit RecordingWatch(int throwAt = 0) : throwAt_(throwAt) {}
  void checkIn(WorkPhase phase, long done, long total) override {
    calls.push_back({phase, done, total});
    if (static_cast<int>(calls.size()) == throwAt_)
      raiseFault(FaultCode::Overflow, std::source_location::current());
  }
  std::vector<CheckIn> calls;

 private:
  int throwAt_;
};

// Enough pairs times variables for a few rounds.
Workspace roundsOfWork(Data kind = Data::Random) {
  Workspace ws = dataOf(kind, 1900, 25, 3);
  ws.metricCode = 2;
  ws.methodCode = 1;
  return ws;
}

// The watch hears of every round, in order, the last check-in at the end
// of the work; the cells are the same with it and without it, although
// the rounds under a watch are paced by the clock and so cut the columns
// differently.
TEST(Dissimilarity, TheWatchHearsHowManyPairsAreDoneAfterEveryRound) {
  for (const auto& [kind, teamSize] :
       {std::pair{Data::Random, 0}, std::pair{Data::Random, 1}, std::pair{Data::Random, 3},
        std::pair{Data::SmallIntegers, 0}, std::pair{Data::SmallIntegers, 3}}) {
    Workspace ws = roundsOfWork(kind);
    computeWithTeam(ws, teamSize);
    const std::vector<Real32> unwatched(&ws.dissimilarity(1), &ws.dissimilarity(1) + ws.PAIR_COUNT);
    RecordingWatch watch;
    WorkerTeam team(teamSize);
    if (teamSize == 0) {
      computeDissimilarities(ws, &watch);
    } else {
      computeDissimilaritiesOn(ws, team, teamSize, &watch);
    }
    ASSERT_GE(watch.calls.size(), 3u) << "team " << teamSize;
    long before = 0;
    for (const CheckIn& c : watch.calls) {
      EXPECT_EQ(c.phase, WorkPhase::Dissimilarities);
      EXPECT_EQ(c.total, ws.PAIR_COUNT);
      EXPECT_GT(c.done, before);
      before = c.done;
    }
    EXPECT_EQ(before, ws.PAIR_COUNT);
    for (long k = 1; k <= ws.PAIR_COUNT; ++k)
      ASSERT_EQ(ws.dissimilarity(k), unwatched[static_cast<std::size_t>(k - 1)])
          << "team " << teamSize << ", cell " << k;
  }
}

// Many variables make the pass over the data before the first column
// long: the watch hears of it while no cell is written, and a fault then
// ends the work with every cell as it was.
TEST(Dissimilarity, AFaultFromTheWatchDuringThePassOverTheDataLeavesEveryCell) {
  for (const int teamSize : {0, 3}) {
    Workspace ws = dataOf(Data::Random, 300, 8000, 5);
    ws.metricCode = 2;
    ws.methodCode = 1;
    for (long k = 1; k <= ws.PAIR_COUNT; ++k) ws.dissimilarity(k) = -1;
    RecordingWatch watch(1);
    WorkerTeam team(teamSize);
    EXPECT_EQ(faultOf([&] {
                if (teamSize == 0) return computeDissimilarities(ws, &watch);
                computeDissimilaritiesOn(ws, team, teamSize, &watch);
              }),
              FaultCode::Overflow);
    ASSERT_EQ(watch.calls.size(), 1u);
    EXPECT_EQ(watch.calls[0].phase, WorkPhase::Dissimilarities);
    EXPECT_EQ(watch.calls[0].done, 0);
    EXPECT_EQ(watch.calls[0].total, ws.PAIR_COUNT);
    for (long k = 1; k <= ws.PAIR_COUNT; ++k) ASSERT_EQ(ws.dissimilarity(k), -1) << "cell " << k;
  }
}

TEST(Dissimilarity, AFewCasesMakeOneCheckInAtTheEnd) {
  Workspace ws = standardisedCaseWorkspace();
  ws.metricCode = 1;
  ws.methodCode = 1;
  RecordingWatch watch;
  computeDissimilarities(ws, &watch);
  ASSERT_EQ(watch.calls.size(), 1u);
  EXPECT_EQ(watch.calls[0].done, 45);
  EXPECT_EQ(watch.calls[0].total, 45);
}

// A fault thrown by the watch ends the work there: the cells of the pairs
// it was told of are done, no later cell was begun, and none changes
// afterwards (no thread is still at work).  The team is as usable as
// before.
TEST(Dissimilarity, AFaultFromTheWatchEndsTheWorkWithEveryThreadStopped) {
  for (const int teamSize : {0, 1, 3}) {
    for (const Real32 metric : {1.0f, 2.0f}) {
      Workspace ws = roundsOfWork();
      ws.metricCode = metric;
      if (metric == 1) ws.dataMatrix(5) = 1e30f;  // the checked stores, on the calling thread
      WorkerTeam team(teamSize);
      RecordingWatch watch(2);
      for (long k = 1; k <= ws.PAIR_COUNT; ++k) ws.dissimilarity(k) = -1;
      EXPECT_EQ(faultOf([&] {
                  if (teamSize == 0) return computeDissimilarities(ws, &watch);
                  computeDissimilaritiesOn(ws, team, teamSize, &watch);
                }),
                FaultCode::Overflow);
      ASSERT_EQ(watch.calls.size(), 2u);
      const long done = watch.calls[1].done;
      ASSERT_LT(done, ws.PAIR_COUNT);
      const std::vector<Real32> left(&ws.dissimilarity(1), &ws.dissimilarity(1) + ws.PAIR_COUNT);
      usleep(50000);
      for (long k = 1; k <= ws.PAIR_COUNT; ++k) {
        const Real32 cell = ws.dissimilarity(k);
        ASSERT_EQ(cell, left[static_cast<std::size_t>(k - 1)]) << "cell " << k << " changed";
        if (k <= done) {
          ASSERT_NE(cell, -1) << "team " << teamSize << ", cell " << k;
        } else {
          ASSERT_EQ(cell, -1) << "team " << teamSize << ", cell " << k;
        }
      }
      Workspace small = dataOf(Data::Random, 300, 2, 9);
      small.metricCode = 3;
      small.methodCode = 1;
      const std::optional<std::vector<Real32>> expected = plainCells(small);
      if (teamSize == 0) {
        computeDissimilarities(small);
      } else {
        computeDissimilaritiesOn(small, team, teamSize);
      }
      for (long k = 1; k <= small.PAIR_COUNT; ++k)
        ASSERT_EQ(small.dissimilarity(k), (*expected)[static_cast<std::size_t>(k - 1)]);
    }
  }
}

// ------------------------------------------------------- the fast ways

// The kinds of data within the safe bounds, the ways of the steps, and the
// metric codes with the method that says whether the cells are rooted.
constexpr Data FAST_WAY_DATA[] = {
    Data::Random,      Data::SmallIntegers, Data::ZerosAndNegatives, Data::NearTheSafeBound,
    Data::HugeAndTiny, Data::Midpoints,     Data::SubnormalSums};
constexpr DissimilarityWay EVERY_WAY[] = {DissimilarityWay::Fastest, DissimilarityWay::Wide,
                                          DissimilarityWay::Narrow, DissimilarityWay::OneByOne,
                                          DissimilarityWay::Plain};
struct MetricShape {
  Real32 metric, method;
};
constexpr MetricShape METRIC_SHAPES[] = {{1, 1}, {2, 1}, {2, 7}, {3, 1}};

// Every way of the steps within the safe bounds gives the plain Extended
// loop's cells, bit for bit: random, tie-heavy, huge and tiny, and
// midway-point data, every metric and Ward's squares; columns long enough
// for the widest blocks and with partial blocks at their ends, and a few
// cases, for which the fastest way is the Extended formula alone.
TEST(Dissimilarity, EveryWayGivesThePlainCells) {
  WorkerTeam team(1);
  unsigned seed = 100;
  for (const Data kind : FAST_WAY_DATA) {
    for (const auto& [cases, variables] : {std::pair{75, 1}, {75, 3}, {75, 6}, {10, 4}, {31, 2}}) {
      Workspace ws = dataOf(kind, cases, variables, seed++);
      for (const auto& shape : METRIC_SHAPES) {
        ws.metricCode = shape.metric;
        ws.methodCode = shape.method;
        const std::optional<std::vector<Real32>> expected = plainCells(ws);
        ASSERT_TRUE(expected.has_value());
        for (const DissimilarityWay way : EVERY_WAY) {
          for (long k = 1; k <= ws.PAIR_COUNT; ++k) ws.dissimilarity(k) = -1;
          computeDissimilaritiesOn(ws, team, 1, nullptr, way);
          for (long k = 1; k <= ws.PAIR_COUNT; ++k)
            ASSERT_EQ(std::bit_cast<std::uint32_t>(ws.dissimilarity(k)),
                      std::bit_cast<std::uint32_t>((*expected)[static_cast<std::size_t>(k - 1)]))
                << "data " << static_cast<int>(kind) << ", " << cases << " cases, " << variables
                << " variables, metric " << shape.metric << ", method " << shape.method << ", way "
                << static_cast<int>(way) << ", cell " << k;
        }
      }
    }
  }
}

// The steps whose double rounding alone would be wrong: their block goes
// the Extended way.  Case 1 - case 2 is (1, 2^-12) and (0, -2^-49): a sum
// of squares 1 + 2^-24 + 2^-60 + 2^-98, which rounds up to 1 + 2^-23 once,
// but down to 1 from a double.  Eleven more cases fill a block of eight
// and a wide one (16 or 32 pairs) with the same pair.
TEST(Dissimilarity, AStepTheDoubleRoundingGetsWrongGoesTheExtendedWay) {
  for (const long n : {2L, 40L}) {
    Workspace ws(static_cast<int>(n), 2);
    for (long i = 1; i < n; ++i) {
      ws.dataMatrix(i) = 1;
      ws.dataMatrix(i + n) = 0x1p-12f;
    }
    ws.dataMatrix(n) = 0;
    ws.dataMatrix(2 * n) = -0x1p-49f;
    WorkerTeam team(1);
    for (const DissimilarityWay way :
         {DissimilarityWay::Fastest, DissimilarityWay::Narrow, DissimilarityWay::OneByOne}) {
      ws.metricCode = 2;
      ws.methodCode = 7;
      computeDissimilaritiesOn(ws, team, 1, nullptr, way);
      EXPECT_EQ(ws.dissimilarity(triangleIndex(1, n)), 0x1.000002p0f) << n << " cases";
      ws.methodCode = 1;
      computeDissimilaritiesOn(ws, team, 1, nullptr, way);
      EXPECT_EQ(ws.dissimilarity(triangleIndex(1, n)), std::sqrt(0x1.000002p0f)) << n << " cases";
    }
  }
}

// NaN data leave the fast ways: every way raises the plain loop's fault.
TEST(Dissimilarity, NaNDataRaiseTheFaultOnEveryWay) {
  WorkerTeam team(3);
  for (const Real32 metric : {1.0f, 2.0f, 3.0f}) {
    for (const DissimilarityWay way : {DissimilarityWay::Fastest, DissimilarityWay::Narrow,
                                       DissimilarityWay::OneByOne, DissimilarityWay::Plain}) {
      Workspace ws = dataOf(Data::Random, 90, 3, 8);
      ws.dataMatrix(130) = std::numeric_limits<Real32>::quiet_NaN();
      ws.metricCode = metric;
      ws.methodCode = 1;
      EXPECT_EQ(faultOf([&] { computeDissimilaritiesOn(ws, team, 3, nullptr, way); }),
                FaultCode::Overflow)
          << "metric " << metric << ", way " << static_cast<int>(way);
    }
  }
}

// ------------------------------------------------ cells from the data

// The cells of one case with the list's, worked out from the data, are the
// triangle's, bit for bit: every way, every kind of data within the safe
// bounds, every metric and Ward's squares, a case of the list or not, in
// runs that start and end anywhere (partial blocks, wide blocks and narrow
// ones), and so on as the list loses cases, until few are left.
TEST(CellsFromData, EveryWayGivesTheTrianglesCellsAsTheListShrinks) {
  unsigned seed = 300;
  for (const Data kind : FAST_WAY_DATA) {
    for (const auto& [n, variables] : {std::pair{90, 1}, {90, 3}, {75, 6}, {41, 2}, {3, 4}}) {
      Workspace ws = dataOf(kind, n, variables, seed++);
      for (const auto& shape : METRIC_SHAPES) {
        ws.metricCode = shape.metric;
        ws.methodCode = shape.method;
        ASSERT_TRUE(cellsFromDataUsable(ws));
        const std::optional<std::vector<Real32>> triangle = plainCells(ws);
        ASSERT_TRUE(triangle.has_value());
        auto expected = [&](long i, long j) {
          return std::bit_cast<std::uint32_t>((*triangle)[static_cast<std::size_t>(
              triangleIndex(std::min(i, j), std::max(i, j)) - 1)]);
        };
        for (const DissimilarityWay way : EVERY_WAY) {
          const std::string what = "data " + std::to_string(static_cast<int>(kind)) + ", " +
                                   std::to_string(n) + " cases, " + std::to_string(variables) +
                                   " variables, metric " + std::to_string(shape.metric) +
                                   ", method " + std::to_string(shape.method) + ", way " +
                                   std::to_string(static_cast<int>(way));
          CellsFromData cells(ws, way);
          std::mt19937 random(seed);
          for (int round = 0; cells.count() > 0; ++round) {
            ASSERT_LT(round, 40) << what;
            for (int run = 0; run < 3; ++run) {
              const long u = 1 + static_cast<long>(random() % static_cast<unsigned>(n));
              const long begin = run == 0 ? 0 : static_cast<long>(random() % cells.count());
              const long end =
                  run == 0 ? cells.count()
                           : begin + static_cast<long>(random() % (cells.count() - begin + 1));
              std::vector<Real32> out(static_cast<std::size_t>(end - begin) + 1, -1);
              cells.cellsWith(u, begin, end, out.data());
              for (long p = begin; p < end; ++p) {
                if (cells.caseAt(p) == u) continue;  // no pair
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[static_cast<std::size_t>(p - begin)]),
                          expected(cells.caseAt(p), u))
                    << what << ", round " << round << ", case " << u << " with " << cells.caseAt(p);
              }
              EXPECT_EQ(out.back(), -1) << what << ": a cell beyond the run";
            }
            // A pair by itself, either way round.
            const long i = 1 + static_cast<long>(random() % static_cast<unsigned>(n));
            const long j = 1 + (i + static_cast<long>(random() % (n - 1))) % n;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(cells.cell(i, j)), expected(i, j)) << what;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(cells.cell(j, i)), expected(i, j)) << what;
            // The list loses about a third of its cases, the rest in order.
            std::vector<char> kept(static_cast<std::size_t>(cells.count()));
            std::vector<std::int32_t> left;
            for (long p = 0; p < cells.count(); ++p) {
              kept[static_cast<std::size_t>(p)] = random() % 3 != 0;
              if (kept[static_cast<std::size_t>(p)]) left.push_back(cells.caseAt(p));
            }
            cells.keep(kept);
            ASSERT_EQ(cells.count(), static_cast<long>(left.size())) << what;
            for (long p = 0; p < cells.count(); ++p)
              ASSERT_EQ(cells.caseAt(p), left[static_cast<std::size_t>(p)]) << what;
          }
        }
      }
    }
  }
}

// The list arranged in any order gives each position's case and the
// triangle's cells; and the bound between two boxes of cases is never
// beyond a cell between them: no pair's sumBelow() is beyond sumAbove()
// of its cell.  Between two cases the bound is within a few parts in 2^12
// of the cell's own sum (a bound of 0 everywhere would pass the first
// test), except where that sum is subnormal or 0.
TEST(CellsFromData, ArrangedInAnyOrderAndNoBoundBetweenBoxesPassesACell) {
  unsigned seed = 700;
  for (const Data kind : FAST_WAY_DATA) {
    for (const auto& [n, variables] : {std::pair{60, 1}, {60, 3}, {45, 4}}) {
      Workspace ws = dataOf(kind, n, variables, seed++);
      for (const auto& shape : METRIC_SHAPES) {
        ws.metricCode = shape.metric;
        ws.methodCode = shape.method;
        const std::optional<std::vector<Real32>> triangle = plainCells(ws);
        ASSERT_TRUE(triangle.has_value());
        auto cellOf = [&](long i, long j) {
          return (*triangle)[static_cast<std::size_t>(
              triangleIndex(std::min(i, j), std::max(i, j)) - 1)];
        };
        const std::string what = "data " + std::to_string(static_cast<int>(kind)) + ", " +
                                 std::to_string(variables) + " variables, metric " +
                                 std::to_string(shape.metric) + ", method " +
                                 std::to_string(shape.method);
        CellsFromData cells(ws);
        std::vector<std::int32_t> order(static_cast<std::size_t>(n));
        for (long p = 0; p < n; ++p)
          order[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(n - p);
        std::mt19937 random(seed);
        std::shuffle(order.begin(), order.end(), random);
        cells.arrange(order.data(), n);
        ASSERT_EQ(cells.count(), n) << what;
        const long u = order[3];
        std::vector<Real32> out(static_cast<std::size_t>(n));
        cells.cellsWith(u, 0, n, out.data());
        for (long p = 0; p < n; ++p) {
          ASSERT_EQ(cells.caseAt(p), order[static_cast<std::size_t>(p)]) << what;
          if (cells.caseAt(p) != u) {
            ASSERT_EQ(std::bit_cast<std::uint32_t>(out[static_cast<std::size_t>(p)]),
                      std::bit_cast<std::uint32_t>(cellOf(cells.caseAt(p), u)))
                << what;
          }
        }
        // Boxes of one to five cases, and of one case each.
        auto boxOf = [&](const std::vector<long>& members, std::vector<Real32>& low,
                         std::vector<Real32>& high) {
          low.assign(static_cast<std::size_t>(variables), std::numeric_limits<Real32>::infinity());
          high.assign(static_cast<std::size_t>(variables),
                      -std::numeric_limits<Real32>::infinity());
          for (const long k : members)
            for (long v = 0; v < variables; ++v) {
              low[v] = std::min(low[v], cells.value(k, v));
              high[v] = std::max(high[v], cells.value(k, v));
            }
        };
        std::vector<Real32> lowA, highA, lowB, highB;
        for (int trial = 0; trial < 200; ++trial) {
          std::vector<long> a, b;
          const int sizes = trial % 2 == 0 ? 1 : 5;
          for (int k = 0; k < 1 + static_cast<int>(random() % sizes); ++k)
            a.push_back(1 + static_cast<long>(random() % static_cast<unsigned>(n)));
          for (int k = 0; k < 1 + static_cast<int>(random() % sizes); ++k)
            b.push_back(1 + static_cast<long>(random() % static_cast<unsigned>(n)));
          boxOf(a, lowA, highA);
          boxOf(b, lowB, highB);
          const double below = cells.sumBelow(lowA.data(), highA.data(), lowB.data(), highB.data());
          for (const long i : a)
            for (const long j : b) {
              if (i == j) continue;
              ASSERT_FALSE(below > cells.sumAbove(cellOf(i, j)))
                  << what << ": cases " << i << " and " << j << ", bound " << below;
              const double sum = shape.metric == 2 && shape.method != 7
                                     ? double{cellOf(i, j)} * cellOf(i, j)
                                     : cellOf(i, j);
              if (a.size() == 1 && b.size() == 1 && sum > 0x1p-100) {
                EXPECT_GE(below, sum * (1 - 0x1p-10)) << what << ": cases " << i << " and " << j;
              }
            }
        }
      }
    }
  }
}

// The list starts as the cases after the first, in order.
TEST(CellsFromData, TheListStartsWithTheSecondCase) {
  Workspace ws = dataOf(Data::Random, 6, 2, 5);
  ws.metricCode = 2;
  const CellsFromData cells(ws);
  ASSERT_EQ(cells.count(), 5);
  for (long p = 0; p < 5; ++p) EXPECT_EQ(cells.caseAt(p), p + 2);
}

// The step whose double rounding alone would be wrong (as above) goes the
// Extended way here too, in a wide block, a narrow one and a partial one.
TEST(CellsFromData, AStepTheDoubleRoundingGetsWrongGoesTheExtendedWay) {
  const long n = 50;
  Workspace ws(static_cast<int>(n), 2);
  for (long i = 1; i < n; ++i) {
    ws.dataMatrix(i) = 1;
    ws.dataMatrix(i + n) = 0x1p-12f;
  }
  ws.dataMatrix(n) = 0;
  ws.dataMatrix(2 * n) = -0x1p-49f;
  ws.metricCode = 2;
  for (const DissimilarityWay way :
       {DissimilarityWay::Fastest, DissimilarityWay::Narrow, DissimilarityWay::OneByOne}) {
    for (const Real32 method : {7.0f, 1.0f}) {
      ws.methodCode = method;
      const Real32 expected = method == 7 ? 0x1.000002p0f : std::sqrt(0x1.000002p0f);
      const CellsFromData cells(ws, way);
      std::vector<Real32> out(static_cast<std::size_t>(n - 2));
      cells.cellsWith(n, 0, n - 2, out.data());  // cases 2 .. n - 1 with case n
      for (long p = 0; p < n - 2; ++p)
        ASSERT_EQ(out[static_cast<std::size_t>(p)], expected)
            << "way " << static_cast<int>(way) << ", method " << method << ", case " << p + 2;
      EXPECT_EQ(cells.cell(1, n), expected);
    }
  }
}

// Only a metric code of 1, 2 or 3, and only on data that no store can
// overflow: beyond the bound, and for a NaN or an infinity, the triangle
// must be computed with its tested stores.
TEST(CellsFromData, UsableOnlyForAMetricAndDataWithinTheSafeBounds) {
  const Real32 inf = std::numeric_limits<Real32>::infinity();
  const Real32 nan = std::numeric_limits<Real32>::quiet_NaN();
  const struct {
    Real32 metric, datum;
    bool usable;
  } cases[] = {{1, 1, true},       {2, 1, true},        {3, 1, true},
               {2, 0x1p50f, true}, {2, -0x1p50f, true}, {0, 1, false},
               {4, 1, false},      {2.5f, 1, false},    {2, 0x1.000002p50f, false},
               {2, 3e18f, false},  {1, inf, false},     {3, nan, false}};
  for (const auto& c : cases) {
    Workspace ws = dataOf(Data::Random, 20, 3, 9);
    ws.dataMatrix(17) = c.datum;
    ws.metricCode = c.metric;
    ws.methodCode = 1;
    EXPECT_EQ(cellsFromDataUsable(ws), c.usable) << "metric " << c.metric << ", datum " << c.datum;
  }
}

}  // namespace
}  // namespace grovan
