// The dendrogram's tables: their sizes, zeros at first, and the bounds of
// every accessor, checked in this test whatever the build type.
#include "report/dendrogram_state.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/fault.h"

namespace grovan {
namespace {

TEST(DendrogramState, TablesForTheCaseCountStartEmpty) {
  DendrogramState d(5);
  EXPECT_EQ(d.caseCount(), 5);
  // The moved tables hold one cell more than there are cases, so 6 is their last index for five
  // cases.
  EXPECT_EQ(d.movedItems(6), 0.0f);
  EXPECT_EQ(d.movedEnds(6), 0.0f);
  EXPECT_EQ(d.glyphGrid(GLYPH_COLUMNS * 5), 0.0f);
  EXPECT_EQ(d.glyphText(GLYPH_JOIN), "");
  EXPECT_EQ(d.scaleValue(SCALE_VALUES), 0.0f);
  EXPECT_EQ(d.columnCount, 0.0f);
  // Cells run column by column, one row per case, with columns counted from 0: column 2, row 3 is
  // 2 * 5 + 3 = 13.
  EXPECT_EQ(glyphCell(d, 2, 3), 13);
}

TEST(DendrogramState, TablesThatCannotBeCreatedAreOutOfMemory) {
  try {
    DendrogramState d(-3);
    FAIL() << "created";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.code(), FaultCode::OutOfMemory);
  }
}

// touch writes through one accessor at the index it is given; first and last are the ends of the
// valid range for five cases.
struct Accessor {
  const char* name;
  std::function<void(DendrogramState&, long)> touch;
  long first, last;
};

TEST(DendrogramStateDeathTest, AnIndexOutsideItsTableIsADefect) {
  // The death tests below rely on these checks: without them a write outside a table need not end
  // the process.
  ASSERT_TRUE(WORKSPACE_BOUNDS_CHECKED);
  const std::vector<Accessor> accessors = {
      {"blockEnd", [](DendrogramState& d, long p) { d.blockEnd(p) = 1; }, 1, 5},
      {"movedItems", [](DendrogramState& d, long j) { d.movedItems(j) = 1; }, 1, 6},
      {"movedEnds", [](DendrogramState& d, long j) { d.movedEnds(j) = 1; }, 1, 6},
      {"glyphGrid", [](DendrogramState& d, long k) { d.glyphGrid(k) = 1; }, 1, 125},
      {"linkDrawn", [](DendrogramState& d, long i) { d.linkDrawn(i) = 1; }, 1, 5},
      {"caseRow", [](DendrogramState& d, long r) { d.caseRow(r) = 1; }, 1, 5},
      {"glyphText", [](DendrogramState& d, long c) { d.glyphText(c) = "   "; }, 0, 5},
      {"scaleValue", [](DendrogramState& d, long k) { d.scaleValue(k) = 1; }, 1, 5},
  };
  for (const Accessor& a : accessors) {
    SCOPED_TRACE(a.name);
    DendrogramState d(5);
    a.touch(d, a.first);
    // Both ends must be writable in this process; the writes outside happen in the child process
    // of EXPECT_DEATH, so d stays intact here.
    a.touch(d, a.last);
    // EXPECT_DEATH takes a regular expression, hence the escaped dots: glyphText expects "cell -1
    // outside 0..5" and "cell 6 outside 0..5".
    const std::string range = std::to_string(a.first) + "\\.\\." + std::to_string(a.last);
    EXPECT_DEATH(a.touch(d, a.first - 1),
                 "cell " + std::to_string(a.first - 1) + " outside " + range);
    EXPECT_DEATH(a.touch(d, a.last + 1),
                 "cell " + std::to_string(a.last + 1) + " outside " + range);
  }
}

}  // namespace
}  // namespace grovan
