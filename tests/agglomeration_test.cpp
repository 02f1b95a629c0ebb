#include "cluster/agglomeration.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <numeric>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cluster/dissimilarity.h"
#include "core/fault.h"
#include "support/case_values.h"
#include "support/fault_capture.h"
#include "support/menu_choices.h"
#include "support/sanitizer_build.h"

namespace grovan {
namespace {

// ---------------------------------------------------------------- helpers

struct Pair {
  long i, j;
  Real32 value;
};

// n cases whose pairs hold distinct values 10 + cell, except the planted ones.
Workspace plantedPairs(int n, std::initializer_list<Pair> planted) {
  Workspace ws(n, 1);
  for (long k = 1; k <= ws.PAIR_COUNT; ++k) ws.dissimilarity(k) = static_cast<Real32>(10 + k);
  for (const Pair& p : planted) ws.dissimilarity(triangleIndex(p.i, p.j)) = p.value;
  return ws;
}

Workspace builtInAnalysis(Real32 method, Real32 metric, Real32 alpha = 0) {
  Workspace ws = standardisedCaseWorkspace();
  ws.methodCode = method;
  ws.metricCode = metric;
  ws.ALPHA = alpha;
  computeDissimilarities(ws);
  agglomerate(ws);
  return ws;
}

// A value as the report prints it: seven significant digits.
std::string sevenDigits(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6e", value);
  return text;
}

using testing::faultOf;

// What an agglomeration leaves: every cell, partner, level, size and flag,
// IER, the method code after and the fault it ended in, if any.
struct PlainResult {
  std::vector<Real32> cells, partner, level, size, absorbed;
  std::vector<std::int32_t> order;  // the case absorbed at each step
  Real32 ier = 0, methodCode = 0;
  std::optional<FaultCode> fault;
};

// The result as a workspace holds it.
PlainResult resultOf(Workspace& ws) {
  PlainResult r;
  for (long k = 1; k <= ws.PAIR_COUNT; ++k) r.cells.push_back(ws.dissimilarity(k));
  for (long i = 1; i <= ws.CASE_COUNT; ++i) {
    r.partner.push_back(ws.mergePartner(i));
    r.level.push_back(ws.mergeLevel(i));
    r.size.push_back(ws.clusterSize(i));
    r.absorbed.push_back(ws.absorbed(i));
  }
  for (long k = 1; k < ws.CASE_COUNT; ++k) r.order.push_back(ws.mergeOrder(k));
  r.methodCode = ws.methodCode;
  return r;
}

std::vector<std::uint32_t> bitsOf(const std::vector<Real32>& values) {
  std::vector<std::uint32_t> bits;
  for (Real32 v : values) bits.push_back(std::bit_cast<std::uint32_t>(v));
  return bits;
}

// Both ways of finding the pairs on one triangle: the scan's result on a
// copy must be the column minima's to the bit, which ws keeps.  A fault of
// both is raised again.
void agglomerateBothWays(Workspace& ws) {
  Workspace scanned = ws;
  const std::optional<FaultCode> scanFault =
      faultOf([&] { agglomerateBy(scanned, PairSearch::Scan); });
  const std::optional<FaultCode> fault =
      faultOf([&] { agglomerateBy(ws, PairSearch::ColumnMinima); });
  EXPECT_EQ(scanFault, fault);
  const PlainResult a = resultOf(scanned), b = resultOf(ws);
  EXPECT_EQ(bitsOf(a.cells), bitsOf(b.cells));
  EXPECT_EQ(bitsOf(a.partner), bitsOf(b.partner));
  EXPECT_EQ(bitsOf(a.level), bitsOf(b.level));
  EXPECT_EQ(bitsOf(a.size), bitsOf(b.size));
  EXPECT_EQ(a.order, b.order);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(scanned.IER), std::bit_cast<std::uint32_t>(ws.IER));
  if (fault) raiseFault(*fault);
}

void expectCompleteHierarchy(Workspace& ws, const std::string& what) {
  EXPECT_NE(ws.absorbed(1), 1) << what;
  EXPECT_EQ(ws.clusterSize(1), ws.CASE_COUNT) << what;
  for (long i = 2; i <= ws.CASE_COUNT; ++i) {
    EXPECT_EQ(ws.absorbed(i), 1) << what << ", case " << i;
    EXPECT_GE(ws.mergePartner(i), 1) << what << ", case " << i;
    EXPECT_LT(ws.mergePartner(i), i) << what << ", case " << i;
  }
}

// The step order replayed: each step absorbs a case that is still active
// into a smaller one that is still active, every case but 1 once; and the
// steps whose level is below the one before (the first step's below 0)
// are as many as IER's thousands.
void expectOrderAgreesWithMerges(Workspace& ws, const std::string& what) {
  const long n = ws.CASE_COUNT;
  std::vector<char> gone(static_cast<std::size_t>(n + 1), 0);
  Real32 previous = 0;
  long reversals = 0;
  for (long k = 1; k < n; ++k) {
    const long c = ws.mergeOrder(k);
    ASSERT_TRUE(c >= 2 && c <= n && !gone[c]) << what << ", step " << k << " absorbs " << c;
    const auto partner = static_cast<long>(ws.mergePartner(c));
    ASSERT_TRUE(partner >= 1 && partner < c && !gone[partner])
        << what << ", step " << k << " absorbs " << c << " into " << partner;
    gone[c] = 1;
    reversals += ws.mergeLevel(c) < previous;
    previous = ws.mergeLevel(c);
  }
  EXPECT_EQ(reversals, static_cast<long>(ws.IER) / 1000) << what;
}

// ------------------------------------------------------- built-in data set

struct Link {
  long partner;
  const char* level;  // as printed
};

void expectLinks(Workspace& ws, const Link (&links)[9], const char* what) {
  for (long i = 2; i <= 10; ++i) {
    const Link& link = links[i - 2];
    EXPECT_EQ(ws.mergePartner(i), link.partner) << what << ", case " << i;
    EXPECT_EQ(sevenDigits(ws.mergeLevel(i)), sevenDigits(std::stod(link.level)))
        << what << ", case " << i;
  }
}

TEST(Agglomeration, BuiltInSingleLinkEuclidean) {
  Workspace ws = builtInAnalysis(1, 2);
  const Link links[9] = {{1, ".1061763"}, {1, ".8916474"}, {1, ".5947768"},
                         {1, "1.526285"}, {1, "2.455292"}, {1, "2.377889"},
                         {1, "1.319067"}, {1, "1.289387"}, {9, ".5986456"}};
  expectLinks(ws, links, "single link");
  EXPECT_EQ(ws.IER, 0);
  const std::int32_t order[9] = {2, 4, 10, 3, 9, 8, 5, 7, 6};
  for (long k = 1; k <= 9; ++k) EXPECT_EQ(ws.mergeOrder(k), order[k - 1]) << "step " << k;
}

TEST(Agglomeration, BuiltInWard) {
  Workspace ws = builtInAnalysis(7, 2);
  const Link links[9] = {{1, "1.127341E-02"}, {1, "1.557312"}, {1, ".4961264"},
                         {1, "40.39269"},     {5, "11.66552"}, {5, "10.19793"},
                         {5, "5.033712"},     {8, "2.28705"},  {9, ".3583765"}};
  expectLinks(ws, links, "Ward");
  EXPECT_EQ(ws.IER, 0);
  const std::int32_t order[9] = {2, 10, 4, 3, 9, 8, 7, 6, 5};
  for (long k = 1; k <= 9; ++k) EXPECT_EQ(ws.mergeOrder(k), order[k - 1]) << "step " << k;
}

TEST(Agglomeration, BuiltInFlexibleStrategyAddsAFractionOfTheMergeLevel) {
  Workspace ws = builtInAnalysis(8, 2, 0.65f);
  // (1,2), then (9,10), then (1,4) at 0.65 x (0.6293 + 0.5948) + 0.3 x 0.1062.
  EXPECT_EQ(ws.mergePartner(2), 1);
  EXPECT_NEAR(ws.mergeLevel(2), 0.1062, 5e-5);
  EXPECT_EQ(ws.mergePartner(10), 9);
  EXPECT_NEAR(ws.mergeLevel(10), 0.5986, 5e-5);
  EXPECT_EQ(ws.mergePartner(4), 1);
  EXPECT_NEAR(ws.mergeLevel(4), 0.8275, 5e-5);
  EXPECT_EQ(ws.IER, 0);
}

TEST(Agglomeration, BuiltInDataHasNoIrregularityForAnyMenuChoice) {
  for (const testing::MenuChoice& c : testing::MENU_CHOICES) {
    const auto method = static_cast<Real32>(c.method);
    Workspace ws = builtInAnalysis(method, static_cast<Real32>(c.metricCode()), c.alphaValue);
    const std::string what = "method " + std::to_string(c.method) + ", metric " +
                             std::to_string(c.metricCode()) + ", alpha " +
                             std::to_string(c.alphaValue);
    EXPECT_EQ(ws.IER, 0) << what;
    EXPECT_EQ(ws.methodCode, method) << what;
    expectCompleteHierarchy(ws, what);
  }
}

TEST(Agglomeration, FlexibleStrategyWithAlphaZeroAlternatesAndIsIrregular) {
  // 7.5 rounds to formula 8; with ALPHA 0 every merge turns the distances
  // to case 1 into minus the level, then back.
  Workspace ws = builtInAnalysis(7.5f, 2, 0);
  EXPECT_EQ(ws.IER, 4007);
  EXPECT_EQ(ws.methodCode, 7.5f);
  int negative = 0;
  for (long i = 2; i <= 10; ++i) {
    EXPECT_NEAR(std::fabs(ws.mergeLevel(i)), 0.1062, 5e-5) << "case " << i;
    negative += ws.mergeLevel(i) < 0;
  }
  EXPECT_EQ(negative, 4);
  expectCompleteHierarchy(ws, "7.5");
}

TEST(Agglomeration, MergeLevelsOfSingleAndCompleteLinkAreOriginalCells) {
  for (Real32 method : {1.0f, 2.0f}) {
    for (Real32 metric : {1.0f, 2.0f, 3.0f}) {
      Workspace ws = standardisedCaseWorkspace();
      ws.methodCode = method;
      ws.metricCode = metric;
      computeDissimilarities(ws);
      std::vector<Real32> cells;
      for (long k = 1; k <= 45; ++k) cells.push_back(ws.dissimilarity(k));
      agglomerate(ws);
      for (long i = 2; i <= 10; ++i)
        EXPECT_NE(std::find(cells.begin(), cells.end(), ws.mergeLevel(i)), cells.end())
            << "method " << method << ", metric " << metric << ", case " << i;
    }
  }
}

// ----------------------------------------------------- the eight formulas

// Four cases: 1 and 2 close, 3 near both, 4 far.  The first step merges
// (1,2) at 1 and the second (1,3); the third merges case 4, at a level
// that each formula reaches differently (worked out by hand).
Workspace fourCases() {
  Workspace ws(4, 1);
  const Real32 cells[] = {1, 2, 2, 10, 10, 16};  // (1,2) (1,3) (2,3) (1,4) (2,4) (3,4)
  for (long k = 1; k <= 6; ++k) ws.dissimilarity(k) = cells[k - 1];
  return ws;
}

TEST(Agglomeration, EachFormulaGivesItsOwnLevels) {
  struct Case {
    Real32 method;
    double second, third;
  };
  const Case cases[] = {
      {1, 2, 10},
      {2, 2, 16},
      {3, 2, 13},                                // (10 + 16) / 2, the sizes play no part
      {4, 2, 12},                                // (2 x 10 + 1 x 16) / 3
      {5, 1.75, 12.4375},                        // (9.75 + 16) / 2 - 1.75 / 4
      {6, 1.75, (19.5 + 16 - 3.5 / 3) / 3},      // x = 1/3: x (2 x 9.75 + (16 - 2x x 1.75))
      {7, 7.0 / 3, (39 + 32 - 7.0 / 3) / 4},     // (3 x 13 + (2 x 16 - 7/3)) / 4
      {8, 2.9, 0.65 * (13.3 + 16) + 0.3 * 2.9},  // ALPHA 0.65
  };
  for (const Case& c : cases) {
    Workspace ws = fourCases();
    ws.methodCode = c.method;
    ws.ALPHA = 0.65f;
    agglomerate(ws);
    EXPECT_EQ(ws.mergePartner(2), 1) << "method " << c.method;
    EXPECT_EQ(ws.mergeLevel(2), 1) << "method " << c.method;
    EXPECT_EQ(ws.mergePartner(3), 1) << "method " << c.method;
    EXPECT_NEAR(ws.mergeLevel(3), c.second, 1e-6 * c.second) << "method " << c.method;
    EXPECT_EQ(ws.mergePartner(4), 1) << "method " << c.method;
    EXPECT_NEAR(ws.mergeLevel(4), c.third, 1e-6 * c.third) << "method " << c.method;
    EXPECT_EQ(ws.clusterSize(1), 4) << "method " << c.method;
    EXPECT_EQ(ws.IER, 0) << "method " << c.method;
  }
}

TEST(Agglomeration, IntermediateStoresArePartOfTheResult) {
  // Ward: t = 2 d1 + (2 d2 - dmin) rounded to a float before the division
  // by 3 gives 2.15201974; dividing the unrounded t would give 2.15201998.
  Workspace ward =
      plantedPairs(3, {{1, 2, 0.479652733f}, {1, 3, 1.97944498f}, {2, 3, 1.48841119f}});
  ward.methodCode = 7;
  agglomerate(ward);
  EXPECT_EQ(ward.mergeLevel(3), 2.15201974f);
  // Centroid: the last step has nI = 2, nJ = 1 and x = 1/3 rounded to a
  // float; with the exact third the level would be 2.18335629.
  Workspace centroid = plantedPairs(4, {{1, 2, 0.132776439f},
                                        {1, 3, 1.96491528f},
                                        {2, 3, 1.27534413f},
                                        {1, 4, 2.63176608f},
                                        {2, 4, 2.22598839f},
                                        {3, 4, 2.81666017f}});
  centroid.methodCode = 6;
  agglomerate(centroid);
  EXPECT_EQ(centroid.mergePartner(3), 1);
  EXPECT_EQ(centroid.mergeLevel(4), 2.18335652f);
}

TEST(Agglomeration, MethodCodeOutOfRangeBecomesWardAndAHalfGoesToEven) {
  const double ward = (39 + 32 - 7.0 / 3) / 4;
  struct Case {
    Real32 code, codeAfter;
    double third;
  };
  const Case cases[] = {
      {0, 7, ward},     {9, 7, ward},     {-3, 7, ward},
      {0.6f, 7, ward},  {8.01f, 7, ward}, {2.5f, 2.5f, 16},
      {3.5f, 3.5f, 12}, {1.4f, 1.4f, 10}, {7.5f, 7.5f, 0.65 * (13.3 + 16) + 0.3 * 2.9},
  };
  for (const Case& c : cases) {
    Workspace ws = fourCases();
    ws.methodCode = c.code;
    ws.ALPHA = 0.65f;
    agglomerate(ws);
    EXPECT_EQ(ws.methodCode, c.codeAfter) << "code " << c.code;
    EXPECT_NEAR(ws.mergeLevel(4), c.third, 1e-6 * c.third) << "code " << c.code;
  }
}

// -------------------------------------------------- ties and reversals

struct IrregularCase {
  const char* what;
  Real32 method;
  Workspace ws;
  Real32 ier;
  std::vector<Link> links;  // partner and level of cases 2, 3, ... (level "" = not checked)
};

TEST(Agglomeration, TiesAndReversals) {
  IrregularCase cases[] = {
      {"tied pairs sharing a case: the later merged, IER + 1",
       1,
       plantedPairs(7, {{2, 5, 1}, {2, 7, 1}}),
       1,
       {{0, ""}, {0, ""}, {0, ""}, {2, "1"}, {0, ""}, {2, "1"}}},
      {"disjoint tied pairs: the later in scan order merged first, no IER, no reversal",
       1,
       plantedPairs(5, {{1, 4, 1}, {2, 3, 1}}),
       0,
       {{0, ""}, {2, "1"}, {1, "1"}}},
      // Step 1 compares only (2,5) and (3,4), which are disjoint; step 2
      // then meets (1,2) and (2,5), which share case 2.
      {"three tied pairs: only the last two compared",
       1,
       plantedPairs(6, {{1, 2, 1}, {2, 5, 1}, {3, 4, 1}}),
       1,
       {{1, "1"}, {0, ""}, {3, "1"}, {2, "1"}}},
      // Step 1 absorbs case 3, one of three cells at 1 in the column of
      // case 4; step 2 then meets (1,4) and (2,4), which share case 4.
      {"three tied in one column, one absorbed: the other two still tie",
       1,
       plantedPairs(4, {{1, 2, 5}, {1, 3, 5}, {2, 3, 0.5f}, {1, 4, 1}, {2, 4, 1}, {3, 4, 1}}),
       1,
       {{1, "1"}, {2, ".5"}, {2, "1"}}},
      {"a tie above the final minimum does not count",
       1,
       plantedPairs(3, {{1, 2, 2}, {1, 3, 2}, {2, 3, 1}}),
       0,
       {{1, "2"}, {2, "1"}}},
      {"median method going down: IER + 1000",
       5,
       plantedPairs(3, {{1, 2, 1}, {1, 3, 1.1f}, {2, 3, 1.1f}}),
       1000,
       {{1, "1"}, {1, ".85"}}},
      {"centroid method going down: IER + 1000",
       6,
       plantedPairs(3, {{1, 2, 1}, {1, 3, 1.1f}, {2, 3, 1.1f}}),
       1000,
       {{1, "1"}, {1, ".85"}}},
  };
  for (IrregularCase& c : cases) {
    c.ws.methodCode = c.method;
    agglomerateBothWays(c.ws);
    EXPECT_EQ(c.ws.IER, c.ier) << c.what;
    for (std::size_t k = 0; k < c.links.size(); ++k) {
      const long i = static_cast<long>(k) + 2;
      if (c.links[k].partner == 0) continue;
      EXPECT_EQ(c.ws.mergePartner(i), c.links[k].partner) << c.what << ", case " << i;
      EXPECT_NEAR(c.ws.mergeLevel(i), std::stod(c.links[k].level), 1e-6)
          << c.what << ", case " << i;
    }
    expectCompleteHierarchy(c.ws, c.what);
  }
}

// ------------------------------------------- beyond the search's start

TEST(Agglomeration, PairsAboveTheSearchStartAreStillMergedByTheSameRules) {
  const Real32 start = SEARCH_START_LEVEL;
  struct Case {
    const char* what;
    Workspace ws;
    Real32 ier;
    std::vector<Link> links;
  };
  Case cases[] = {
      {"every pair above the start level: the smallest merged",
       plantedPairs(3, {{1, 2, 3e38f}, {1, 3, 2e38f}, {2, 3, 2.5e38f}}),
       0,
       {{1, "2.5e38"}, {1, "2e38"}}},
      {"all tied above the start level: the last merged, the tie counted",
       plantedPairs(3, {{1, 2, 3e38f}, {1, 3, 3e38f}, {2, 3, 3e38f}}),
       1,
       {{1, "3e38"}, {2, "3e38"}}},
      {"the largest Real32 is a level like any other",
       plantedPairs(3,
                    {{1, 2, std::numeric_limits<Real32>::max()}, {1, 3, 2e38f}, {2, 3, 2.5e38f}}),
       0,
       {{1, "2.5e38"}, {1, "2e38"}}},
      {"one pair at exactly the start level ties with nothing",
       plantedPairs(2, {{1, 2, start}}),
       0,
       {{1, "1.7014121e38"}}},
  };
  for (Case& c : cases) {
    c.ws.methodCode = 1;
    agglomerateBothWays(c.ws);
    EXPECT_EQ(c.ws.IER, c.ier) << c.what;
    for (std::size_t k = 0; k < c.links.size(); ++k) {
      const long i = static_cast<long>(k) + 2;
      EXPECT_EQ(c.ws.mergePartner(i), c.links[k].partner) << c.what << ", case " << i;
      EXPECT_EQ(c.ws.mergeLevel(i), std::stof(c.links[k].level)) << c.what << ", case " << i;
    }
    expectCompleteHierarchy(c.ws, c.what);
  }
}

TEST(Agglomeration, CellsThatCompareWithNothingStillGiveACompleteHierarchy) {
  // No stored value is a NaN, but a workspace filled by hand can hold them:
  // the first active pair in scan order is then merged at its value.
  const Real32 nan = std::numeric_limits<Real32>::quiet_NaN();
  Workspace ws = plantedPairs(3, {{1, 2, nan}, {1, 3, nan}, {2, 3, nan}});
  ws.methodCode = 1;
  agglomerateBothWays(ws);
  EXPECT_EQ(ws.mergePartner(2), 1);
  EXPECT_EQ(ws.mergePartner(3), 1);
  EXPECT_EQ(ws.IER, 0);
  expectCompleteHierarchy(ws, "NaN cells");
}

TEST(Agglomeration, AnUpdateBeyondTheLargestReal32IsAnOverflow) {
  // Ward: t = 2 x 3e38 + (2 x 3e38 - 1) cannot be stored.
  Workspace ward = plantedPairs(3, {{1, 2, 1}, {1, 3, 3e38f}, {2, 3, 3e38f}});
  ward.methodCode = 7;
  EXPECT_EQ(faultOf([&] { agglomerateBothWays(ward); }), FaultCode::Overflow);
  // The plain mean forms 6e38 only as an intermediate: no fault.
  Workspace mean = plantedPairs(3, {{1, 2, 1}, {1, 3, 3e38f}, {2, 3, 3e38f}});
  mean.methodCode = 3;
  EXPECT_EQ(faultOf([&] { agglomerateBothWays(mean); }), std::nullopt);
  EXPECT_EQ(mean.mergeLevel(3), 3e38f);
}

// The address of the overflow an agglomeration ends in, or "" for none.
std::string overflowAddress(Workspace& ws) {
  try {
    agglomerate(ws);
  } catch (const Fault& fault) {
    if (fault.code() == FaultCode::Overflow) return faultAddress(fault.where());
  }
  return "";
}

// Each formula that can overflow names a place of its own: the address
// tells which update it was.
TEST(Agglomeration, EachFormulasOverflowHasAnAddressOfItsOwn) {
  struct Case {
    Real32 method;
    Real32 lowest;  // the first merge's level; the other two cells are 3e38
  };
  // The median and the centroid add a part of a level far below zero; Ward
  // and the flexible strategy weigh the two large cells up.
  const Case cases[] = {{5, -3e38f}, {6, -3e38f}, {7, 1}, {8, 1}};
  std::vector<std::string> addresses;
  for (const Case& c : cases) {
    Workspace ws = plantedPairs(3, {{1, 2, c.lowest}, {1, 3, 3e38f}, {2, 3, 3e38f}});
    ws.methodCode = c.method;
    ws.ALPHA = 0.65f;
    addresses.push_back(overflowAddress(ws));
    EXPECT_NE(addresses.back(), "") << "method " << c.method;
  }
  std::sort(addresses.begin(), addresses.end());
  EXPECT_EQ(std::adjacent_find(addresses.begin(), addresses.end()), addresses.end());
}

TEST(Agglomeration, FewCases) {
  Workspace one(1, 1);
  one.methodCode = 1;
  agglomerateBothWays(one);
  EXPECT_EQ(one.IER, 0);
  EXPECT_EQ(one.clusterSize(1), 1);
  EXPECT_NE(one.absorbed(1), 1);

  Workspace two = plantedPairs(2, {{1, 2, 4}});
  two.methodCode = 7;
  agglomerateBothWays(two);
  EXPECT_EQ(two.mergePartner(2), 1);
  EXPECT_EQ(two.mergeLevel(2), 4);
  EXPECT_EQ(two.clusterSize(1), 2);
}

TEST(Agglomeration, ASecondCallStartsAfresh) {
  Workspace ws = standardisedCaseWorkspace();
  ws.methodCode = 5;
  ws.metricCode = 2;
  computeDissimilarities(ws);
  agglomerate(ws);
  const Workspace first = ws;
  computeDissimilarities(ws);
  agglomerate(ws);
  for (long i = 2; i <= 10; ++i) {
    EXPECT_EQ(ws.mergePartner(i), const_cast<Workspace&>(first).mergePartner(i)) << "case " << i;
    EXPECT_EQ(ws.mergeLevel(i), const_cast<Workspace&>(first).mergeLevel(i)) << "case " << i;
  }
  EXPECT_EQ(ws.IER, first.IER);
  EXPECT_EQ(ws.clusterSize(1), 10);
}

// ------------------------------------- independent checks on random data

// The long checks run on fewer cases under the sanitizers.
constexpr int THOUSANDS = testing::SANITIZED_BUILD ? 300 : 2000;

struct RandomData {
  Workspace ws;
  std::vector<std::vector<double>> points;  // the data, case by case
  std::vector<Real32> original;             // the dissimilarities before merging

