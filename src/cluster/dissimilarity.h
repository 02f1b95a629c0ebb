// The dissimilarities between all pairs of cases, packed into a triangle.
#pragma once

#include "cluster/work_watch.h"
#include "cluster/worker_team.h"
#include "core/workspace.h"

namespace grovan {

// The cell of the pair i < j in the packed triangle: the cells run by the
// larger case first, (1,2), (1,3), (2,3), (1,4), ...  Callers order the pair.
constexpr long triangleIndex(long i, long j) { return (j - 1) * (j - 2) / 2 + i; }

// Fills dissimilarity(1..PAIR_COUNT) from dataMatrix with the distance that
// metricCode names: 1 city-block, 2 Euclidean (squared for Ward's method),
// 3 maximum.  Any other code gives 0 in every cell.  Data beyond the bounds
// where no store can overflow are done on the calling thread, in pair
// order, and the first store that overflows raises "Overflow".
//
// The columns are done in rounds of a few milliseconds' work, in order;
// the watch, if any, hears after each round how many pairs are done, and
// may end the work there with a fault.  The columns of a round of many
// pairs are shared out among the process's team of threads (sharedTeam()),
// as many as membersFor() says the round is worth; every cell is the same
// for every team size.
void computeDissimilarities(Workspace& ws, WorkWatch* watch = nullptr);

// test seam: the rounds shared out among `members` members of `team`.
void computeDissimilaritiesOn(Workspace& ws, WorkerTeam& team, int members,
                              WorkWatch* watch = nullptr);

}  // namespace grovan
