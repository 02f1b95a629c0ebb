// The dissimilarities between all pairs of cases, packed into a triangle.
#pragma once

#include "core/workspace.h"

namespace grovan {

// The cell of the pair i < j in the packed triangle: the cells run by the
// larger case first, (1,2), (1,3), (2,3), (1,4), ...  Callers order the pair.
constexpr long triangleIndex(long i, long j) { return (j - 1) * (j - 2) / 2 + i; }

// Fills dissimilarity(1..PAIR_COUNT) from dataMatrix with the distance that
// metricCode names: 1 city-block, 2 Euclidean (squared for Ward's method,
// methodCode 7), 3 maximum.  Any other code gives 0 in every cell.  Data
// beyond the bounds where no store can overflow are done on the calling
// thread, in pair order, and the first store that overflows raises
// "Overflow".
//
// The columns of many pairs are shared out among a team of threads; every
// cell is the same for every team size.  A teamSize of 0 lets the number of
// pairs and of usable processors decide (no thread started for 256 cases
// or fewer); tests ask for each size.
void computeDissimilarities(Workspace& ws, int teamSize = 0);

}  // namespace grovan
