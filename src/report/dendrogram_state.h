// The dendrogram's own tables: the grid of glyph codes, the glyph texts,
// the scale, the index of the cases' rows and the block tables of the
// layout.
//
// The driver makes one for the case count of the run, before the first
// analysis, and every analysis's layout writes it over: nothing is
// allocated per analysis.  Only the dendrogram's layout and its printing
// use it.  The row order itself stays in the workspace (rowOrder, over
// clusterSize), which the result files read too.  Arrays are indexed as
// the accessors say, checked as the workspace's are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/workspace.h"
#include "core/zeroed_cells.h"

namespace grovan {

// The glyph codes of glyphGrid, and the text each one prints.
inline constexpr int GLYPH_BLANK = 0;   // "   "  nothing on this row
inline constexpr int GLYPH_TOP = 1;     // "__ "  the first line entering a merge
inline constexpr int GLYPH_BOTTOM = 2;  // "__|"  the last row of a merging block; its line goes on
inline constexpr int GLYPH_LINE = 3;    // "___"  a cluster's line passes
inline constexpr int GLYPH_BAR = 4;     // "  |"  the bracket passes a row without a line
inline constexpr int GLYPH_JOIN = 5;    // "__|"  a further line joins the open bracket
inline constexpr int GLYPH_CODES = GLYPH_JOIN + 1;

// Every glyph text is this many characters.
inline constexpr std::size_t GLYPH_WIDTH = 3;

// The number of columns of GLYPH_WIDTH characters right of the case names;
// the level range is divided by COLUMN_LIMIT - 2.  The grid has one column
// more, column 0, the cases before any link.
inline constexpr int COLUMN_LIMIT = 24;
inline constexpr int GLYPH_COLUMNS = COLUMN_LIMIT + 1;

// The distance values printed under the dendrogram.
inline constexpr int SCALE_VALUES = 5;

class DendrogramState {
 public:
  // The tables for caseCount cases, all zero (the texts empty).  Raises
  // "Out of memory" when they cannot be created.
  explicit DendrogramState(int caseCount);

  int caseCount() const { return caseCount_; }

  // 1 on the last row of a block, by row p.
  Real32& blockEnd(long p) { return checkedCell(blockEnd_, p); }
  // The layout's work arrays of a block move, j = 1..caseCount+1.
  Real32& movedItems(long j) { return checkedCell(movedItems_, j); }
  Real32& movedEnds(long j) { return checkedCell(movedEnds_, j); }
  // 1 once link i has been drawn.
  Real32& linkDrawn(long i) { return checkedCell(linkDrawn_, i); }
  // The row on which case r stands, kept with rowOrder (rowOrder(caseRow(r))
  // is r), so that a case's row is found without a search.
  std::int32_t& caseRow(long r) { return checkedCell(caseRow_, r); }
  // The layout's blocks while it takes links, by case r: the block's
  // smallest case, through a chain of such links (r itself for that case);
  // the case after r on the block's rows, 0 for its last row; and, for the
  // smallest case, the block's last case.
  std::int32_t& blockLeader(long r) { return checkedCell(blockLeader_, r); }
  std::int32_t& nextInBlock(long r) { return checkedCell(nextInBlock_, r); }
  std::int32_t& blockLast(long r) { return checkedCell(blockLast_, r); }
  // The glyph codes, cell c * caseCount + r for case r of column c
  // (glyphCell below).
  Real32& glyphGrid(long k) { return checkedCell(glyphGrid_, k); }
  // The glyph texts by code, from 0.
  std::string& glyphText(long code) { return checkedCell(glyphText_, code, 0); }
  // The scale values, from 1.
  Real32& scaleValue(long k) { return checkedCell(scaleValue_, k); }

  // The number of columns drawn, column 0 included.
  Real32 columnCount = 0;

 private:
  int caseCount_;
  std::vector<Real32> blockEnd_, movedItems_, movedEnds_, linkDrawn_;
  std::vector<std::int32_t> caseRow_, blockLeader_, nextInBlock_, blockLast_;
  ZeroedCells glyphGrid_;
  std::array<std::string, GLYPH_CODES> glyphText_;
  std::array<Real32, SCALE_VALUES> scaleValue_{};
};

// The cell of glyphGrid holding the code of case r in column c (0..24).
inline long glyphCell(const DendrogramState& dendrogram, long c, long r) {
  return c * dendrogram.caseCount() + r;
}

}  // namespace grovan
