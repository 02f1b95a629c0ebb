// The merge's steps four cells at a time against the one-cell steps they
// stand for: every lane proven is proven one by one too, with its bits,
// on random operands, on operands beside midway points between Real32s
// (where the proofs give up), and on edge values; the lanes' joins (all,
// any, the largest magnitude) on a small table.
#include "cluster/step_lanes.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "cluster/mean_step.h"
#include "cluster/ward_step.h"
#include "support/midway_operands.h"

namespace grovan {
namespace {

std::uint32_t bitsOf(Real32 x) { return std::bit_cast<std::uint32_t>(x); }

struct Cell {
  Real32 d1, d2, nK;
};

// The one-cell way of each formula: whether it is proven, and its value.
struct OneCell {
  bool proven;
  Real32 value;
};
OneCell halfSum(const Cell& c) {
  Real32 v = 0;
  const bool proven = provenHalfSum(c.d1, c.d2, v);
  return {proven, v};
}
OneCell mean(const Cell& c, const MeanWeights& w) {
  Real32 v = 0;
  const bool proven = weightedMeanStep(c.d1, c.d2, w, v);
  return {proven, v};
}
OneCell ward(const Cell& c, const WardWeights& w) {
  Real32 sum = 0;
  const bool proven = wardSumStep(c.d1, c.d2, c.nK, w, sum);
  const auto divisor = static_cast<Real32>((double{c.nK} + w.nI) + w.nJ);
  return {proven, roundedToReal32(sum / divisor)};
}

enum class Formula { HalfSum, Mean, Ward };

// Four cells through the lanes and one by one; returns how many lanes
// were proven.  A proven lane is proven one by one too, with the same
// bits; the one-cell steps prove a few exact values more (mean_step.h,
// ward_step.h), which the lanes leave to them.
int expectLanesAsOneCell(Formula f, const std::array<Cell, STEP_LANES>& cells,
                         const MeanWeights& mw, const WardWeights& ww) {
  StepBlock b;
  for (int lane = 0; lane < STEP_LANES; ++lane) {
    b.d1[lane] = cells[lane].d1;
    b.d2[lane] = cells[lane].d2;
    b.nK[lane] = cells[lane].nK;
  }
  if (f == Formula::HalfSum) halfSumLanes(b);
  if (f == Formula::Mean) meanLanes(b, mw);
  if (f == Formula::Ward) wardLanes(b, ww);
  int proven = 0;
  for (int lane = 0; lane < STEP_LANES; ++lane) {
    if (b.proven[lane] == 0) continue;
    const Cell& c = cells[lane];
    const OneCell one = f == Formula::HalfSum ? halfSum(c)
                        : f == Formula::Mean  ? mean(c, mw)
                                              : ward(c, ww);
    EXPECT_TRUE(one.proven) << "formula " << static_cast<int>(f) << " lane " << lane
                            << std::hexfloat << ": " << c.d1 << " " << c.d2 << " size " << c.nK;
    EXPECT_EQ(bitsOf(b.value[lane]), bitsOf(one.value))
        << "formula " << static_cast<int>(f) << std::hexfloat << ": " << c.d1 << " " << c.d2;
    ++proven;
  }
  return proven;
}

// Where double expressions are evaluated wider, the merge takes no lanes,
// and the compiler promises less of them.
#define SKIP_WHERE_NOT_TAKEN() \
  if (!STEP_LANES_TAKEN) GTEST_SKIP() << "the merge takes no lanes here"

TEST(StepLanes, RandomCellsAreProvenAsOneByOne) {
  SKIP_WHERE_NOT_TAKEN();
  std::mt19937 random(41);
  std::exponential_distribution<float> value(1);
  long proven = 0, lanes = 0;
  for (int round = 0; round < 200'000; ++round) {
    const auto nI = static_cast<Real32>(1 + random() % 3000);
    const auto nJ = round % 5 == 0 ? nI : static_cast<Real32>(1 + random() % 3000);
    const Real32 dmin = value(random);
    std::array<Cell, STEP_LANES> cells;
    for (Cell& c : cells) {
      c = {dmin + value(random), dmin + value(random), static_cast<Real32>(1 + random() % 3000)};
      if (round % 7 == 0) c.d1 = std::ldexp(c.d1, static_cast<int>(random() % 80) - 40);
      if (round % 7 == 1) c.d2 = std::ldexp(c.d2, static_cast<int>(random() % 30));
    }
    const MeanWeights mw(nI, nJ);
    const WardWeights ww(nI, nJ, dmin);
    for (const Formula f : {Formula::HalfSum, Formula::Mean, Formula::Ward})
      proven += expectLanesAsOneCell(f, cells, mw, ww);
    lanes += 3 * STEP_LANES;
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(proven, lanes / 100 * 99);  // the lanes are the way taken
}

// Ward's sums and the unequal mean beside midway points between Real32s:
// d1 is chosen so that the sum lands on one, and its neighbours a few
// places either way go into the lanes.  Some of them the proofs give up.
TEST(StepLanes, CellsBesideMidwayPointsAreLeftAsOneByOne) {
  SKIP_WHERE_NOT_TAKEN();
  std::mt19937 random(42);
  long unproven = 0;
  for (int round = 0; round < 20'000; ++round) {
    const WardOnMidway w = wardOnMidway(random);
    // The mean: (nI d1 + nJ d2) / (nI + nJ) on a midway point.
    const auto meanRounded = static_cast<Real32>(Extended{w.d2} * 1.5);
    const Extended meanMidway = (Extended{meanRounded} + nextReal32(meanRounded, 1)) / 2;
    const auto meanD1 =
        static_cast<Real32>((meanMidway * (Extended{w.nI} + w.nJ) - Extended{w.nJ} * w.d2) / w.nI);
    std::array<Cell, STEP_LANES> wardCells, meanCells;
    for (int lane = 0; lane < STEP_LANES; ++lane) {
      wardCells[lane] = {nextReal32(w.d1, lane - 2), w.d2, w.nK};
      meanCells[lane] = {nextReal32(meanD1, lane - 2), w.d2, w.nK};
    }
    const MeanWeights mw(w.nI, w.nJ);
    unproven += STEP_LANES -
                expectLanesAsOneCell(Formula::Ward, wardCells, mw, WardWeights(w.nI, w.nJ, w.dmin));
    if (w.nI != w.nJ)
      unproven += STEP_LANES - expectLanesAsOneCell(Formula::Mean, meanCells, mw,
                                                    WardWeights(w.nI, w.nJ, w.dmin));
    if (::testing::Test::HasFailure()) return;
  }
  EXPECT_GT(unproven, 1000);  // the cases that matter were met
}

TEST(StepLanes, EdgeValuesAreProvenAsOneByOne) {
  SKIP_WHERE_NOT_TAKEN();
  const Real32 largest = std::numeric_limits<Real32>::max();
  const Real32 tiny = std::numeric_limits<Real32>::denorm_min();
  const Real32 inf = std::numeric_limits<Real32>::infinity();
  const Real32 nan = std::numeric_limits<Real32>::quiet_NaN();
  const Real32 values[] = {0,         -0.0f, 1,     -1,        0.25f,          0x1p120f,
                           0x1p-100f, tiny,  -tiny, 0x1p-126f, largest,        -largest,
                           inf,       -inf,  nan,   3,         0x1.fffffep23f, 0x1p-125f};
  const Real32 sizes[] = {1, 2, 3, 0x1p24f};
  long proven = 0;
  for (const Real32 d1 : values) {
    for (const Real32 dmin : {Real32{0}, Real32{1}, 0x1p120f}) {
      for (const Real32 nI : sizes) {
        for (const Real32 nJ : sizes) {
          std::array<Cell, STEP_LANES> cells;
          for (int lane = 0; lane < STEP_LANES; ++lane)
            cells[lane] = {d1, values[(lane * 5 + 3) % std::size(values)], sizes[lane]};
          const MeanWeights mw(nI, nJ);
          const WardWeights ww(nI, nJ, dmin);
          for (const Formula f : {Formula::HalfSum, Formula::Mean, Formula::Ward})
            proven += expectLanesAsOneCell(f, cells, mw, ww);
        }
      }
    }
  }
  EXPECT_GT(proven, 0);
}

TEST(StepLanes, LanesJoinedAsOneByOne) {
  static_assert(STEP_LANES == 4);
  struct Case {
    std::array<std::int32_t, STEP_LANES> m;
    bool all, any;
  };
  const Case cases[] = {
      {{-1, -1, -1, -1}, true, true}, {{-1, -1, -1, 0}, false, true},
      {{0, -1, -1, -1}, false, true}, {{0, 0, 0, 0}, false, false},
      {{0, 0, -1, 0}, false, true},
  };
  for (const Case& c : cases) {
    LaneInt32s m;
    for (int lane = 0; lane < STEP_LANES; ++lane) m[lane] = c.m[lane];
    EXPECT_EQ(allLanes(m), c.all);
    EXPECT_EQ(anyLane(m), c.any);
  }
  const LaneReal32s v{-3, 2, -0.0f, 2.5f};
  EXPECT_EQ(largestLane(v), 3);
  const LaneReal32s zeros{-0.0f, 0, -0.0f, 0};
  EXPECT_EQ(bitsOf(largestLane(zeros)), bitsOf(0));
}

}  // namespace
}  // namespace grovan
