// Single link's spanning tree from a tree of boxes over the cases, for data
// of few variables.
//
// Prim's tree reads every cell once.  Where the cases have few variables,
// most cells are far from deciding anything: a case's nearest case outside
// its cluster lies in a box near it, and a box whose every case is further
// than the best found so far need not be read at all.  The boxes are a
// tree (each splits its cases in two halves along its widest variable),
// and the spanning tree grows by rounds: each round every cluster of the
// tree so far takes its shortest edge to a case outside it.  The cells read
// are the ones computeDissimilarities() stores, to the bit; a box is passed
// over only where a bound proves every cell in it larger than one already
// found (CellsFromData::sumBelow).
//
// Which spanning tree is found does not change the steps (single_link.cpp
// tells why: they depend only on the tree's levels and on the clusters
// the edges below each level join, the same for every minimum spanning
// tree).  The edges are compared by their cell, then by their smaller and
// larger case, so that of tied edges every cluster takes the same one and
// no round closes a loop.
//
// Invariants:
//   - spanningTreeByBoxes() gives the n - 1 edges of a minimum spanning
//     tree, or gives up where its reading passes a share of the triangle
//     (data with many ties, or too many variables to prune), or stops
//     where the caller's test of the edges so far says so;
//   - a cell it reads is never a NaN or a negative zero: data where
//     CellsFromData may be used give neither (sums of magnitudes and of
//     squares from +0, and maxima of magnitudes from +0);
//   - it tells the watcher how far it is as CheckIns says.
#pragma once

#include <cstdint>
#include <vector>

#include "cluster/check_ins.h"
#include "core/arithmetic.h"

namespace grovan {

class CellsFromData;
class WorkerTeam;

// An edge of the spanning tree: the cases a and b, and their cell.
struct TreeEdge {
  Real32 level;
  std::int32_t a, b;
};

// Whether the boxes are worth trying for n cases of this many variables.
bool boxesWorthTrying(long n, long variables);

// How the boxes' work ended: with the tree; given up (too much reading);
// or stopped, after a round, by the caller's test of the edges so far.
enum class BoxesEnd { Tree, GaveUp, Stopped };
using EdgesTest = bool (*)(const std::vector<TreeEdge>& edges, long n);

// The spanning tree of the n cases, its cells from `cells` (whose list it
// rearranges), into edges.  After each round `stop` is asked whether the
// edges so far are reason to stop; where mayGiveUp, it gives up once its
// reading passes a share of the triangle.  The rounds' looks are shared
// out among `team` (the tests', every piece where `forced`), or, null, the
// shared team as each piece is worth; the tree is the same for every team.
BoxesEnd spanningTreeByBoxes(CellsFromData& cells, long n, WorkerTeam* team, bool forced,
                             bool mayGiveUp, EdgesTest stop, CheckIns& checkIns,
                             std::vector<TreeEdge>& edges);

}  // namespace grovan
