#include "cluster/agglomeration.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "cluster/dissimilarity.h"

namespace grovan {

namespace {

// 2^127 x (1 + 2^-23): the level the pair search starts from.  It is not the
// largest Real32.
constexpr Real32 SEARCH_START_LEVEL = std::bit_cast<Real32>(std::uint32_t{0x7F000001});
constexpr Extended IER_TIE_STEP = 1;
constexpr Extended IER_REVERSAL_STEP = 1000;

// The outcome of one pair search.  Case 0 stands for "no pair yet".
struct PairSearch {
  Real32 bestLevel = 0;
  long bestLow = 0;
  long bestHigh = 0;
  long tiedLow = 0;  // the pair that held the minimum before the last tie
  long tiedHigh = 0;
  bool lastUpdateTied = false;

  bool found() const { return bestLow != 0; }
  bool tieSharesCase() const {
    return lastUpdateTied && (tiedLow == bestLow || tiedLow == bestHigh || tiedHigh == bestLow ||
                              tiedHigh == bestHigh);
  }
};

bool isActive(Workspace& ws, long i) { return ws.absorbed(i) != 1; }

Real32& pairCell(Workspace& ws, long a, long b) {
  return ws.dissimilarity(triangleIndex(std::min(a, b), std::max(a, b)));
}

// The active pairs in scan order, (1,2), (1,3), ..., (2,3), ...; a pair at
// or below the running minimum takes it over, so of several pairs at the
// minimum the last one in scan order wins, and the one before it is kept
// for the tie check.
PairSearch scanPairs(Workspace& ws, Real32 startLevel) {
  PairSearch search;
  search.bestLevel = startLevel;
  const long n = ws.CASE_COUNT;
  for (long i = 1; i < n; ++i) {
    if (!isActive(ws, i)) continue;
    for (long j = i + 1; j <= n; ++j) {
      if (!isActive(ws, j)) continue;
      const Real32 d = ws.dissimilarity(triangleIndex(i, j));
      if (d <= search.bestLevel) {
        // A first pair at exactly the start level "ties" with case 0, which
        // shares no case with it, so it counts nothing.
        search.lastUpdateTied = d == search.bestLevel;
        if (search.lastUpdateTied) {
          search.tiedLow = search.bestLow;
          search.tiedHigh = search.bestHigh;
        }
        search.bestLow = i;
        search.bestHigh = j;
        search.bestLevel = d;
      }
    }
  }
  return search;
}

PairSearch firstActivePair(Workspace& ws) {
  PairSearch search;
  for (long i = 1; i <= ws.CASE_COUNT; ++i) {
    if (!isActive(ws, i)) continue;
    if (search.bestLow != 0) {
      search.bestHigh = i;
      search.bestLevel = pairCell(ws, search.bestLow, i);
      return search;
    }
    search.bestLow = i;
  }
  return search;
}

// The pair to merge.  The search normally starts from SEARCH_START_LEVEL.
// When no active pair lies at or below it (every remaining value between it
// and the largest Real32), the search is repeated from infinity, which every
// stored value lies below, so the closest pair is still merged by the same
// rules.  Only a cell holding a NaN, which store() never writes, could fail
// both; then the first active pair in scan order is merged at its value.
// The merged pair is therefore always an active pair of this step.
PairSearch closestPair(Workspace& ws) {
  PairSearch search = scanPairs(ws, SEARCH_START_LEVEL);
  if (!search.found()) search = scanPairs(ws, std::numeric_limits<Real32>::infinity());
  if (!search.found()) search = firstActivePair(ws);
  return search;
}

// The Lance-Williams update of one cell: d1 is the cell's old value (the
// distance from k to the absorbing cluster I), d2 the distance from k to the
// absorbed cluster J, dmin the level of the merge; the sizes are those from
// before the merge.  Every intermediate is Extended, every store rounds once.
struct MergeTerms {
  Real32 d2, dmin, nI, nJ, nK, alpha;
};

Real32 updatedValue(long formula, Real32& cell, const MergeTerms& m) {
  const Extended d1 = cell, d2 = m.d2, dmin = m.dmin, nI = m.nI, nJ = m.nJ, nK = m.nK;
  switch (formula) {
    case 1: return m.d2 < cell ? m.d2 : cell;
    case 2: return m.d2 > cell ? m.d2 : cell;
    case 3: return store((d1 + d2) * 0.5L);
    case 4: return store((nI * d1 + nJ * d2) / (nI + nJ));
    case 5: return store((d1 + d2) * 0.5L - 0.25L * dmin);
    case 6: {
      const Extended x = store(1.0L / (nI + nJ));
      return store(x * (nI * d1 + (nJ * d2 - ((nI * nJ) * x) * dmin)));
    }
    case 7:
      cell = store((nI + nK) * d1 + ((nJ + nK) * d2 - nK * dmin));
      return store(Extended{cell} / ((nK + nI) + nJ));
    default: {  // 8: the dmin term is subtracted with the factor 1 - 2 ALPHA
      const Extended alpha = m.alpha;
      return store((d1 + d2) * alpha - (1.0L - 2.0L * alpha) * dmin);
    }
  }
}

void updateDissimilarities(Workspace& ws, long formula, const PairSearch& merge) {
  MergeTerms terms{};
  terms.dmin = merge.bestLevel;
  terms.nI = ws.clusterSize(merge.bestLow);
  terms.nJ = ws.clusterSize(merge.bestHigh);
  terms.alpha = ws.ALPHA;
  for (long k = 1; k <= ws.CASE_COUNT; ++k) {
    if (!isActive(ws, k) || k == merge.bestLow) continue;
    Real32& cell = pairCell(ws, k, merge.bestLow);
    terms.d2 = pairCell(ws, k, merge.bestHigh);
    terms.nK = ws.clusterSize(k);
    cell = updatedValue(formula, cell, terms);
  }
}

void startClusters(Workspace& ws) {
  ws.IER = 0;
  for (long i = 1; i <= ws.CASE_COUNT; ++i) {
    ws.absorbed(i) = 0;
    ws.clusterSize(i) = 1;
  }
}

}  // namespace

void agglomerate(Workspace& ws) {
  // Written as a negated range test so that a NaN code is out of range too.
  if (!(ws.methodCode >= 1 && ws.methodCode <= 8)) ws.methodCode = 7;
  const long formula = wholeNumber(ws.methodCode);
  startClusters(ws);
  Real32 previousLevel = 0;
  // N - 1 steps; fewer than two cases leave nothing to merge.
  for (long stepCount = 1; stepCount < ws.CASE_COUNT; ++stepCount) {
    const PairSearch merge = closestPair(ws);
    if (merge.tieSharesCase()) ws.IER = store(ws.IER + IER_TIE_STEP);
    ws.absorbed(merge.bestHigh) = 1;
    ws.mergePartner(merge.bestHigh) = static_cast<Real32>(merge.bestLow);
    ws.mergeLevel(merge.bestHigh) = merge.bestLevel;
    const Real32 sizeI = ws.clusterSize(merge.bestLow);
    const Real32 sizeJ = ws.clusterSize(merge.bestHigh);
    updateDissimilarities(ws, formula, merge);
    ws.clusterSize(merge.bestLow) = store(Extended{sizeI} + sizeJ);
    if (merge.bestLevel < previousLevel) ws.IER = store(ws.IER + IER_REVERSAL_STEP);
    previousLevel = merge.bestLevel;
  }
}

}  // namespace grovan
