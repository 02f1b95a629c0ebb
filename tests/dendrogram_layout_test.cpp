#include "report/dendrogram_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/fault.h"
#include "support/fault_capture.h"
#include "support/report_fixtures.h"
#include "support/sanitizer_build.h"

namespace grovan {
namespace {

using testing::fiveCaseWorkspace;
using testing::LaidOutWorkspace;
using testing::Link;
using testing::linkedWorkspace;

// ---------------------------------------------------------------- helpers

std::vector<long> rowOrderOf(LaidOutWorkspace& ws) {
  std::vector<long> rows;
  for (long p = 1; p <= ws.CASE_COUNT; ++p) rows.push_back(wholeNumber(ws.rowOrder(p)));
  return rows;
}

std::vector<long> blockEndsOf(LaidOutWorkspace& ws) {
  std::vector<long> ends;
  for (long p = 1; p <= ws.CASE_COUNT; ++p) ends.push_back(wholeNumber(ws.blockEnd(p)));
  return ends;
}

// The codes of case r in columns 1..24.
std::vector<int> codesOfCase(LaidOutWorkspace& ws, long r) {
  std::vector<int> codes;
  for (long c = 1; c <= 24; ++c)
    codes.push_back(static_cast<int>(ws.glyphGrid(glyphCell(ws, c, r))));
  return codes;
}

// The codes of column c, case by case from case 1.
std::vector<int> codesOfColumn(LaidOutWorkspace& ws, long c) {
  std::vector<int> codes;
  for (long r = 1; r <= ws.CASE_COUNT; ++r)
    codes.push_back(static_cast<int>(ws.glyphGrid(glyphCell(ws, c, r))));
  return codes;
}

struct Run {
  int code;
  int count;
};

std::vector<int> runs(std::initializer_list<Run> pieces) {
  std::vector<int> codes;
  for (const Run& run : pieces)
    codes.insert(codes.end(), static_cast<std::size_t>(run.count), run.code);
  return codes;
}

// The column in which a case that stood alone until its own link was
// drawn: the first column where it no longer shows a line of its own.
long mergeColumnOf(LaidOutWorkspace& ws, long r) {
  for (long c = 1; c <= 24; ++c) {
    if (ws.glyphGrid(glyphCell(ws, c, r)) != GLYPH_LINE) return c;
  }
  return 0;
}

// Every case on a row and a block of its own.
void setSeparateRows(LaidOutWorkspace& ws) {
  for (long p = 1; p <= ws.CASE_COUNT; ++p) {
    ws.rowOrder(p) = static_cast<float>(p);
    ws.blockEnd(p) = 1;
  }
}

using testing::faultOf;

// ---------------------------------------------------------------- constants

TEST(DendrogramLayout, ThresholdGuardIsTheFloatJustAboveOne) {
  EXPECT_EQ(std::bit_cast<std::uint32_t>(THRESHOLD_GUARD), 0x3F800008u);
  EXPECT_EQ(static_cast<long double>(THRESHOLD_GUARD), 1.00000095367431640625L);
}

TEST(DendrogramLayout, SetsTheGlyphTexts) {
  LaidOutWorkspace ws = fiveCaseWorkspace();
  layoutDendrogram(ws, ws);
  const std::vector<std::string> texts = {"   ", "__ ", "__|", "___", "  |", "__|"};
  for (long code = 0; code <= 5; ++code)
    EXPECT_EQ(ws.glyphText(code), texts[static_cast<std::size_t>(code)]);
}

// ---------------------------------------------------------------- block moves

struct MoveCase {
  const char* name;
  std::vector<Link> links;
  std::vector<long> order;  // the links, by case, in the order they are taken
  std::vector<std::vector<long>> rowsAfter;
  std::vector<std::vector<long>> endsAfter;
};

// Tests are listed by the case's name, not by its bytes.
void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class BlockMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(BlockMoves, RowOrderAndBlockEndsAfterEachLink) {
  const MoveCase& tc = GetParam();
  LaidOutWorkspace ws = linkedWorkspace(tc.links);
  setSeparateRows(ws);
  for (std::size_t k = 0; k < tc.order.size(); ++k) {
    joinBlocks(ws, ws, tc.order[k]);
    EXPECT_EQ(rowOrderOf(ws), tc.rowsAfter[k]) << "after link " << tc.order[k];
    EXPECT_EQ(blockEndsOf(ws), tc.endsAfter[k]) << "after link " << tc.order[k];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockMoves,
    ::testing::Values(
        // The five cases AMBER .. ELM in the order their columns take them.
        MoveCase{"five_cases",
                 {{1, 3.15f}, {1, 2.15f}, {1, 0.95f}, {2, 1.55f}},
                 {4, 5, 3, 2},
                 {{1, 4, 2, 3, 5}, {1, 4, 2, 5, 3}, {1, 4, 3, 2, 5}, {1, 4, 3, 2, 5}},
                 {{0, 1, 1, 1, 1}, {0, 1, 0, 1, 1}, {0, 0, 1, 0, 1}, {0, 0, 0, 0, 1}}},
        // A block of two moves up past three single rows.
        MoveCase{"two_row_block_moves_up",
                 {{1, 9}, {1, 9}, {1, 9}, {1, 2}, {5, 1}},
                 {6, 5},
                 {{1, 2, 3, 4, 5, 6}, {1, 5, 6, 2, 3, 4}},
                 {{1, 1, 1, 1, 0, 1}, {0, 0, 1, 1, 1, 1}}},
        // The partner (case 4) stands lower on the page than the absorbed
        // case 2: case 4's block moves up, case 3 moves down.
        MoveCase{"partner_lower_on_the_page",
                 {{4, 1}, {1, 2}, {1, 3}},
                 {2, 3},
                 {{1, 2, 4, 3}, {1, 3, 2, 4}},
                 {{1, 0, 1, 1}, {0, 1, 0, 1}}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(BlockMovesDeathTest, ALinkWithinOneBlockIsADefect) {
  LaidOutWorkspace ws = linkedWorkspace({{1, 1}, {2, 2}});
  setSeparateRows(ws);
  joinBlocks(ws, ws, 2);
  ws.mergePartner(3) = 3;
  EXPECT_DEATH(joinBlocks(ws, ws, 3), "grovan: defect: dendrogram layout: a link within one block");
  ws.mergePartner(3) = 7;
  EXPECT_DEATH(joinBlocks(ws, ws, 3),
               "grovan: defect: dendrogram layout: a link names a case that stands on no row");
}

// The layout's own joins raise the same defects as the moves on the rows:
// a partner that is no case, and a link between two cases of one block.
TEST(BlockMovesDeathTest, TheLayoutRaisesTheSameDefects) {
  struct Case {
    std::vector<Link> links;
    Real32 lastPartner;  // the partner of the last link, as stored
    const char* message;
  };
  const Case cases[] = {
      {{{1, 1}, {1, 2}}, 7, "a link names a case that stands on no row"},
      {{{1, 1}, {1, 2}}, 0, "a link names a case that stands on no row"},
      {{{1, 1}, {1, 2}}, 1.5f, "a link names a case that stands on no row"},
      {{{3, 1}, {2, 1}}, 2, "a link within one block"},
      {{{4, 1}, {1, 2}, {1, 3}}, 2, "a link within one block"},
  };
  for (const Case& c : cases) {
    LaidOutWorkspace ws = linkedWorkspace(c.links);
    ws.mergePartner(static_cast<long>(c.links.size()) + 1) = c.lastPartner;
    EXPECT_DEATH(layoutDendrogram(ws, ws),
                 std::string("grovan: defect: dendrogram layout: ") + c.message);
  }
}

// ---------------------------------------------------------------- the five cases

TEST(DendrogramLayout, FiveCaseExample) {
  LaidOutWorkspace ws = fiveCaseWorkspace();
  layoutDendrogram(ws, ws);

  EXPECT_EQ(rowOrderOf(ws), (std::vector<long>{1, 4, 3, 2, 5}));
  EXPECT_EQ(blockEndsOf(ws), (std::vector<long>{0, 0, 0, 0, 1}));
  EXPECT_EQ(ws.columnCount, 24);

  EXPECT_EQ(codesOfCase(ws, 1), runs({{1, 1}, {0, 23}}));                          // AMBER
  EXPECT_EQ(codesOfCase(ws, 4), runs({{2, 1}, {3, 11}, {1, 1}, {0, 11}}));         // DAHLIA
  EXPECT_EQ(codesOfCase(ws, 3), runs({{3, 12}, {2, 1}, {3, 9}, {1, 1}, {0, 1}}));  // CEDAR
  EXPECT_EQ(codesOfCase(ws, 2), runs({{3, 6}, {1, 1}, {0, 15}, {4, 1}, {0, 1}}));  // BIRCH
  EXPECT_EQ(codesOfCase(ws, 5), runs({{3, 6}, {2, 1}, {3, 15}, {2, 1}, {0, 1}}));  // ELM
  EXPECT_EQ(codesOfColumn(ws, 0), (std::vector<int>{3, 3, 3, 3, 3}));

  const std::vector<double> scale = {0.95, 1.45, 1.95, 2.45, 2.95};
  for (long k = 1; k <= 5; ++k)
    EXPECT_NEAR(ws.scaleValue(k), scale[static_cast<std::size_t>(k - 1)], 1e-6) << k;
}

TEST(DendrogramLayout, DrawnLinksAreMarkedOnceByLevelMaxPlusOne) {
  LaidOutWorkspace ws = fiveCaseWorkspace();
  layoutDendrogram(ws, ws);
  const std::vector<float> levels = {3.15f, 2.15f, 0.95f, 1.55f};
  for (long i = 2; i <= 5; ++i) {
    EXPECT_EQ(ws.linkDrawn(i), 1) << i;
    EXPECT_EQ(ws.mergeLevel(i), levels[static_cast<std::size_t>(i - 2)] + (3.15f + 1.0f)) << i;
  }
}

// ---------------------------------------------------------------- columns

struct ColumnCase {
  const char* name;
  std::vector<float> levels;  // cases 2.. into case 1
  std::vector<long> columns;  // the column of each link
  float columnCount;
};

void PrintTo(const ColumnCase& c, std::ostream* os) { *os << c.name; }

class LinkColumns : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(LinkColumns, EachLinkIsDrawnInItsColumn) {
  const ColumnCase& tc = GetParam();
  std::vector<Link> links;
  for (float level : tc.levels) links.push_back({1, level});
  LaidOutWorkspace ws = linkedWorkspace(links);
  layoutDendrogram(ws, ws);
  for (std::size_t k = 0; k < tc.levels.size(); ++k) {
    EXPECT_EQ(mergeColumnOf(ws, static_cast<long>(k) + 2), tc.columns[k])
        << "level " << tc.levels[k];
  }
  EXPECT_EQ(ws.columnCount, tc.columnCount);
  const long last = wholeNumber(ws.columnCount);
  EXPECT_EQ(codesOfColumn(ws, last), std::vector<int>(tc.levels.size() + 1, GLYPH_BLANK))
      << "the last printed column is blank";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkColumns,
    ::testing::Values(
        // The guard keeps a minimum that is a whole multiple of the step a
        // full step below the first threshold (1.1, not 1.0).
        ColumnCase{"from_1_to_3_2", {1.0f, 1.05f, 1.15f, 3.2f}, {1, 1, 2, 23}, 24},
        ColumnCase{"from_0_to_2_2", {0.0f, 1.05f, 2.2f}, {1, 11, 22}, 23},
        ColumnCase{"from_1_to_23", {1.0f, 12.5f, 23.0f}, {1, 12, 22}, 23},
        // The first threshold rounds down, towards minus infinity: -1.0.
        ColumnCase{"negative_minimum", {-1.05f, -0.95f, 1.15f}, {1, 2, 23}, 24},
        // A minimum that is no whole multiple of the step.
        ColumnCase{"from_0_5_to_44_5", {0.5f, 20.5f, 44.5f}, {1, 11, 23}, 24}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DendrogramLayout, TwoLinksWithOnePartnerInOneColumn) {
  LaidOutWorkspace ws = linkedWorkspace({{1, 1.0f}, {1, 1.02f}, {1, 5.0f}});
  layoutDendrogram(ws, ws);
  EXPECT_EQ(rowOrderOf(ws), (std::vector<long>{1, 2, 3, 4}));
  EXPECT_EQ(codesOfColumn(ws, 1),
            (std::vector<int>{GLYPH_TOP, GLYPH_JOIN, GLYPH_BOTTOM, GLYPH_LINE}));
  EXPECT_EQ(codesOfColumn(ws, 2),
            (std::vector<int>{GLYPH_BLANK, GLYPH_BLANK, GLYPH_LINE, GLYPH_LINE}));
}

TEST(DendrogramLayout, TwoDisjointPairsInOneColumn) {
  // 3 into 1 and 4 into 2 in column 1; 2 into 1 and 5 into 1 much later.
  LaidOutWorkspace ws = linkedWorkspace({{1, 2.0f}, {1, 1.0f}, {2, 1.01f}, {1, 3.0f}});
  layoutDendrogram(ws, ws);
  EXPECT_EQ(rowOrderOf(ws), (std::vector<long>{1, 3, 2, 4, 5}));
  EXPECT_EQ(codesOfColumn(ws, 1),
            (std::vector<int>{GLYPH_TOP, GLYPH_TOP, GLYPH_BOTTOM, GLYPH_BOTTOM, GLYPH_LINE}));
  // Case 5 runs on a line of its own up to its merge in the last drawn column.
  const long lastMerge = wholeNumber(ws.columnCount) - 1;
  const std::vector<int> elm = codesOfCase(ws, 5);
  for (long c = 1; c < lastMerge; ++c)
    EXPECT_EQ(elm[static_cast<std::size_t>(c - 1)], GLYPH_LINE) << c;
  EXPECT_EQ(elm[static_cast<std::size_t>(lastMerge - 1)], GLYPH_BOTTOM);
}

TEST(DendrogramLayout, ADrawnLinkStaysDrawnWhenTheThresholdPassesItsMark) {
  // The step is 2 and the mark 45.5: the link at 0.5 stands at 46 after
  // column 1, which the threshold of column 23 reaches.
  LaidOutWorkspace ws = linkedWorkspace({{1, 0.5f}, {1, 44.5f}});
  layoutDendrogram(ws, ws);
  EXPECT_EQ(ws.columnCount, 24);
  EXPECT_EQ(ws.mergeLevel(2), 46.0f);
  EXPECT_EQ(rowOrderOf(ws), (std::vector<long>{1, 2, 3}));
  EXPECT_EQ(codesOfColumn(ws, 1), (std::vector<int>{GLYPH_TOP, GLYPH_BOTTOM, GLYPH_LINE}));
  EXPECT_EQ(codesOfColumn(ws, 23), (std::vector<int>{GLYPH_BLANK, GLYPH_TOP, GLYPH_BOTTOM}));
}

TEST(DendrogramLayout, ASecondCallStartsAfresh) {
  LaidOutWorkspace ws = fiveCaseWorkspace();
  layoutDendrogram(ws, ws);
  ws.mergeLevel(2) = 2.2f;
  ws.mergeLevel(3) = 1.05f;
  ws.mergeLevel(4) = 0.0f;
  ws.mergeLevel(5) = 0.5f;
  ws.glyphGrid(glyphCell(ws, 24, 3)) = 0;
  layoutDendrogram(ws, ws);
  EXPECT_EQ(ws.columnCount, 23);
  EXPECT_EQ(rowOrderOf(ws), (std::vector<long>{1, 4, 3, 2, 5}));
  for (long c = 23; c <= 24; ++c)
    EXPECT_EQ(codesOfColumn(ws, c), std::vector<int>(5, GLYPH_BLANK)) << c;
  EXPECT_NEAR(ws.scaleValue(5), 2.0, 1e-6);
}

TEST(DendrogramLayout, ColumnTwentyFourIsNeverWritten) {
  LaidOutWorkspace ws = fiveCaseWorkspace();
  for (long r = 1; r <= 5; ++r) ws.glyphGrid(glyphCell(ws, 24, r)) = 9;
  layoutDendrogram(ws, ws);
  EXPECT_EQ(codesOfColumn(ws, 24), std::vector<int>(5, 9));
}

// ---------------------------------------------------------------- faults

// With every link at one level there is no step: the first threshold is
// that level, every link is drawn in column 1 and the scale shows the
// level five times.  Before this was mended the division by the step
// ended the run ("Division by zero", or "Overflow" for level 0).
TEST(DendrogramLayout, EveryLinkAtOneLevelIsDrawnInColumnOne) {
  for (const float level : {1.5f, 0.0f, -2.25f}) {
    LaidOutWorkspace ws = linkedWorkspace({{1, level}, {1, level}, {2, level}});
    layoutDendrogram(ws, ws);
    EXPECT_EQ(ws.columnCount, 2) << level;
    for (long k = 1; k <= 5; ++k) EXPECT_EQ(ws.scaleValue(k), level) << level << " " << k;
    // Cases 2 and 3 into 1, then 4 into 2: each join's blocks touch.
    EXPECT_EQ(rowOrderOf(ws), (std::vector<long>{1, 2, 3, 4})) << level;
    EXPECT_EQ(codesOfColumn(ws, 1),
              (std::vector<int>{GLYPH_TOP, GLYPH_JOIN, GLYPH_JOIN, GLYPH_BOTTOM}))
        << level;
    EXPECT_EQ(codesOfColumn(ws, 2), std::vector<int>(4, GLYPH_BLANK)) << level;
  }
}

// ---------------------------------------------------------------- invariant

// Random merge trees with random levels.  In the final row order, the
// blocks that each drawn column shows (a block ends on a row whose code is
// GLYPH_LINE or GLYPH_BOTTOM) must be exactly the clusters of a prefix of
// the links ordered by level, every link that has both ends in one block
// joining it.
TEST(DendrogramLayout, ClustersStandOnAdjacentRowsInEveryColumn) {
  std::mt19937 random(20240611);
  for (int trial = 0; trial < 400; ++trial) {
    const int n = std::uniform_int_distribution<int>(2, 12)(random);
    std::vector<Link> links;
    std::vector<float> pool;
    for (int i = 2; i <= n; ++i) {
      const long partner = std::uniform_int_distribution<long>(1, i - 1)(random);
      float level = std::uniform_real_distribution<float>(0.0f, 10.0f)(random);
      if (!pool.empty() && random() % 4 == 0) level = pool[random() % pool.size()];  // ties
      pool.push_back(level);
      links.push_back({partner, level});
    }
    if (std::all_of(pool.begin(), pool.end(), [&](float v) { return v == pool[0]; })) continue;

    LaidOutWorkspace ws = linkedWorkspace(links);
    layoutDendrogram(ws, ws);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(n) + " cases");

    std::vector<long> rows = rowOrderOf(ws);
    std::vector<long> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    std::vector<long> everyCase(static_cast<std::size_t>(n));
    std::iota(everyCase.begin(), everyCase.end(), 1);
    ASSERT_EQ(sorted, everyCase) << "every case on exactly one row";

    std::size_t joinedBefore = 0;
    for (long c = 1; c < wholeNumber(ws.columnCount); ++c) {
      // The block of each case in this column, by the row it ends on.
      std::vector<long> blockOf(static_cast<std::size_t>(n) + 1);
      long blockStart = 0;
      for (std::size_t p = 0; p < rows.size(); ++p) {
        blockOf[static_cast<std::size_t>(rows[p])] = blockStart;
        const float code = ws.glyphGrid(glyphCell(ws, c, rows[p]));
        if (code == GLYPH_LINE || code == GLYPH_BOTTOM) blockStart = static_cast<long>(p) + 1;
      }
      ASSERT_EQ(blockStart, n) << "the last row ends a block in column " << c;

      // The links inside blocks, and whether they make up the blocks.
      std::vector<long> component(static_cast<std::size_t>(n) + 1);
      std::iota(component.begin(), component.end(), 0);
      auto find = [&](long x) {
        while (component[static_cast<std::size_t>(x)] != x)
          x = component[static_cast<std::size_t>(x)];
        return x;
      };
      float highestJoined = -1;
      float lowestApart = 1e30f;
      std::size_t joined = 0;
      for (long i = 2; i <= n; ++i) {
        const Link& link = links[static_cast<std::size_t>(i - 2)];
        if (blockOf[static_cast<std::size_t>(i)] ==
            blockOf[static_cast<std::size_t>(link.partner)]) {
          component[static_cast<std::size_t>(find(i))] = find(link.partner);
          highestJoined = std::max(highestJoined, link.level);
          ++joined;
        } else {
          lowestApart = std::min(lowestApart, link.level);
        }
      }
      for (long a = 1; a <= n; ++a) {
        for (long b = a + 1; b <= n; ++b) {
          const bool sameBlock =
              blockOf[static_cast<std::size_t>(a)] == blockOf[static_cast<std::size_t>(b)];
          ASSERT_EQ(sameBlock, find(a) == find(b))
              << "cases " << a << ", " << b << " in column " << c;
        }
      }
      ASSERT_LT(highestJoined, lowestApart)
          << "the links of column " << c << " and before are the lowest";
      ASSERT_GE(joined, joinedBefore) << "blocks never split, column " << c;
      joinedBefore = joined;
    }
  }
}

// ---------------------------------------------------------------- against the plain steps

namespace plain {

// The layout done step by step on the workspace's accessors, with no
// shortcut: every column scans every link, counts the block flags and
// draws every row from the decision table.  The layout under test must
// leave exactly what this leaves.
long rowOf(LaidOutWorkspace& ws, Real32 caseNumber) {
  for (long p = 1; p <= ws.CASE_COUNT; ++p) {
    if (ws.rowOrder(p) == caseNumber) return p;
  }
  ADD_FAILURE() << "case " << caseNumber << " on no row";
  return 1;
}

void takeLink(LaidOutWorkspace& ws, long i) {
  const long a = rowOf(ws, ws.mergePartner(i));
  const long b = rowOf(ws, static_cast<Real32>(i));
  const long lowPos = std::min(a, b);
  const long highPos = std::max(a, b);
  long lowBlockEnd = lowPos;
  while (ws.blockEnd(lowBlockEnd) != 1) ++lowBlockEnd;
  long highBlockStart = highPos - 1;
  while (ws.blockEnd(highBlockStart) != 1) --highBlockStart;
  ++highBlockStart;
  ws.blockEnd(lowBlockEnd) = 0;
  long highBlockEnd = highBlockStart;
  for (long p = highBlockStart;; ++p) {
    ws.movedItems(p - highBlockStart + 1) = ws.rowOrder(p);
    ws.movedEnds(p - highBlockStart + 1) = ws.blockEnd(p);
    if (ws.blockEnd(p) == 1) {
      highBlockEnd = p;
      break;
    }
  }
  const long blockLength = highBlockEnd - highBlockStart + 1;
  for (long p = highBlockStart - 1; p >= lowBlockEnd + 1; --p) {
    ws.rowOrder(p + blockLength) = ws.rowOrder(p);
    ws.blockEnd(p + blockLength) = ws.blockEnd(p);
  }
  for (long j = 1; j <= blockLength; ++j) {
    ws.rowOrder(lowBlockEnd + j) = ws.movedItems(j);
    ws.blockEnd(lowBlockEnd + j) = ws.movedEnds(j);
  }
}

void drawColumn(LaidOutWorkspace& ws, long column) {
  int inBlock = 0;
  int barOpen = 0;
  for (long p = 1; p <= ws.CASE_COUNT; ++p) {
    const long r = wholeNumber(ws.rowOrder(p));
    const Real32 previousCode = ws.glyphGrid(glyphCell(ws, column - 1, r));
    const bool last = ws.blockEnd(p) == 1;
    int code;
    if (inBlock == 0 && last) {
      code = GLYPH_LINE;
    } else if (inBlock == 0) {
      code = previousCode == GLYPH_LINE ? GLYPH_TOP : GLYPH_BLANK;
      if (previousCode == GLYPH_LINE) barOpen = 1;
      inBlock = 1;
    } else if (last) {
      code = barOpen == 0 ? GLYPH_LINE : GLYPH_BOTTOM;
      inBlock = 0;
      barOpen = 0;
    } else if (previousCode == GLYPH_LINE || previousCode == GLYPH_BOTTOM) {
      code = barOpen == 0 ? GLYPH_TOP : GLYPH_JOIN;
      barOpen = 1;
    } else {
      code = barOpen == 0 ? GLYPH_BLANK : GLYPH_BAR;
    }
    ws.glyphGrid(glyphCell(ws, column, r)) = static_cast<Real32>(code);
  }
}

void layout(LaidOutWorkspace& ws) {
  const long n = ws.CASE_COUNT;
  const std::vector<std::string> texts = {"   ", "__ ", "__|", "___", "  |", "__|"};
  for (long code = 0; code <= 5; ++code) ws.glyphText(code) = texts[static_cast<std::size_t>(code)];
  for (long k = 1; k <= 24 * n; ++k) ws.glyphGrid(k) = 0;
  Real32 levelMin = ws.mergeLevel(2);
  Real32 levelMax = ws.mergeLevel(2);
  for (long i = 3; i <= n; ++i) {
    if (ws.mergeLevel(i) > levelMax) levelMax = ws.mergeLevel(i);
    if (ws.mergeLevel(i) < levelMin) levelMin = ws.mergeLevel(i);
  }
  const Real32 levelStep = store(divide(Extended{levelMax} - levelMin, 22));
  const Real32 markOffset = store(Extended{levelMax} + 1);
  for (long p = 1; p <= n; ++p) {
    ws.rowOrder(p) = static_cast<Real32>(p);
    ws.blockEnd(p) = 1;
    ws.glyphGrid(p) = GLYPH_LINE;
    ws.linkDrawn(p) = 0;
  }
  long columnIndex = 0;
  // A step of 0 (every link at one level): the first threshold is the level.
  Real32 threshold =
      levelStep == 0
          ? levelMin
          : store((floorValue(divide(Extended{levelMin} * THRESHOLD_GUARD, levelStep)) + 1) *
                  levelStep);
  ws.scaleValue(1) = levelMin;
  Real32 clusterCount = 0;
  while (clusterCount != 1) {
    ++columnIndex;
    for (long i = 2; i <= n; ++i) {
      if (ws.linkDrawn(i) != 0 || !(ws.mergeLevel(i) <= threshold)) continue;
      ws.mergeLevel(i) = store(Extended{ws.mergeLevel(i)} + markOffset);
      ws.linkDrawn(i) = 1;
      takeLink(ws, i);
    }
    Extended sum = 0;
    for (long p = 1; p <= n; ++p) sum += ws.blockEnd(p);
    clusterCount = store(sum);
    if (columnIndex >= 24) break;
    drawColumn(ws, columnIndex);
    threshold = store(Extended{threshold} + levelStep);
  }
  ws.columnCount = static_cast<Real32>(std::min<long>(columnIndex, 23) + 1);
  for (long k = 2; k <= 5; ++k)
    ws.scaleValue(k) = store(Extended{ws.scaleValue(k - 1)} + Extended{levelStep} * 5);
}

}  // namespace plain

// Everything a layout writes, as bit patterns, and the fault it raised.
std::vector<std::uint32_t> everythingWritten(LaidOutWorkspace& ws, std::optional<FaultCode> fault) {
  std::vector<std::uint32_t> bits;
  auto add = [&](Real32 value) { bits.push_back(std::bit_cast<std::uint32_t>(value)); };
  const long n = ws.CASE_COUNT;
  for (long p = 1; p <= n; ++p) {
    add(ws.rowOrder(p));
    add(ws.blockEnd(p));
    add(ws.linkDrawn(p));
    add(ws.mergeLevel(p));
  }
  for (long j = 1; j <= n + 1; ++j) {
    add(ws.movedItems(j));
    add(ws.movedEnds(j));
  }
  for (long k = 1; k <= 25 * n; ++k) add(ws.glyphGrid(k));
  for (long k = 1; k <= 5; ++k) add(ws.scaleValue(k));
  add(ws.columnCount);
  for (long code = 0; code <= 5; ++code)
    for (char c : ws.glyphText(code)) bits.push_back(static_cast<unsigned char>(c));
  bits.push_back(fault ? static_cast<std::uint32_t>(*fault) : 0u);
  return bits;
}

// Random trees whose levels fall in every way the shortcuts depend on: many
// links to one column and many empty columns, ties, negative levels (a
// drawn link's raised level can stand below a later threshold), levels on
// the step's grid, huge levels whose marks overflow, and a second call on
// the same workspace.
TEST(DendrogramLayout, LeavesWhatThePlainStepsLeave) {
  std::mt19937 random(8675309);
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = std::uniform_int_distribution<int>(2, 30)(random);
    const int kind = trial % 6;
    std::vector<Link> links;
    for (int i = 2; i <= n; ++i) {
      float level = 0;
      switch (kind) {
        case 0:
          level = std::uniform_real_distribution<float>(0.0f, 10.0f)(random);
          break;
        case 1:
          level = static_cast<float>(random() % 23) / 10.0f;
          break;
        case 2:
          level = std::uniform_real_distribution<float>(-20.0f, 2.0f)(random);
          break;
        case 3:
          level = static_cast<float>(random() % 4);
          break;
        case 4:
          level = std::uniform_real_distribution<float>(1e37f, 3.4e38f)(random);
          break;
        default:
          level = std::uniform_real_distribution<float>(1.0f, 1.001f)(random);
          break;
      }
      if (!links.empty() && random() % 3 == 0) level = links[random() % links.size()].level;
      links.push_back({std::uniform_int_distribution<long>(1, i - 1)(random), level});
    }
    LaidOutWorkspace fast = linkedWorkspace(links);
    LaidOutWorkspace slow = linkedWorkspace(links);
    SCOPED_TRACE("trial " + std::to_string(trial) + ", " + std::to_string(n) + " cases, kind " +
                 std::to_string(kind));
    for (int call = 1; call <= 2; ++call) {
      const std::optional<FaultCode> fastFault = faultOf([&] { layoutDendrogram(fast, fast); });
      const std::optional<FaultCode> slowFault = faultOf([&] { plain::layout(slow); });
      ASSERT_EQ(everythingWritten(fast, fastFault), everythingWritten(slow, slowFault))
          << "call " << call;
      for (int i = 2; i <= n; ++i) {
        const float level = links[static_cast<std::size_t>(i - 2)].level * 0.5f;
        fast.mergeLevel(i) = slow.mergeLevel(i) = level;
      }
    }
  }
}

// Thousands of cases, where each link finds its rows through the index
// of the cases' rows: the same as the plain steps, and the index true to
// the final row order.
TEST(DendrogramLayout, ThousandsOfCasesLeaveWhatThePlainStepsLeave) {
  const int n = testing::SANITIZED_BUILD ? 300 : 3000;
  std::mt19937 random(4242);
  for (int kind = 0; kind < 3; ++kind) {
    std::vector<Link> links;
    for (int i = 2; i <= n; ++i) {
      // Partners anywhere above, mostly case 1, or mostly the case before.
      const long partner = kind == 0   ? std::uniform_int_distribution<long>(1, i - 1)(random)
                           : kind == 1 ? (random() % 4 == 0 ? i - 1 : 1)
                                       : (random() % 4 == 0 ? 1 : i - 1);
      links.push_back({partner, std::uniform_real_distribution<float>(0.0f, 5.0f)(random)});
    }
    LaidOutWorkspace fast = linkedWorkspace(links);
    LaidOutWorkspace slow = linkedWorkspace(links);
    SCOPED_TRACE("kind " + std::to_string(kind));
    const std::optional<FaultCode> fastFault = faultOf([&] { layoutDendrogram(fast, fast); });
    const std::optional<FaultCode> slowFault = faultOf([&] { plain::layout(slow); });
    ASSERT_EQ(everythingWritten(fast, fastFault), everythingWritten(slow, slowFault));
    for (long r = 1; r <= n; ++r) ASSERT_EQ(fast.rowOrder(fast.caseRow(r)), r) << "case " << r;
  }
}

}  // namespace
}  // namespace grovan
