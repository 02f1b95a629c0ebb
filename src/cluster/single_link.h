// Single link's merges from a minimum spanning tree of the triangle.
//
// With single link the value of a pair of clusters is the smallest cell
// between their cases, so the levels of the steps are the edges of a
// minimum spanning tree in ascending order.  Which pair the step search
// takes at a level, and whether it is decided between tied pairs that
// share a case, follows from the tree, the clusters below the level and,
// where two or more tree edges of one level meet at a cluster, the cells
// at that level between the clusters they join.  The steps are then the
// ones the step search makes, to the bit: the pairs, levels, order, sizes
// and IER.  The triangle is only read, or not even that: the cells may be
// worked out from the data as the tree needs them.
//
// Invariants:
//   - planBySpanningTree() either gives every step, as the step search
//     would make it, or none and returns false; it returns false where a
//     cell is a NaN or a negative zero (whose smaller-of-two is not the
//     smallest value of the cells), or where the ties are so many that the
//     column minima cost less;
//   - it tells the watcher how far it is as CheckIns says.
#pragma once

#include <cstdint>
#include <vector>

#include "cluster/check_ins.h"
#include "core/arithmetic.h"

namespace grovan {

class CellsFromData;
class WorkerTeam;

// A step as the search makes it: (low, high) merged at level, and whether
// the pair it was decided against shares a case with it.
struct PlannedStep {
  std::int32_t low, high;
  Real32 level;
  bool tieSharesCase;
};

// The N - 1 steps of single link on the triangle of n cases, cells[k]
// holding cell k (from 1), in the order the search makes them; or false
// (steps left empty) where it cannot be sure of them or they would cost
// more than the column minima.  A team of two or more shares out the
// tree's large steps, or every one where `forced` (for the tests of the
// joins); null: the calling thread alone.
bool planBySpanningTree(const Real32* cells, long n, WorkerTeam* team, bool forced,
                        CheckIns& checkIns, std::vector<PlannedStep>& steps);

// How the tree is found from the data: by the boxes of box_tree.h where
// they are worth trying (and no team is forced), or by the boxes whatever
// the data (the tests').  Elsewhere, and where the boxes give up, Prim's
// tree finds it.
enum class TreeWay { BoxesWhereWorth, Boxes };

// planBySpanningTree() with every cell it needs worked out from the data
// (CellsFromData, whose list it uses up), the triangle not read: the same
// steps, or false where that gives false.  byBoxes tells whether the boxes
// found the tree.
bool planBySpanningTreeFromData(CellsFromData& cells, long n, WorkerTeam* team, bool forced,
                                TreeWay way, bool& byBoxes, CheckIns& checkIns,
                                std::vector<PlannedStep>& steps);

}  // namespace grovan