  double distance(long i, long j) const {
    return original[static_cast<std::size_t>(triangleIndex(std::min(i, j), std::max(i, j)))];
  }
};

RandomData randomData(int n, unsigned seed, Real32 method) {
  std::mt19937 random(seed);
  std::normal_distribution<float> value(0, 1);
  const int variables = 3;
  RandomData data{Workspace(n, variables), {}, {}};
  Workspace& ws = data.ws;
  for (long k = 1; k <= n * variables; ++k) ws.dataMatrix(k) = value(random);
  ws.methodCode = method;
  ws.metricCode = 2;
  computeDissimilarities(ws);
  data.points.assign(static_cast<std::size_t>(n + 1), std::vector<double>(variables));
  for (long i = 1; i <= n; ++i)
    for (long v = 0; v < variables; ++v) data.points[i][v] = ws.dataMatrix(i + v * n);
  data.original.assign(1, 0);
  for (long k = 1; k <= ws.PAIR_COUNT; ++k) data.original.push_back(ws.dissimilarity(k));
  agglomerate(ws);
  return data;
}

using Cluster = std::vector<long>;

// The linkage of two clusters from the original data, each in its own way.
enum class Linkage { Largest, Mean, TwiceWardGrowth };

double linkageOf(const RandomData& d, Linkage linkage, const Cluster& a, const Cluster& b) {
  if (linkage == Linkage::TwiceWardGrowth) {
    // Ward's update of squared Euclidean distances keeps, for every pair of
    // clusters, 2 nA nB / (nA + nB) |cA - cB|^2, which is twice the growth
    // of the within-cluster sum of squares when A and B are joined (two
    // single cases start at their squared distance, twice the growth
    // 1/2 |a - b|^2).  The sums are worked out from the points.
    const auto sumOfSquares = [&](const Cluster& members) {
      const std::size_t variables = d.points[1].size();
      std::vector<double> centre(variables, 0);
      for (long i : members)
        for (std::size_t v = 0; v < variables; ++v)
          centre[v] += d.points[i][v] / static_cast<double>(members.size());
      double sum = 0;
      for (long i : members)
        for (std::size_t v = 0; v < variables; ++v) sum += std::pow(d.points[i][v] - centre[v], 2);
      return sum;
    };
    Cluster joined = a;
    joined.insert(joined.end(), b.begin(), b.end());
    return 2 * (sumOfSquares(joined) - sumOfSquares(a) - sumOfSquares(b));
  }
  double largest = 0, sum = 0;
  for (long i : a)
    for (long j : b) {
      largest = std::max(largest, d.distance(i, j));
      sum += d.distance(i, j);
    }
  return linkage == Linkage::Largest ? largest : sum / static_cast<double>(a.size() * b.size());
}

// The linkage between every two clusters at once, from one pass over the
// pairs of cases (Ward's from the centres): clusterOf gives each case's
// cluster, the result is indexed by the clusters' representatives.
std::vector<std::vector<double>> allLinkages(const RandomData& d, Linkage linkage,
                                             const std::vector<Cluster>& clusters) {
  const long n = d.ws.CASE_COUNT;
  const auto size = static_cast<std::size_t>(n + 1);
  std::vector<std::vector<double>> result(size, std::vector<double>(size, 0));
  if (linkage == Linkage::TwiceWardGrowth) {
    const std::size_t variables = d.points[1].size();
    std::vector<std::vector<double>> centre(size, std::vector<double>(variables, 0));
    for (long c = 1; c <= n; ++c)
      for (long i : clusters[c])
        for (std::size_t v = 0; v < variables; ++v)
          centre[c][v] += d.points[i][v] / static_cast<double>(clusters[c].size());
    for (long a = 1; a <= n; ++a)
      for (long b = a + 1; b <= n; ++b) {
        if (clusters[a].empty() || clusters[b].empty()) continue;
        double squared = 0;
        for (std::size_t v = 0; v < variables; ++v)
          squared += std::pow(centre[a][v] - centre[b][v], 2);
        const auto na = static_cast<double>(clusters[a].size());
        const auto nb = static_cast<double>(clusters[b].size());
        result[a][b] = 2 * na * nb / (na + nb) * squared;
      }
    return result;
  }
  std::vector<long> clusterOf(size, 0);
  for (long c = 1; c <= n; ++c)
    for (long i : clusters[c]) clusterOf[i] = c;
  for (long j = 2; j <= n; ++j)
    for (long i = 1; i < j; ++i) {
      const long a = std::min(clusterOf[i], clusterOf[j]), b = std::max(clusterOf[i], clusterOf[j]);
      if (a == b) continue;
      const double value = d.distance(i, j);
      result[a][b] =
          linkage == Linkage::Largest ? std::max(result[a][b], value) : result[a][b] + value;
    }
  if (linkage == Linkage::Mean)
    for (long a = 1; a <= n; ++a)
      for (long b = a + 1; b <= n; ++b)
        if (!clusters[a].empty() && !clusters[b].empty())
          result[a][b] /= static_cast<double>(clusters[a].size() * clusters[b].size());
  return result;
}

// Replays the merges in the order of their levels and checks each: the
// partner represents its cluster and is smaller, and the level is the
// linkage of the two clusters.  At some of the merges (all of them up to
// 100 cases, 12 spread over the run beyond) it also checks that no other
// pair of clusters was closer.
void checkMergesAgainst(RandomData& d, Linkage linkage, double tolerance, const std::string& what) {
  Workspace& ws = d.ws;
  const long n = ws.CASE_COUNT;
  std::vector<long> order(static_cast<std::size_t>(n - 1));
  std::iota(order.begin(), order.end(), 2);
  std::stable_sort(order.begin(), order.end(),
                   [&](long a, long b) { return ws.mergeLevel(a) < ws.mergeLevel(b); });
  const long every = n <= 100 ? 1 : n / 12;
  std::vector<Cluster> clusters(static_cast<std::size_t>(n + 1));
  for (long i = 1; i <= n; ++i) clusters[i] = {i};
  for (std::size_t step = 0; step < order.size(); ++step) {
    const long absorbedCase = order[step];
    const auto partner = static_cast<long>(ws.mergePartner(absorbedCase));
    ASSERT_LT(partner, absorbedCase) << what;
    ASSERT_FALSE(clusters[partner].empty())
        << what << ": partner " << partner << " no longer represents a cluster";
    ASSERT_FALSE(clusters[absorbedCase].empty())
        << what << ": case " << absorbedCase << " absorbed twice";
    const double level = linkageOf(d, linkage, clusters[partner], clusters[absorbedCase]);
    const double slack = tolerance * std::max(1.0, std::fabs(level));
    ASSERT_NEAR(ws.mergeLevel(absorbedCase), level, slack) << what << ", case " << absorbedCase;
    if (static_cast<long>(step) % every == 0) {
      const auto linkages = allLinkages(d, linkage, clusters);
      for (long a = 1; a <= n; ++a) {
        for (long b = a + 1; b <= n && !clusters[a].empty(); ++b) {
          if (clusters[b].empty()) continue;
          ASSERT_GE(linkages[a][b], level - slack) << what << ": clusters " << a << ", " << b;
        }
      }
    }
    clusters[partner].insert(clusters[partner].end(), clusters[absorbedCase].begin(),
                             clusters[absorbedCase].end());
    clusters[absorbedCase].clear();
  }
}

TEST(AgglomerationOnRandomData, SingleLinkLevelsAreTheMinimumSpanningTree) {
  for (int n : {10, 23, 60, THOUSANDS}) {
    RandomData d = randomData(n, static_cast<unsigned>(n), 1);
    // Prim's tree over the original dissimilarities.
    std::vector<double> reach(static_cast<std::size_t>(n + 1),
                              std::numeric_limits<double>::infinity());
    std::vector<bool> inTree(static_cast<std::size_t>(n + 1), false);
    std::vector<double> edges;
    reach[1] = 0;
    for (int step = 0; step < n; ++step) {
      long next = 0;
      for (long i = 1; i <= n; ++i)
        if (!inTree[i] && (next == 0 || reach[i] < reach[next])) next = i;
      inTree[next] = true;
      if (step > 0) edges.push_back(reach[next]);
      for (long i = 1; i <= n; ++i)
        if (!inTree[i]) reach[i] = std::min(reach[i], d.distance(next, i));
    }
    std::vector<double> levels;
    for (long i = 2; i <= n; ++i) levels.push_back(d.ws.mergeLevel(i));
    std::sort(edges.begin(), edges.end());
    std::sort(levels.begin(), levels.end());
    EXPECT_EQ(levels, edges) << n << " cases";
    EXPECT_EQ(d.ws.IER, 0);
    expectCompleteHierarchy(d.ws, std::to_string(n) + " cases");
  }
}

TEST(AgglomerationOnRandomData, CompleteLinkMergesAtTheLargestOriginalDistance) {
  for (int n : {10, 31, 60, THOUSANDS}) {
    RandomData d = randomData(n, static_cast<unsigned>(100 + n), 2);
    checkMergesAgainst(d, Linkage::Largest, 0, "complete link, " + std::to_string(n) + " cases");
  }
}

TEST(AgglomerationOnRandomData, SizeWeightedAverageMergesAtTheMeanOriginalDistance) {
  for (int n : {10, 31, 60, THOUSANDS}) {
    RandomData d = randomData(n, static_cast<unsigned>(200 + n), 4);
    checkMergesAgainst(d, Linkage::Mean, 1e-5, "weighted average, " + std::to_string(n) + " cases");
  }
}

TEST(AgglomerationOnRandomData, WardMergesAtTwiceTheGrowthOfTheSumOfSquares) {
  for (int n : {10, 31, 60, THOUSANDS}) {
    RandomData d = randomData(n, static_cast<unsigned>(300 + n), 7);
    checkMergesAgainst(d, Linkage::TwiceWardGrowth, 1e-4, "Ward, " + std::to_string(n) + " cases");
    EXPECT_EQ(d.ws.IER, 0);
  }
}

// ------------------------------- against the steps as plainly written

// The merges one step after another as they read: every pair tested for
// absorbed cases, every cell found through triangleIndex, every formula
// with all its operations per cell, the divisions at Extended precision.
Real32 plainFormula(long formula, Real32 d1f, Real32 d2f, Real32 dminf, Real32 nIf, Real32 nJf,
                    Real32 nKf, Real32 alphaf) {
  const Extended d1 = d1f, d2 = d2f, dmin = dminf, nI = nIf, nJ = nJf, nK = nKf, alpha = alphaf;
  switch (formula) {
    case 1:
      return d2f < d1f ? d2f : d1f;
    case 2:
      return d2f > d1f ? d2f : d1f;
    case 3:
      return store((d1 + d2) * 0.5);
    case 4:
      return store(divide(nI * d1 + nJ * d2, nI + nJ));
    case 5:
      return store((d1 + d2) * 0.5 - 0.25 * dmin);
    case 6: {
      const Extended x = store(divide(1.0, nI + nJ));
      return store(x * (nI * d1 + (nJ * d2 - ((nI * nJ) * x) * dmin)));
    }
    case 7: {
      const Real32 t = store((nI + nK) * d1 + ((nJ + nK) * d2 - nK * dmin));
      return store(divide(t, (nK + nI) + nJ));
    }
    default:
      return store((d1 + d2) * alpha - (1.0 - 2.0 * alpha) * dmin);
  }
}

// The search from the start level, then from infinity when no pair
// qualified; when none qualified either time (every active pair a NaN),
// the first active pair in scan order.  The pairs are held in a square
// table, pair (i, j), i < j, in row i, so that the scan reads along its
// rows; the triangle gets them back at the end.
PlainResult plainAgglomeration(Workspace ws) {
  Real32 ier = 0;
  std::optional<FaultCode> fault;
  const long n = ws.CASE_COUNT;
  std::vector<Real32> square(static_cast<std::size_t>((n + 1) * (n + 1)));
  auto cell = [&](long a, long b) -> Real32& {
    return square[static_cast<std::size_t>(std::min(a, b) * (n + 1) + std::max(a, b))];
  };
  for (long j = 2; j <= n; ++j)
    for (long i = 1; i < j; ++i) cell(i, j) = ws.dissimilarity(triangleIndex(i, j));
  std::vector<char> absorbed(static_cast<std::size_t>(n + 1), 0);
  std::vector<std::int32_t> order;
  try {
    if (!(ws.methodCode >= 1 && ws.methodCode <= 8)) ws.methodCode = 7;
    const long formula = wholeNumber(ws.methodCode);
    for (long i = 1; i <= n; ++i) ws.absorbed(i) = 0, ws.clusterSize(i) = 1;
    Real32 previous = 0;
    for (long step = 1; step < n; ++step) {
      long low = 0, high = 0, tiedLow = 0, tiedHigh = 0;
      bool tied = false;
      // The reference's own statement of the start level, not the constant
      // of the code it checks.
      for (const Real32 start : {std::bit_cast<Real32>(std::uint32_t{0x7F000001}),
                                 std::numeric_limits<Real32>::infinity()}) {
        if (low != 0) break;
        Real32 best = start;
        for (long i = 1; i < n; ++i) {
          if (absorbed[i]) continue;
          const Real32* row = &cell(i, i + 1) - (i + 1);  // row[j] is cell (i, j)
          for (long j = i + 1; j <= n; ++j) {
            if (absorbed[j] || !(row[j] <= best)) continue;
            tied = row[j] == best;
            if (tied) tiedLow = low, tiedHigh = high;
            low = i, high = j, best = row[j];
          }
        }
      }
      for (long i = 1; low == 0 && i <= n; ++i)
        if (!absorbed[i]) low = i;
      for (long j = low + 1; high == 0 && j <= n; ++j)
        if (!absorbed[j]) high = j;
      const Real32 level = cell(low, high);
      if (tied && (tiedLow == low || tiedLow == high || tiedHigh == low || tiedHigh == high))
        ier = store(ier + Extended{1});
      absorbed[high] = 1;
      ws.absorbed(high) = 1;
      ws.mergePartner(high) = static_cast<Real32>(low);
      ws.mergeLevel(high) = level;
      order.push_back(static_cast<std::int32_t>(high));
      for (long k = 1; k <= n; ++k) {
        if (absorbed[k] || k == low) continue;
        cell(k, low) =
            plainFormula(formula, cell(k, low), cell(k, high), level, ws.clusterSize(low),
                         ws.clusterSize(high), ws.clusterSize(k), ws.ALPHA);
      }
      ws.clusterSize(low) = store(Extended{ws.clusterSize(low)} + ws.clusterSize(high));
      if (level < previous) ier = store(ier + Extended{1000});
      previous = level;
    }
  } catch (const Fault& f) {
    fault = f.code();
  }
  for (long j = 2; j <= n; ++j)
    for (long i = 1; i < j; ++i) ws.dissimilarity(triangleIndex(i, j)) = cell(i, j);
  PlainResult r = resultOf(ws);
  r.ier = ier;
  r.fault = fault;
  r.order = order;
  return r;
}

// Partners, levels, sizes, flags, step order and IER, bit for bit; the
// cells are left out (single link's tree leaves them as they were).
void expectSameResultAndIER(const PlainResult& a, Real32 aIER, const PlainResult& b, Real32 bIER,
                            const std::string& what) {
  EXPECT_EQ(bitsOf(a.partner), bitsOf(b.partner)) << what;
  EXPECT_EQ(bitsOf(a.level), bitsOf(b.level)) << what;
  EXPECT_EQ(bitsOf(a.size), bitsOf(b.size)) << what;
  EXPECT_EQ(bitsOf(a.absorbed), bitsOf(b.absorbed)) << what;
  EXPECT_EQ(a.order, b.order) << what;
  EXPECT_EQ(std::bit_cast<std::uint32_t>(aIER), std::bit_cast<std::uint32_t>(bIER)) << what;
}

// How many runs the spanning tree made (rather than falling back).
long treeRuns = 0;

// Runs both on the same triangle and compares every cell, partner, level,
// size and flag bit for bit, the fault, IER and the method code after.
// Tells whether the run ended in a fault.
bool expectSameAsPlainSteps(Workspace& ws, const std::string& what) {
  const PlainResult expected = plainAgglomeration(ws);
  // The scan, which runs only for a few cases, takes N^3 time: it is left
  // out beyond a few hundred.
  if (ws.CASE_COUNT <= 300) {
    Workspace scanned = ws;
    const std::optional<FaultCode> scanFault =
        faultOf([&] { agglomerateBy(scanned, PairSearch::Scan); });
    const PlainResult byScan = resultOf(scanned);
    EXPECT_EQ(scanFault, expected.fault) << what << ", scan";
    EXPECT_EQ(bitsOf(byScan.cells), bitsOf(expected.cells)) << what << ", scan";
    EXPECT_EQ(bitsOf(byScan.partner), bitsOf(expected.partner)) << what << ", scan";
    EXPECT_EQ(bitsOf(byScan.level), bitsOf(expected.level)) << what << ", scan";
    EXPECT_EQ(bitsOf(byScan.size), bitsOf(expected.size)) << what << ", scan";
    if (!scanFault) {
      EXPECT_EQ(byScan.order, expected.order) << what << ", scan";
    }
    if (!scanFault) {
      EXPECT_EQ(scanned.IER, expected.ier) << what << ", scan";
    }
  }
  // Teams of threads that share out every step, however small, in slices
  // joined in order: the same result again.  A step that might fault runs
  // on one thread, so that a fault leaves the cells as the plain order does.
  for (const int team : {2, 3, 7}) {
    Workspace shared = ws;
    const std::optional<FaultCode> sharedFault =
        faultOf([&] { agglomerateBy(shared, PairSearch::ColumnMinima, team); });
    const PlainResult got = resultOf(shared);
    const std::string by = what + ", a team of " + std::to_string(team);
    EXPECT_EQ(sharedFault, expected.fault) << by;
    EXPECT_EQ(bitsOf(got.cells), bitsOf(expected.cells)) << by;
    EXPECT_EQ(bitsOf(got.partner), bitsOf(expected.partner)) << by;
    EXPECT_EQ(bitsOf(got.level), bitsOf(expected.level)) << by;
    EXPECT_EQ(bitsOf(got.size), bitsOf(expected.size)) << by;
    if (!sharedFault) {
      EXPECT_EQ(got.order, expected.order) << by;
    }
    if (!sharedFault) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(shared.IER),
                std::bit_cast<std::uint32_t>(expected.ier))
          << by;
    }
  }
  // Single link's spanning tree, alone and with teams that share out every
  // step: the same steps, the triangle left as it was.  The other methods
  // fall back to the column minima, and so does single link where it must.
  for (const int team : {0, 3}) {
    Workspace along = ws;
    std::optional<PairSearch> way;
    const std::optional<FaultCode> treeFault =
        faultOf([&] { way = agglomerateBy(along, PairSearch::SpanningTree, team); });
    const PlainResult got = resultOf(along);
    const std::string by = what + ", spanning tree, team " + std::to_string(team);
    EXPECT_EQ(treeFault, expected.fault) << by;
    if (treeFault) continue;
    if (way == PairSearch::SpanningTree) {
      ++treeRuns;
      EXPECT_EQ(wholeNumber(along.methodCode), 1) << by;
      EXPECT_EQ(bitsOf(got.cells), bitsOf(resultOf(ws).cells)) << by;
    } else {
      EXPECT_EQ(way, PairSearch::ColumnMinima) << by;
      EXPECT_EQ(bitsOf(got.cells), bitsOf(expected.cells)) << by;
    }
    EXPECT_EQ(bitsOf(got.partner), bitsOf(expected.partner)) << by;
    EXPECT_EQ(bitsOf(got.level), bitsOf(expected.level)) << by;
    EXPECT_EQ(bitsOf(got.size), bitsOf(expected.size)) << by;
    EXPECT_EQ(bitsOf(got.absorbed), bitsOf(expected.absorbed)) << by;
    EXPECT_EQ(got.order, expected.order) << by;
    EXPECT_EQ(std::bit_cast<std::uint32_t>(along.IER), std::bit_cast<std::uint32_t>(expected.ier))
        << by;
  }
  const std::optional<FaultCode> fault =
      faultOf([&] { agglomerateBy(ws, PairSearch::ColumnMinima); });
  const PlainResult got = resultOf(ws);
  EXPECT_EQ(fault, expected.fault) << what;
  EXPECT_EQ(bitsOf(got.cells), bitsOf(expected.cells)) << what;
  EXPECT_EQ(bitsOf(got.partner), bitsOf(expected.partner)) << what;
  EXPECT_EQ(bitsOf(got.level), bitsOf(expected.level)) << what;
  EXPECT_EQ(bitsOf(got.size), bitsOf(expected.size)) << what;
  EXPECT_EQ(bitsOf(got.absorbed), bitsOf(expected.absorbed)) << what;
  if (!fault) {
    EXPECT_EQ(std::bit_cast<std::uint32_t>(ws.IER), std::bit_cast<std::uint32_t>(expected.ier))
        << what;
    EXPECT_EQ(got.order, expected.order) << what;
    expectOrderAgreesWithMerges(ws, what);
  }
  EXPECT_EQ(std::bit_cast<std::uint32_t>(ws.methodCode),
            std::bit_cast<std::uint32_t>(expected.methodCode))
      << what;
  return fault.has_value();
}

