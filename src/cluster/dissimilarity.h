// The dissimilarities between all pairs of cases, packed into a triangle.
#pragma once

#include <cstdint>
#include <vector>

#include "cluster/double_steps.h"
#include "cluster/work_watch.h"
#include "cluster/worker_team.h"
#include "core/workspace.h"

namespace grovan {

// The cell of the pair i < j in the packed triangle: the cells run by the
// larger case first, (1,2), (1,3), (2,3), (1,4), ...  Callers order the pair.
constexpr long triangleIndex(long i, long j) { return (j - 1) * (j - 2) / 2 + i; }

// Fills dissimilarity(1..PAIR_COUNT) from dataMatrix with the distance that
// metricCode names: 1 city-block, 2 Euclidean (squared for Ward's method),
// 3 maximum.  Any other code gives 0 in every cell.  Every cell is what the
// Extended formula stores, variable by variable; within the bounds where
// no store can overflow most of them are worked out in double or single
// precision where that is proven the same (double_steps.h).  Data beyond
// the bounds are done on the calling thread, in pair order, by the
// Extended formula, and the first store that overflows raises "Overflow".
//
// The columns are done in rounds of a few milliseconds' work, in order;
// the watch, if any, hears after each round how many pairs are done (and
// now and then during a long pass over the data before them, of none),
// and may end the work there with a fault.  Under a watch the rounds are
// paced by the clock, so that they stay short on a slow machine too.
// The columns of a round of many pairs are shared out among the process's
// team of threads (sharedTeam()), as many as membersFor() says the round
// is worth; every cell is the same for every team size and every round.
void computeDissimilarities(Workspace& ws, WorkWatch* watch = nullptr);

// test seam: the rounds shared out among `members` members of `team`, and
// the way of the steps within the safe bounds: the fastest this processor
// has, its widest lanes (AVX2 on x86-64), its narrow ones (SSE2), one pair
// at a time, or the Extended formula alone.  A way the processor lacks
// falls back to the next narrower.  Every way gives the same cells.
enum class DissimilarityWay { Fastest, Wide, Narrow, OneByOne, Plain };
void computeDissimilaritiesOn(Workspace& ws, WorkerTeam& team, int members,
                              WorkWatch* watch = nullptr,
                              DissimilarityWay way = DissimilarityWay::Fastest);

// Whether the cells are worked out as Euclidean distances rather than
// their squares: the Euclidean metric, for every method but Ward's.
bool rootedCells(const Workspace& ws);

// Whether CellsFromData can stand for the triangle: a metric code of 1, 2
// or 3, and data within the bounds where no store can overflow (beyond
// them the first overflow in pair order must raise the fault).
bool cellsFromDataUsable(Workspace& ws);

// The cells of one case with each of a list of others, worked out from the
// data when they are needed instead of read from the triangle: each is the
// cell computeDissimilarities() stores for that pair, to the bit.  (The
// difference of two values is the same number of the other sign in both
// orders, rounded to nearest, so that its magnitude and its square are the
// same: a pair's cell does not depend on which of its cases comes first.)
// The list begins as the cases 2 .. CASE_COUNT, at positions 0 .. N - 2,
// with a copy of their values side by side; keep() drops some.  Only where
// cellsFromDataUsable(); cellsWith() may be called from several threads at
// once.
class CellsFromData {
 public:
  explicit CellsFromData(Workspace& ws, DissimilarityWay way = DissimilarityWay::Fastest);

  long count() const { return count_; }
  std::int32_t caseAt(long position) const { return cases_[static_cast<std::size_t>(position)]; }

  // out[p - begin] is the cell of case u with the case at position p, for
  // p = begin .. end - 1.
  void cellsWith(long u, long begin, long end, Real32* out) const;
  // The cell of the pair (i, j), i != j.
  Real32 cell(long i, long j) const;
  // Keeps the cases of the positions p where kept[p], in order.
  void keep(const std::vector<char>& kept);
  // Puts the cases order[0 .. count - 1] (count at most CASE_COUNT, each
  // case once) at positions 0 .. count - 1, in that order.
  void arrange(const std::int32_t* order, long count);

  long variables() const { return variables_; }
  // Case k's value of variable v (from 0).
  Real32 value(long k, long v) const { return data_[k - 1 + v * n_]; }
  // A number no larger than the stored sum (or maximum) of any case whose
  // value of each variable v lies from lowA[v] to highA[v] with any whose
  // value lies from lowB[v] to highB[v]; its cell is that sum, or its root.
  double sumBelow(const Real32* lowA, const Real32* highA, const Real32* lowB,
                  const Real32* highB) const;
  // A number such that every sum beyond it gives a cell beyond level: a
  // pair whose sumBelow() is beyond sumAbove(level) has a cell beyond it.
  double sumAbove(Real32 level) const;
  // What one cell costs one thread, for membersFor().
  double cellNanoseconds() const;

  struct Input;  // what the ways' functions read
  using Function = void (*)(const Input&, long u, long begin, long end, Real32* out);

 private:
  const Real32* data_;
  long n_, variables_;
  std::vector<std::int32_t> cases_;
  std::vector<Real32> values_;  // variable v of position p at v * n_ + p
  long count_;
  StepProof proof_;  // of every double step of every pair
  int metric_;       // the metric's code, 1 .. 3, or 0 for none
  bool rooted_;
  Function cells_;
  Function plain_;  // the Extended formula alone, for one pair
};

}  // namespace grovan
