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
// whose last row has blockEnd 1 and whose other rows have 0 (the tables of
// DendrogramState); the last row
// always ends a block; and the blocks are exactly the clusters formed by
// the links taken so far.  So the cases of every cluster stand on adjacent
// rows in every column, and a cluster's line runs on its block's last row.
#pragma once

#include "core/workspace.h"
#include "report/dendrogram_state.h"

namespace grovan {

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
// clusterSize) and, in `dendrogram`, the index caseRow, blockEnd,
// movedItems, movedEnds, the block lists, linkDrawn, glyphGrid columns
// 0..23, glyphText,
// scaleValue and columnCount; raises every drawn link's mergeLevel by
// levelMax + 1.  When every link stands at one level the step is 0 and the
// first threshold is that level: every link is drawn in column 1,
// columnCount is 2 and the five scale values are that level.  Prints
// nothing.  `dendrogram` is for the workspace's case count.
void layoutDendrogram(Workspace& ws, DendrogramState& dendrogram);

// One link's move: the whole block holding whichever of case i and
// mergePartner(i) stands lower on the page moves up, keeping its order, to
// directly below the other one's block, and the two become one block.  The
// blocks in between move down.  A link that names a case standing on no
// row, or two cases of one block, is a defect of its caller: defect()
// ends the program.  It takes rowOrder as it finds it (caseRow is built
// from it).  The layout itself makes the same moves on lists of its
// blocks' cases, which need no row between the two blocks moved, draws
// the columns from them and writes the rows from them at the end.
void joinBlocks(Workspace& ws, DendrogramState& dendrogram, long i);  // test seam

}  // namespace grovan