// Triangles of few distinct values, so that ties of every kind abound,
// with now and then a value above the search's start, a negative one or
// one large enough to overflow an update.  Sizes up to 300 cases.
TEST(AgglomerationAgainstPlainSteps, EveryCellLevelAndCountIsTheSameBitForBit) {
  const Real32 rare[] = {3e38f, 2e38f, SEARCH_START_LEVEL, -1, -0.0f, 0.25f, 1e-40f};
  const Real32 methods[] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 9, 2.5f, 7.5f};
  std::mt19937 random(2024);
  int ties = 0, faults = 0;
  const long treeRunsBefore = treeRuns;
  for (int round = 0; round < 1500; ++round) {
    const int n = round % 300 == 0 ? 257 + round % 43 : 2 + static_cast<int>(random() % 40);
    Workspace ws(n, 1);
    const int levels = 1 + static_cast<int>(random() % 6);
    for (long k = 1; k <= ws.PAIR_COUNT; ++k)
      ws.dissimilarity(k) = random() % 25 == 0 ? rare[random() % std::size(rare)]
                                               : static_cast<Real32>(random() % levels) * 0.5f;
    ws.methodCode = methods[random() % std::size(methods)];
    ws.ALPHA = random() % 2 ? 0.65f : 0;
    const std::string what = "round " + std::to_string(round) + ", " + std::to_string(n) +
                             " cases, method " + std::to_string(ws.methodCode);
    faults += expectSameAsPlainSteps(ws, what);
    ties += ws.IER > 0 && std::fmod(ws.IER, 1000) != 0;
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(ties, 300);
  EXPECT_GT(faults, 20);
  EXPECT_GT(treeRuns - treeRunsBefore, 100);  // single link's tree, not its fallback
}

