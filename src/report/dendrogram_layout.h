// The dendrogram layout: turns the links that the agglomeration leaves in
// mergePartner and mergeLevel into a row order, a grid of glyph codes and
// the five distance values of the scale.
#pragma once

#include "core/workspace.h"

namespace grovan {

// The glyph codes of glyphGrid, and the text each one prints.
inline constexpr int GLYPH_BLANK = 0;   // "   "  nothing on this row
inline constexpr int GLYPH_TOP = 1;     // "__ "  the first line entering a merge
inline constexpr int GLYPH_BOTTOM = 2;  // "__|"  the last row of a merging block; its line goes on
inline constexpr int GLYPH_LINE = 3;    // "___"  a cluster's line passes
inline constexpr int GLYPH_BAR = 4;     // "  |"  the bracket passes a row without a line
inline constexpr int GLYPH_JOIN = 5;    // "__|"  a further line joins the open bracket

// The number of columns of three characters right of the case names; the
// level range is divided by COLUMN_LIMIT - 2.
inline constexpr int COLUMN_LIMIT = 24;

// 1.000001 as the float of bit pattern 0x3F800008.
extern const Real32 THRESHOLD_GUARD;

// Lays out the dendrogram of links 2..CASE_COUNT.  Writes rowOrder (over
// clusterSize), blockEnd, movedItems, movedEnds, linkDrawn, glyphGrid
// columns 0..23, glyphText, scaleValue and columnCount, and raises every
// drawn link's mergeLevel by levelMax + 1.  When every link stands at one
// level the step is 0 and the first threshold raises "Division by zero"
// ("Overflow" when that level is 0).  Prints nothing.
void layoutDendrogram(Workspace& ws);

// One link's move: the whole block holding whichever of case i and
// mergePartner(i) stands lower on the page moves up, keeping its order, to
// directly below the other one's block, and the two become one block.  The
// blocks in between move down.  A link that names a case standing on no
// row, or two cases of one block, is a defect of its caller and raises
// std::logic_error.
void joinBlocks(Workspace& ws, long i);

// The cell of glyphGrid holding the code of case r in column c (0..24).
inline long glyphCell(const Workspace& ws, long c, long r) { return c * ws.CASE_COUNT + r; }

}  // namespace grovan
