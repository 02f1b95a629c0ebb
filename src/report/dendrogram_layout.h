// The dendrogram layout: turns the links that the agglomeration leaves in
// mergePartner and mergeLevel into a row order, a grid of glyph codes and
// the five distance values of the scale.
//
// The columns stand for equal steps of distance.  Column by column, every
// link whose level lies at or below the column's threshold is taken, in
// increasing case order, and joins the blocks of its two cases; then the
// column's glyphs are drawn from the blocks, top to bottom.
//
// The block invariant, which holds between any two links: rowOrder holds
// every case 1..CASE_COUNT exactly once; a block is a run of adjacent rows
// whose last row has blockEnd 1 and whose other rows have 0; the last row
// always ends a block; and the blocks are exactly the clusters formed by
// the links taken so far.  So the cases of every cluster stand on adjacent
// rows in every column, and a cluster's line runs on its block's last row.
#pragma once

#include <cstddef>

#include "core/workspace.h"

namespace grovan {

// The glyph codes of glyphGrid, and the text each one prints.
inline constexpr int GLYPH_BLANK = 0;   // "   "  nothing on this row
inline constexpr int GLYPH_TOP = 1;     // "__ "  the first line entering a merge
inline constexpr int GLYPH_BOTTOM = 2;  // "__|"  the last row of a merging block; its line goes on
inline constexpr int GLYPH_LINE = 3;    // "___"  a cluster's line passes
inline constexpr int GLYPH_BAR = 4;     // "  |"  the bracket passes a row without a line
inline constexpr int GLYPH_JOIN = 5;    // "__|"  a further line joins the open bracket

// Every glyph text is this many characters.
inline constexpr std::size_t GLYPH_WIDTH = 3;

// The number of columns of GLYPH_WIDTH characters right of the case names;
// the level range is divided by COLUMN_LIMIT - 2.
inline constexpr int COLUMN_LIMIT = 24;

// 1.000001 as the float of bit pattern 0x3F800008.  The first threshold is
// the smallest whole multiple of the level step above levelMin times this
// guard.  The guard lifts levelMin / levelStep past a whole number that
// the rounding of levelStep may have left just below it, so that a
// levelMin >= 0 that is a whole multiple of the step (0 included) always
// starts a full step lower than the first threshold, whichever way the
// step was rounded.  Its value shapes every printed dendrogram: it is kept
// to the bit.
extern const Real32 THRESHOLD_GUARD;

// Lays out the dendrogram of links 2..CASE_COUNT.  Writes rowOrder (over
// clusterSize) with its index caseRow, blockEnd, movedItems, movedEnds,
// linkDrawn, glyphGrid
// columns 0..23, glyphText, scaleValue and columnCount, and raises every
// drawn link's mergeLevel by levelMax + 1.  When every link stands at one
// level the step is 0 and the first threshold is that level: every link is
// drawn in column 1, columnCount is 2 and the five scale values are that
// level.  Prints nothing.
void layoutDendrogram(Workspace& ws);

// One link's move: the whole block holding whichever of case i and
// mergePartner(i) stands lower on the page moves up, keeping its order, to
// directly below the other one's block, and the two become one block.  The
// blocks in between move down.  A link that names a case standing on no
// row, or two cases of one block, is a defect of its caller: defect()
// ends the program.  It takes rowOrder as it finds it (caseRow is built
// from it); the layout itself keeps the index with every move, so that
// each link finds its two rows at once and costs only its block moves.
void joinBlocks(Workspace& ws, long i);

// The cell of glyphGrid holding the code of case r in column c (0..24).
inline long glyphCell(const Workspace& ws, long c, long r) { return c * ws.CASE_COUNT + r; }

}  // namespace grovan