// Cells that compare with nothing: a NaN is never the minimum, every
// formula but the two that only compare turns it into an "Overflow", and
// when every active pair holds one the first active pair is merged.
TEST(AgglomerationAgainstPlainSteps, CellsHoldingNaNsAreSkippedAlike) {
  const Real32 nan = std::numeric_limits<Real32>::quiet_NaN();
  std::mt19937 random(77);
  for (int round = 0; round < 300; ++round) {
    const int n = 2 + static_cast<int>(random() % 25);
    Workspace ws(n, 1);
    const unsigned share = 1 + random() % 4;  // of four cells a NaN
    for (long k = 1; k <= ws.PAIR_COUNT; ++k)
      ws.dissimilarity(k) = random() % 4 < share ? nan : static_cast<Real32>(random() % 3);
    ws.methodCode = static_cast<Real32>(1 + round % 8);
    expectSameAsPlainSteps(ws, "round " + std::to_string(round) + ", " + std::to_string(n) +
                                   " cases, method " + std::to_string(ws.methodCode));
    if (::testing::Test::HasFailure()) return;
  }
}

// Columns long enough to be read lanes at a time, whose cells are NaNs,
// infinities, zeros of both signs and a few small values, in runs: a
// column of nothing but NaNs, of nothing but infinities, or whose
// smallest value stands in one lane only.
TEST(AgglomerationAgainstPlainSteps, LongColumnsOfNaNsInfinitiesAndZerosAreReadAlike) {
  const Real32 nan = std::numeric_limits<Real32>::quiet_NaN();
  const Real32 inf = std::numeric_limits<Real32>::infinity();
  const Real32 values[] = {nan, inf, 0.0f, -0.0f, 1, 2};
  std::mt19937 random(78);
  for (int round = 0; round < 200; ++round) {
    const int n = 17 + static_cast<int>(random() % 60);
    Workspace ws(n, 1);
    Real32 value = values[random() % std::size(values)];
    for (long k = 1; k <= ws.PAIR_COUNT; ++k) {
      if (random() % 16 == 0) value = values[random() % std::size(values)];
      ws.dissimilarity(k) = value;
    }
    ws.methodCode = static_cast<Real32>(1 + round % 8);
    expectSameAsPlainSteps(ws, "round " + std::to_string(round) + ", " + std::to_string(n) +
                                   " cases, method " + std::to_string(ws.methodCode));
    if (::testing::Test::HasFailure()) return;
  }
}

