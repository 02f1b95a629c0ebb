#include "cluster/agglomeration.h"

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "cluster/dissimilarity.h"

namespace grovan {

namespace {

// 2^127 x (1 + 2^-23): the level the pair search starts from.  It is not the
// largest Real32.
constexpr Real32 SEARCH_START_LEVEL = std::bit_cast<Real32>(std::uint32_t{0x7F000001});
constexpr Extended IER_TIE_STEP = 1;
constexpr Extended IER_REVERSAL_STEP = 1000;

// The active cases in ascending order, each with the start of its column in
// the packed triangle: the pair (i, c), i < c, is at cell column + i.  It
// holds exactly the cases whose absorbed flag is not 1, so walking it visits
// the active cases in the order a walk over all cases that skips the
// absorbed ones would, without testing a flag per case.
class ActiveCases {
 public:
  struct Entry {
    long caseNumber;
    long column;  // triangleIndex(i, caseNumber) - i
  };

  // Cases 1..n, all active.  Up to INLINE_CAPACITY cases need no
  // allocation; the program's own data set has ten.
  explicit ActiveCases(long n) : count_(n) {
    if (n > INLINE_CAPACITY) overflow_.resize(static_cast<std::size_t>(n));
    entries_ = n > INLINE_CAPACITY ? overflow_.data() : inline_.data();
    for (long c = 1; c <= n; ++c) entries_[c - 1] = {c, triangleIndex(1, c) - 1};
  }

  long count() const { return count_; }
  const Entry& operator[](long position) const { return entries_[position]; }

  // Takes the case at position out; the ones after it move up one place.
  void remove(long position) {
    for (long p = position + 1; p < count_; ++p) entries_[p - 1] = entries_[p];
    --count_;
  }

 private:
  static constexpr long INLINE_CAPACITY = 256;
  std::array<Entry, INLINE_CAPACITY> inline_;
  std::vector<Entry> overflow_;
  Entry* entries_;
  long count_;
};

// The cell of the pair of an active case and another case whose column
// starts at otherColumn: the smaller case number indexes the larger's column.
long pairCell(const ActiveCases::Entry& k, long other, long otherColumn) {
  return k.caseNumber < other ? otherColumn + k.caseNumber : k.column + other;
}

// The outcome of one pair search.  Case 0 stands for "no pair yet"; the
// positions are those of the pair's cases in the active list.
struct PairSearch {
  Real32 bestLevel = 0;
  long bestLow = 0;
  long bestHigh = 0;
  long tiedLow = 0;  // the pair that held the minimum before the last tie
  long tiedHigh = 0;
  bool lastUpdateTied = false;
  long lowPosition = 0;
  long highPosition = 0;

