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
// has, its widest lanes (AVX on x86-64), its narrow ones (SSE2), one pair
// at a time, or the Extended formula alone.  A way the processor lacks
// falls back to the next narrower.  Every way gives the same cells.
enum class DissimilarityWay { Fastest, Wide, Narrow, OneByOne, Plain };
void computeDissimilaritiesOn(Workspace& ws, WorkerTeam& team, int members,
                              WorkWatch* watch = nullptr,
                              DissimilarityWay way = DissimilarityWay::Fastest);

}  // namespace grovan