// Ward's and the centroid's updates on real-valued random data, where the
// divisions rarely come out even: the levels of every step, bit for bit.
TEST(AgglomerationAgainstPlainSteps, DivisionsOfRandomDataAreRoundedAlike) {
  for (Real32 method : {4.0f, 6.0f, 7.0f}) {
    for (int n : {10, 37, 60}) {
      Workspace ws(n, 1);
      std::mt19937 random(static_cast<unsigned>(n) + static_cast<unsigned>(method));
      std::exponential_distribution<float> value(1);
      for (long k = 1; k <= ws.PAIR_COUNT; ++k) ws.dissimilarity(k) = value(random);
      ws.methodCode = method;
      const PlainResult expected = plainAgglomeration(ws);
      agglomerate(ws);
      for (long i = 2; i <= n; ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(ws.mergeLevel(i)),
                  std::bit_cast<std::uint32_t>(expected.level[static_cast<std::size_t>(i - 1)]))
            << "method " << method << ", " << n << " cases, case " << i;
    }
  }
}

// Three kinds of triangle: few distinct values (ties everywhere), real
// values (the divisions rarely come out even) and the distances of random
// points as the program computes them; every method code, the fractional
// and out-of-range ones, 7.5 with ALPHA 0; from 2 cases to THOUSANDS.
TEST(AgglomerationAgainstPlainSteps, TieHeavyAndRandomTrianglesOfEverySize) {
  enum Kind { TIE_HEAVY, REAL_VALUES, POINTS };
  struct Case {
    int n;
    Kind kind;
    Real32 method, alpha;
  };
  std::vector<Case> cases;
  const Real32 codes[][2] = {{1, 0},        {2, 0},    {3, 0},       {4, 0},    {5, 0},
                             {6, 0},        {7, 0},    {8, 0.6f},    {8, 0.7f}, {0, 0},
                             {9, 0},        {2.5f, 0}, {3.5f, 0},    {6.6f, 0}, {7.5f, 0},
                             {7.5f, 0.65f}, {-1, 0},   {8.5f, 0.65f}};
  const int most = testing::SANITIZED_BUILD ? 64 : 300;
  for (int n : {2, 3, 4, 5, 9, 33, most / 2, most})
    for (Kind kind : {TIE_HEAVY, REAL_VALUES, POINTS})
      for (const auto& code : codes) cases.push_back({n, kind, code[0], code[1]});
  const int large = testing::SANITIZED_BUILD ? 200 : 500;
  for (Real32 method : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f})
    cases.push_back({large, static_cast<Kind>(wholeNumber(method) % 3), method, 0.65f});
  cases.push_back({THOUSANDS * 2 / 5, TIE_HEAVY, 2, 0});
  cases.push_back({THOUSANDS, POINTS, 7, 0});
  for (const Case& c : cases) {
    Workspace ws(c.n, 3);
    std::mt19937 random(static_cast<unsigned>(c.n * 131 + c.kind));
    if (c.kind == POINTS) {
      std::normal_distribution<float> value(0, 1);
      for (long k = 1; k <= 3L * c.n; ++k) ws.dataMatrix(k) = value(random);
      ws.methodCode = c.method;
      ws.metricCode = 2;
      computeDissimilarities(ws);
    }
    std::exponential_distribution<float> real(1);
    for (long k = 1; c.kind != POINTS && k <= ws.PAIR_COUNT; ++k)
      ws.dissimilarity(k) = c.kind == TIE_HEAVY ? static_cast<Real32>(random() % 4) : real(random);
    ws.methodCode = c.method;
    ws.ALPHA = c.alpha;
    const char* kinds[] = {"tie-heavy", "real values", "points"};
    expectSameAsPlainSteps(ws, std::to_string(c.n) + " cases, " + kinds[c.kind] + ", method " +
                                   std::to_string(c.method) + ", ALPHA " + std::to_string(c.alpha));
    if (::testing::Test::HasFailure()) return;
  }
}