  bool found() const { return bestLow != 0; }
  bool tieSharesCase() const {
    return lastUpdateTied && (tiedLow == bestLow || tiedLow == bestHigh || tiedHigh == bestLow ||
                              tiedHigh == bestHigh);
  }
};

// The active pairs in scan order, (1,2), (1,3), ..., (2,3), ...; a pair at
// or below the running minimum takes it over, so of several pairs at the
// minimum the last one in scan order wins, and the one before it is kept
// for the tie check.
PairSearch scanPairs(Workspace& ws, const ActiveCases& active, Real32 startLevel) {
  PairSearch search;
  search.bestLevel = startLevel;
  const long m = active.count();
  for (long a = 0; a + 1 < m; ++a) {
    const long i = active[a].caseNumber;
    // The cell of (i, c) lies column(c) cells after the cell numbered i.
    const Real32* row = &ws.dissimilarity(i);
    for (long b = a + 1; b < m; ++b) {
      const Real32 d = row[active[b].column];
      if (d <= search.bestLevel) {
        // A first pair at exactly the start level "ties" with case 0, which
        // shares no case with it, so it counts nothing.
        search.lastUpdateTied = d == search.bestLevel;
        if (search.lastUpdateTied) {
          search.tiedLow = search.bestLow;
          search.tiedHigh = search.bestHigh;
        }
        search.bestLow = i;
        search.bestHigh = active[b].caseNumber;
        search.bestLevel = d;
        search.lowPosition = a;
        search.highPosition = b;
      }
    }
  }
  return search;
}

PairSearch firstActivePair(Workspace& ws, const ActiveCases& active) {
  PairSearch search;
  if (active.count() < 2) return search;
  search.bestLow = active[0].caseNumber;
  search.bestHigh = active[1].caseNumber;
  search.bestLevel = ws.dissimilarity(active[1].column + search.bestLow);
  search.lowPosition = 0;
  search.highPosition = 1;
  return search;
}

// The pair to merge.  The search normally starts from SEARCH_START_LEVEL.
// When no active pair lies at or below it (every remaining value between it
// and the largest Real32), the search is repeated from infinity, which every
// stored value lies below, so the closest pair is still merged by the same
// rules.  Only a cell holding a NaN, which store() never writes, could fail
// both; then the first active pair in scan order is merged at its value.
// The merged pair is therefore always an active pair of this step.
PairSearch closestPair(Workspace& ws, const ActiveCases& active) {
  PairSearch search = scanPairs(ws, active, SEARCH_START_LEVEL);
  if (!search.found()) search = scanPairs(ws, active, std::numeric_limits<Real32>::infinity());
  if (!search.found()) search = firstActivePair(ws, active);
  return search;
}

// The Lance-Williams update of one cell: d1 is the cell's old value (the
// distance from k to the absorbing cluster I), d2 the distance from k to the
// absorbed cluster J, dmin the level of the merge; the sizes are those from
// before the merge.  Every intermediate is Extended, every store rounds once.
struct MergeTerms {
  Extended dmin, nI, nJ, alpha;
  // The centroid formula's x and its term ((nI x nJ) x x) x dmin, the same
  // for every cell of a step and so worked out once per step, in the same
  // operations; x is stored, the term is an Extended intermediate.
  Extended centroidFactor, centroidLevelTerm;
};

template <long formula>
Real32 updatedValue(Real32& cell, Real32 storedD2, Extended nK, const MergeTerms& m) {
  const Extended d1 = cell, d2 = storedD2, dmin = m.dmin, nI = m.nI, nJ = m.nJ;
  if constexpr (formula == 1) return storedD2 < cell ? storedD2 : cell;
  if constexpr (formula == 2) return storedD2 > cell ? storedD2 : cell;
  if constexpr (formula == 3) return store((d1 + d2) * 0.5);
  if constexpr (formula == 4) return store((nI * d1 + nJ * d2) / (nI + nJ));
  if constexpr (formula == 5) return store((d1 + d2) * 0.5 - 0.25 * dmin);
  if constexpr (formula == 6)
    return store(m.centroidFactor * (nI * d1 + (nJ * d2 - m.centroidLevelTerm)));
  if constexpr (formula == 7) {
    cell = store((nI + nK) * d1 + ((nJ + nK) * d2 - nK * dmin));
    // The quotient of two Real32s rounded to an Extended and then to a
    // Real32 is the quotient rounded once (an Extended carries more than
    // twice the digits of a Real32 plus two), which the Real32 division
    // gives.  The divisor is a whole number of cases, exact in a Real32, and
    // at least 3, so the quotient of a stored value cannot overflow.
    const auto divisor = static_cast<Real32>((nK + nI) + nJ);
    return cell / divisor;
  }
  if constexpr (formula == 8) {  // the dmin term is subtracted with the factor 1 - 2 ALPHA
    const Extended alpha = m.alpha;
    return store((d1 + d2) * alpha - (1.0 - 2.0 * alpha) * dmin);
  }
}

// Every active k other than I, in ascending order; J has already left the
// active list.
template <long formula>
void updateCells(Workspace& ws, const ActiveCases& active, long I, long J, long columnI,
                 long columnJ, const MergeTerms& terms) {
  for (long p = 0; p < active.count(); ++p) {
    const ActiveCases::Entry& k = active[p];
    if (k.caseNumber == I) continue;
    Real32& cell = ws.dissimilarity(pairCell(k, I, columnI));
    const Real32 d2 = ws.dissimilarity(pairCell(k, J, columnJ));
    cell = updatedValue<formula>(cell, d2, ws.clusterSize(k.caseNumber), terms);
  }
}

void updateDissimilarities(Workspace& ws, long formula, const ActiveCases& active,
                           const PairSearch& merge, long columnJ) {
  const long I = merge.bestLow, J = merge.bestHigh;
  const long columnI = active[merge.lowPosition].column;
  MergeTerms terms{};
  terms.dmin = merge.bestLevel;
  terms.nI = ws.clusterSize(I);
  terms.nJ = ws.clusterSize(J);
  terms.alpha = ws.ALPHA;
  // nI + nJ >= 2, so x cannot fault.
  if (formula == 6) {
    terms.centroidFactor = store(1.0 / (terms.nI + terms.nJ));
    terms.centroidLevelTerm = ((terms.nI * terms.nJ) * terms.centroidFactor) * terms.dmin;
  }
  switch (formula) {
    case 1:
      updateCells<1>(ws, active, I, J, columnI, columnJ, terms);
      break;
    case 2:
      updateCells<2>(ws, active, I, J, columnI, columnJ, terms);
      break;
    case 3:
      updateCells<3>(ws, active, I, J, columnI, columnJ, terms);
      break;
    case 4:
      updateCells<4>(ws, active, I, J, columnI, columnJ, terms);
      break;
    case 5:
      updateCells<5>(ws, active, I, J, columnI, columnJ, terms);
      break;
    case 6:
      updateCells<6>(ws, active, I, J, columnI, columnJ, terms);
      break;
    case 7:
      updateCells<7>(ws, active, I, J, columnI, columnJ, terms);
      break;
    default:
      updateCells<8>(ws, active, I, J, columnI, columnJ, terms);
      break;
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
  ActiveCases active(ws.CASE_COUNT);
  Real32 previousLevel = 0;
  // N - 1 steps; fewer than two cases leave nothing to merge.
  for (long stepCount = 1; stepCount < ws.CASE_COUNT; ++stepCount) {
    const PairSearch merge = closestPair(ws, active);
    if (merge.tieSharesCase()) ws.IER = store(ws.IER + IER_TIE_STEP);
    ws.absorbed(merge.bestHigh) = 1;
    ws.mergePartner(merge.bestHigh) = static_cast<Real32>(merge.bestLow);
    ws.mergeLevel(merge.bestHigh) = merge.bestLevel;
    const long columnJ = active[merge.highPosition].column;
    active.remove(merge.highPosition);
    const Real32 sizeI = ws.clusterSize(merge.bestLow);
    const Real32 sizeJ = ws.clusterSize(merge.bestHigh);
    updateDissimilarities(ws, formula, active, merge, columnJ);
    ws.clusterSize(merge.bestLow) = store(Extended{sizeI} + sizeJ);
    if (merge.bestLevel < previousLevel) ws.IER = store(ws.IER + IER_REVERSAL_STEP);
    previousLevel = merge.bestLevel;
  }
}

}  // namespace grovan
