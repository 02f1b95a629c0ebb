// The agglomeration: CASE_COUNT - 1 merges of the two closest clusters, with
// the Lance-Williams update of the chosen method after each.
#pragma once

#include <bit>
#include <cstdint>

#include "cluster/work_watch.h"
#include "core/workspace.h"

namespace grovan {

// The level each step's pair search starts from: 2^127 x (1 + 2^-23), the
// Real32 of bit pattern 0x7F000001.  A step that finds no pair at or below
// it searches again from infinity.
inline constexpr Real32 SEARCH_START_LEVEL = std::bit_cast<Real32>(std::uint32_t{0x7F000001});

// Merges the clusters of the packed dissimilarity triangle (overwritten in
// place) by methodCode: 1 single link, 2 complete link, 3 average (the plain
// mean), 4 average weighted by cluster size, 5 median, 6 centroid, 7 Ward,
// 8 the flexible strategy with ALPHA.  A code outside 1..8 becomes 7 and
// stays so; a fractional one in range picks the formula of its nearest whole
// number, a half going to the even neighbour.
//
// Leaves mergePartner(i) (the smaller case whose cluster absorbed case i)
// and mergeLevel(i) for i = 2..CASE_COUNT, absorbed(i) = 1 for them,
// mergeOrder(k), the case absorbed at step k, for k = 1..CASE_COUNT-1, and IER:
// 1000 for every step below the previous one, plus 1 for every step decided
// between tied pairs that share a case.  An update that overflows a Real32
// raises "Overflow".
//
// Each step's pair is found one of three ways, with the same result to the
// bit: by scanning every active pair (cheapest for a few cases), from the
// minima of the triangle's columns, kept true from step to step (the whole
// run in N^2 time), or for single link from a minimum spanning tree
// (single_link.h), which leaves the triangle as it was.  The number of
// cases and the method pick one.
//
// The column minima's steps are shared out among the process's team of
// threads, the same result for any number of them: membersFor()
// (worker_team.h) decides how many from the number of cases.
//
// A watcher, when given, is told how far the work is between steps, on
// the calling thread, about every few hundred microseconds of work; a fault
// it raises ends the work there, with no thread of it still working and
// every step either done or not begun (see work_watch.h).  The work is the
// same, to the bit, with a watcher and without.
void agglomerate(Workspace& ws, WorkWatch* watch = nullptr);

// Whether agglomerate() must be given the triangle: not for single link by
// the tree on data whose cells cannot overflow, which agglomerateFromData()
// merges with the cells it needs worked out from the data (CellsFromData,
// dissimilarity.h), the triangle never written: the same steps, to the bit.
bool agglomerationNeedsTheTriangle(Workspace& ws);

// computeDissimilarities() and then agglomerate(), except where the
// triangle is not needed; where the tree gives up on the data, the triangle
// is computed after all (under the same watch) and the column minima make
// the steps.
void agglomerateFromData(Workspace& ws, WorkWatch* watch = nullptr);

// test seam: the way of finding the pairs, and a team of teamSize threads
// (0: as agglomerate() chooses) that then shares out every step, small or
// not.
// SpanningTree falls back to ColumnMinima where it cannot be sure of the
// steps; the way that made them is returned.  TreeFromData is
// agglomerateFromData()'s: given no triangle, it computes one where it
// needs it; the tree is found by the boxes (box_tree.h) where they are
// worth trying and no team is asked for, and TreeFromBoxes is returned.
// TreeFromBoxes asks for the boxes whatever the data.  Where the boxes
// give up, Prim's tree makes the steps and TreeFromData is returned.
enum class PairSearch { Automatic, Scan, ColumnMinima, SpanningTree, TreeFromData, TreeFromBoxes };
PairSearch agglomerateBy(Workspace& ws, PairSearch search, int teamSize = 0,
                         WorkWatch* watch = nullptr);

}  // namespace grovan