// Single link where the tree has two edges of one level that meet at a
// cluster, and the two clusters at their ends are so large that finding
// whether a cell of that level joins them costs more than the column
// minima: the tree gives up and the column minima make the steps.  Three
// blocks of cases, each joined within by small distinct values; one cell
// of 10 between the first block and the second, one between the second
// and the third, and distinct values above 10 elsewhere.
TEST(AgglomerationAgainstPlainSteps, SingleLinkFallsBackWhereTiedLevelsWouldCostTooMuch) {
  const int block = 500;  // 250,000 cells between the first block and the third
  const int n = 3 * block;
  Workspace ws(n, 1);
  for (long j = 2; j <= n; ++j) {
    for (long i = 1; i < j; ++i) {
      const long k = triangleIndex(i, j);
      const bool within = (i - 1) / block == (j - 1) / block;
      ws.dissimilarity(k) =
          within ? 1 + static_cast<Real32>(k) * 1e-6f : 100 + static_cast<Real32>(k) * 1e-3f;
    }
  }
  ws.dissimilarity(triangleIndex(block, block + 1)) = 10;
  ws.dissimilarity(triangleIndex(2 * block, 2 * block + 1)) = 10;
  ws.methodCode = 1;
  Workspace byColumns = ws;
  EXPECT_EQ(agglomerateBy(ws, PairSearch::SpanningTree), PairSearch::ColumnMinima);
  agglomerateBy(byColumns, PairSearch::ColumnMinima);
  expectSameResultAndIER(resultOf(byColumns), byColumns.IER, resultOf(ws), ws.IER, "fallen back");
  // The same blocks of few cases: the tree plays the level out itself.
  Workspace small(30, 1);
  for (long j = 2; j <= 30; ++j)
    for (long i = 1; i < j; ++i)
      small.dissimilarity(triangleIndex(i, j)) =
          (i - 1) / 10 == (j - 1) / 10 ? static_cast<Real32>(triangleIndex(i, j))
                                       : static_cast<Real32>(1000 + triangleIndex(i, j));
  small.dissimilarity(triangleIndex(10, 11)) = 500;
  small.dissimilarity(triangleIndex(20, 21)) = 500;
  small.dissimilarity(triangleIndex(1, 30)) = 500;  // the third pair at 500
  small.methodCode = 1;
  const PlainResult expected = plainAgglomeration(small);
  EXPECT_EQ(agglomerateBy(small, PairSearch::SpanningTree), PairSearch::SpanningTree);
  expectSameResultAndIER(expected, expected.ier, resultOf(small), small.IER, "played out");
  EXPECT_EQ(small.IER, 1);  // (11, 21), merged first, and (1, 21) share case 21
}

// ---------------------------------------------- single link from the data

// Points for the tree that works its cells out from the data: real values;
// few small whole numbers (tied levels everywhere, groups to play out, and
// the tree giving up); cases repeated (cells of 0); values beyond the safe
// bound (the triangle computed with its tested stores after all) and far
// beyond it (an "Overflow" from the dissimilarities).
enum class Points { Real, SmallWholeNumbers, Repeated, BeyondTheBound, Overflowing };

Workspace pointsOf(Points kind, int n, int variables, unsigned seed) {
  Workspace ws(n, variables);
  std::mt19937 random(seed);
  std::normal_distribution<float> normal(0, 1);
  for (long k = 1; k <= long{n} * variables; ++k) {
    Real32& x = ws.dataMatrix(k);
    switch (kind) {
      case Points::Real:
      case Points::Repeated:
        x = normal(random);
        break;
      case Points::SmallWholeNumbers:
        x = static_cast<Real32>(random() % 3);
        break;
      case Points::BeyondTheBound:
        x = normal(random) * 1e17f;
        break;
      case Points::Overflowing:
        x = normal(random) * 3e19f;
        break;
    }
  }
  if (kind == Points::Repeated)  // every third case a copy of another
    for (long i = 3; i <= n; i += 3)
      for (long v = 0; v < variables; ++v)
        ws.dataMatrix(i + v * n) = ws.dataMatrix(1 + static_cast<long>(random() % (i - 1)) + v * n);
  for (long k = 1; k <= ws.PAIR_COUNT; ++k) ws.dissimilarity(k) = -1;  // never computed
  return ws;
}

// agglomerateFromData()'s way against the triangle's: computeDissimilarities()
// and agglomerate() on a copy.  The same fault, or the same partners,
// levels, sizes, flags, step order, IER and method code, bit for bit.
// Where the tree made the steps the triangle was never written; where it
// gave up, or the data needed the triangle, the cells are the triangle's
// way's.  Returns the way that made the steps.
PairSearch expectSameAsFromTheTriangle(Workspace& ws, int team, const std::string& what,
                                       PairSearch search = PairSearch::TreeFromData) {
  Workspace expected = ws;
  const std::optional<FaultCode> expectedFault = faultOf([&] {
    computeDissimilarities(expected);
    agglomerate(expected);
  });
  PairSearch way = PairSearch::Automatic;
  const std::optional<FaultCode> fault = faultOf([&] { way = agglomerateBy(ws, search, team); });
  EXPECT_EQ(fault, expectedFault) << what;
  if (fault) return way;
  const PlainResult a = resultOf(expected), b = resultOf(ws);
  expectSameResultAndIER(a, expected.IER, b, ws.IER, what);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(ws.methodCode),
            std::bit_cast<std::uint32_t>(expected.methodCode))
      << what;
  if (way == PairSearch::TreeFromData || way == PairSearch::TreeFromBoxes) {
    EXPECT_EQ(b.cells, std::vector<Real32>(b.cells.size(), -1)) << what;
  } else {
    EXPECT_EQ(bitsOf(b.cells), bitsOf(a.cells)) << what;
  }
  return way;
}

// Every kind of points, every metric, a few variables or one, single link
// by its own code and a fractional one, and codes that are not single
// link (0 becomes Ward's, whose cells the triangle gives rooted, as for any
// code but 7), alone and with a team that shares out every step.
TEST(AgglomerationFromData, TheStepsAreTheTrianglesToTheBit) {
  const Points kinds[] = {Points::Real, Points::SmallWholeNumbers, Points::Repeated,
                          Points::BeyondTheBound, Points::Overflowing};
  const char* names[] = {"real", "small whole numbers", "repeated", "beyond the bound",
                         "overflowing"};
  int fromData = 0, tiedFromData = 0, gaveUp = 0, triangleFirst = 0;
  unsigned seed = 40;
  for (const Points kind : kinds) {
    for (const int n : {17, 40, 300}) {
      for (const int variables : {1, 3}) {
        for (const Real32 metric : {1.0f, 2.0f, 3.0f}) {
          for (const Real32 method : {1.0f, 1.4f, 0.0f, 2.0f}) {
            for (const int team : {0, 3}) {
              Workspace ws = pointsOf(kind, n, variables, seed++);
              ws.metricCode = metric;
              ws.methodCode = method;
              const std::string what = std::string(names[static_cast<int>(kind)]) + ", " +
                                       std::to_string(n) + " cases, " + std::to_string(variables) +
                                       " variables, metric " + std::to_string(metric) +
                                       ", method " + std::to_string(method) + ", team " +
                                       std::to_string(team);
              const bool usable = !agglomerationNeedsTheTriangle(ws);
              EXPECT_EQ(usable, wholeNumber(method) == 1 && kind <= Points::Repeated) << what;
              const PairSearch way = expectSameAsFromTheTriangle(ws, team, what);
              ASSERT_NE(way, PairSearch::TreeFromBoxes) << what;  // too few cases for the boxes
              if (way == PairSearch::TreeFromData) {
                ++fromData;
                tiedFromData += std::fmod(ws.IER, 1000) != 0;
              }
              gaveUp += usable && way == PairSearch::ColumnMinima;
              triangleFirst += !usable;
              if (::testing::Test::HasFailure()) return;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(fromData, 100);
  EXPECT_GT(tiedFromData, 10);  // ties the tree played out itself
  EXPECT_GT(gaveUp, 10);
  EXPECT_GT(triangleFirst, 100);
}

// A few thousand cases: Prim's tree's compactions of its list many times
// over, and slices of the team's size; and the boxes' tree, alone and
// shared out among a team.  As chosen (no team asked for) the boxes make
// the tree where the process has two processors or more.
TEST(AgglomerationFromData, ThousandsOfCases) {
  for (const Points kind : {Points::Real, Points::SmallWholeNumbers})
    for (const PairSearch search : {PairSearch::TreeFromData, PairSearch::TreeFromBoxes})
      for (const int team : {0, 5}) {
        Workspace ws = pointsOf(kind, THOUSANDS, 4, 7);
        ws.metricCode = 2;
        ws.methodCode = 1;
        const std::string what = std::string(kind == Points::Real ? "real" : "whole numbers") +
                                 (search == PairSearch::TreeFromBoxes ? ", boxes" : "") +
                                 ", team " + std::to_string(team);
        const PairSearch way = expectSameAsFromTheTriangle(ws, team, what, search);
        if (kind == Points::SmallWholeNumbers) {
          EXPECT_EQ(way, PairSearch::ColumnMinima) << what;
        } else if (search == PairSearch::TreeFromBoxes) {
          EXPECT_EQ(way, PairSearch::TreeFromBoxes) << what;
        } else if (team > 0 || THOUSANDS < 2000 || usableProcessors() == 1) {
          EXPECT_EQ(way, PairSearch::TreeFromData) << what;
        } else {
          EXPECT_EQ(way, PairSearch::TreeFromBoxes) << what;
        }
      }
}

// The boxes' tree gives the triangle's steps to the bit: random points,
// whole numbers with many ties, repeated cases (cells of 0), every metric,
// one to four variables, alone and with a team that shares out every
// piece; from 17 cases to thousands (the tests' seam lets the
// boxes read as much as they need).  Five variables are more
// than the boxes take: Prim's tree makes the steps.  Where the ties repeat
// too often the boxes stop and the column minima make them.
TEST(AgglomerationFromData, TheBoxesStepsAreTheTrianglesToTheBit) {
  const Points kinds[] = {Points::Real, Points::SmallWholeNumbers, Points::Repeated};
  int byBoxes = 0, tiedByBoxes = 0, stopped = 0;
  unsigned seed = 900;
  for (const Points kind : kinds)
    for (const int n : {17, 97, 700, testing::SANITIZED_BUILD ? 900 : 2500})
      for (const int variables : {1, 2, 4, 5})
        for (const Real32 metric : {1.0f, 2.0f, 3.0f})
          for (const int team : {0, 3}) {
            if (n > 1000 && (variables != 4 || team != 3)) continue;
            Workspace ws = pointsOf(kind, n, variables, seed++);
            ws.metricCode = metric;
            ws.methodCode = 1;
            const std::string what = "kind " + std::to_string(static_cast<int>(kind)) + ", " +
                                     std::to_string(n) + " cases, " + std::to_string(variables) +
                                     " variables, metric " + std::to_string(metric) + ", team " +
                                     std::to_string(team);
            const PairSearch way =
                expectSameAsFromTheTriangle(ws, team, what, PairSearch::TreeFromBoxes);
            if (variables > 4) {
              EXPECT_NE(way, PairSearch::TreeFromBoxes) << what;
            }
            byBoxes += way == PairSearch::TreeFromBoxes;
            tiedByBoxes += way == PairSearch::TreeFromBoxes && std::fmod(ws.IER, 1000) != 0;
            stopped += way == PairSearch::ColumnMinima;
            if (::testing::Test::HasFailure()) return;
          }
  EXPECT_GT(byBoxes, 60);
  EXPECT_GT(tiedByBoxes, 5);  // ties the plan played out on the boxes' tree
  EXPECT_GT(stopped, 5);
}

// ------------------------------------------------------------- a watcher

// Keeps what every check-in is told and, at check-in number `snapshotAt`
// (from 1), a copy of what the workspace holds; at number `breakAt` it
// raises the break.
struct RecordingWatch : WorkWatch {
  explicit RecordingWatch(Workspace& watched) : ws(watched) {}
  void checkIn(WorkPhase phase, long done, long total) override {
    EXPECT_EQ(phase, WorkPhase::Merging);
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(total, ws.CASE_COUNT - 1);
    EXPECT_TRUE(dones.empty() || done >= dones.back());
    EXPECT_LE(done, total);
    dones.push_back(done);
    const auto number = static_cast<long>(dones.size());
    if (number == snapshotAt) snapshot = resultOf(ws);
    if (number == breakAt) raiseFault(FaultCode::Break);
  }
  Workspace& ws;
  std::thread::id caller = std::this_thread::get_id();
  std::vector<long> dones;
  long snapshotAt = 0, breakAt = 0;
  std::optional<PlainResult> snapshot;
};

struct Way {
  PairSearch search;
  int team;
  const char* name;
};
constexpr Way WAYS[] = {{PairSearch::Automatic, 0, "as chosen"},
                        {PairSearch::Scan, 0, "scan"},
                        {PairSearch::ColumnMinima, 0, "column minima"},
                        {PairSearch::ColumnMinima, 3, "a team of 3"},
                        {PairSearch::SpanningTree, 0, "spanning tree"},
                        {PairSearch::SpanningTree, 3, "spanning tree, a team of 3"}};

void expectSameResult(const PlainResult& a, const PlainResult& b, const std::string& what) {
  EXPECT_EQ(bitsOf(a.cells), bitsOf(b.cells)) << what;
  EXPECT_EQ(bitsOf(a.partner), bitsOf(b.partner)) << what;
  EXPECT_EQ(bitsOf(a.level), bitsOf(b.level)) << what;
  EXPECT_EQ(bitsOf(a.size), bitsOf(b.size)) << what;
  EXPECT_EQ(bitsOf(a.absorbed), bitsOf(b.absorbed)) << what;
  EXPECT_EQ(a.order, b.order) << what;
}

// Tie-heavy and random triangles, every formula, each way of finding the
// pairs: the same result to the bit with a watcher and without, and the
// watcher hears of the work now and then as it goes.
TEST(AgglomerationWatched, AWatcherChangesNothing) {
  const int n = 1200;  // a few check-ins even for single link's tree
  for (const Way& way : WAYS) {
    if (way.search == PairSearch::Scan && n > 300) continue;  // N^3
    for (Real32 method : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f}) {
      if (testing::SANITIZED_BUILD && method != 1 && method != 7) continue;
      for (bool tieHeavy : {false, true}) {
        Workspace plain(n, 1);
        std::mt19937 random(static_cast<unsigned>(method * 10 + tieHeavy));
        std::exponential_distribution<float> real(1);
        for (long k = 1; k <= plain.PAIR_COUNT; ++k)
          plain.dissimilarity(k) = tieHeavy ? static_cast<Real32>(random() % 4) : real(random);
        plain.methodCode = method;
        plain.ALPHA = 0.65f;
        Workspace watched = plain;
        agglomerateBy(plain, way.search, way.team);
        RecordingWatch watch(watched);
        agglomerateBy(watched, way.search, way.team, &watch);
        const std::string what = std::string(way.name) + ", method " + std::to_string(method) +
                                 (tieHeavy ? ", tie-heavy" : ", real values");
        expectSameResult(resultOf(plain), resultOf(watched), what);
        EXPECT_EQ(plain.IER, watched.IER) << what;
        // About one check-in for every CHECK_IN_WORK cells.
        EXPECT_GT(watch.dones.size(), 3U) << what;
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

// A break at a check-in ends the work there: the workspace holds what it
// held at that check-in, which a run that does not break keeps a copy of,
// and nothing changes it afterwards (no thread of a team still works).
// Before the first step (while the triangle is first read) nothing is
// merged yet; single link's tree merges nothing before it is whole.
TEST(AgglomerationWatched, ABreakEndsTheWorkBetweenSteps) {
  // 16 check-ins and more on every way.
  const int n = testing::SANITIZED_BUILD ? 1500 : 3000;
  for (const Way& way : WAYS) {
    if (way.search == PairSearch::Scan && n > 300) continue;
    const bool single = way.search == PairSearch::SpanningTree;
    for (long breakAt : {1L, 2L, 7L, 16L}) {
      // For single link every cell its own value, so that the tree never
      // gives up; else few values.
      Workspace original(n, 1);
      std::mt19937 random(static_cast<unsigned>(breakAt));
      std::vector<Real32> values(static_cast<std::size_t>(original.PAIR_COUNT));
      std::iota(values.begin(), values.end(), Real32{1});
      std::shuffle(values.begin(), values.end(), random);
      for (long k = 1; k <= original.PAIR_COUNT; ++k)
        original.dissimilarity(k) =
            single ? values[static_cast<std::size_t>(k - 1)] : static_cast<Real32>(random() % 50);
      original.methodCode = single ? 1 : 7;
      Workspace kept = original, broken = original;
      RecordingWatch keeping(kept);
      keeping.snapshotAt = breakAt;
      const bool tree =
          agglomerateBy(kept, way.search, way.team, &keeping) == PairSearch::SpanningTree;
      EXPECT_EQ(tree, single) << way.name;
      RecordingWatch breaking(broken);
      breaking.breakAt = breakAt;
      const std::string what = std::string(way.name) + ", break at " + std::to_string(breakAt);
      EXPECT_EQ(faultOf([&] { agglomerateBy(broken, way.search, way.team, &breaking); }),
                FaultCode::Break)
          << what;
      ASSERT_TRUE(keeping.snapshot.has_value()) << what;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const PlainResult atBreak = resultOf(broken);
      expectSameResult(*keeping.snapshot, atBreak, what);
      const long done = breaking.dones.back();
      for (long k = 1; !tree && k <= done; ++k)
        EXPECT_EQ(broken.mergeOrder(k), kept.mergeOrder(k)) << what << ", step " << k;
      long absorbed = 0;
      for (long i = 1; i <= n; ++i) absorbed += broken.absorbed(i) == 1;
      EXPECT_EQ(absorbed, tree ? 0 : done) << what;
      if (::testing::Test::HasFailure()) return;
    }
  }
}

// From the data, the watcher hears only of the merging, the same result
// with it and without; a break at a check-in ends the work with nothing
// merged (the tree merges nothing before it is whole) and no cell of the
// triangle written, and no thread of the team still working.
TEST(AgglomerationFromData, AWatcherChangesNothingAndABreakEndsTheWork) {
  const int n = testing::SANITIZED_BUILD ? 1500 : 3000;
  for (const PairSearch search : {PairSearch::TreeFromData, PairSearch::TreeFromBoxes})
    for (const int team : {0, 3}) {
      Workspace plain = pointsOf(Points::Real, n, 2, 12);
      plain.metricCode = 2;
      plain.methodCode = 1;
      Workspace watched = plain, broken = plain;
      const PairSearch way = agglomerateBy(plain, search, team);
      if (search == PairSearch::TreeFromBoxes || team == 0) {
        ASSERT_TRUE(way == PairSearch::TreeFromData || way == PairSearch::TreeFromBoxes);
      } else {
        ASSERT_EQ(way, PairSearch::TreeFromData);
      }
      RecordingWatch watch(watched);
      EXPECT_EQ(agglomerateBy(watched, search, team, &watch), way);
      const std::string what =
          "team " + std::to_string(team) + (search == PairSearch::TreeFromBoxes ? ", boxes" : "");
      expectSameResult(resultOf(plain), resultOf(watched), what);
      EXPECT_GT(watch.dones.size(), 3U) << what;
      RecordingWatch breaking(broken);
      breaking.breakAt = 3;
      EXPECT_EQ(faultOf([&] { agglomerateBy(broken, search, team, &breaking); }), FaultCode::Break)
          << what;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      const PlainResult atBreak = resultOf(broken);
      EXPECT_EQ(atBreak.cells, std::vector<Real32>(atBreak.cells.size(), -1)) << what;
      EXPECT_EQ(atBreak.absorbed, std::vector<Real32>(atBreak.absorbed.size(), 0)) << what;
    }
}

// With many variables a cell from the data costs as much as many read from
// the triangle, and the watcher hears of the work as often as that costs:
// 600 cases of 400 variables are 180,000 cells, which the triangle's count
// would check in for twice.
TEST(AgglomerationFromData, ManyVariablesCheckInAsOftenAsTheirCellsCost) {
  Workspace ws = pointsOf(Points::Real, 600, 400, 13);
  ws.metricCode = 1;
  ws.methodCode = 1;
  RecordingWatch watch(ws);
  ASSERT_EQ(agglomerateBy(ws, PairSearch::TreeFromData, 0, &watch), PairSearch::TreeFromData);
  EXPECT_GT(watch.dones.size(), 50U);
}

}  // namespace
}  // namespace grovan
