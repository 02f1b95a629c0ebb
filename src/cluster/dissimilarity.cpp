#include "cluster/dissimilarity.h"

#include <algorithm>
#include <cmath>

namespace grovan {

namespace {

// The pairs (i, j) of one j are worked on in blocks: every pair keeps its
// own running value, stored after every variable in variable order, but the
// pairs of a block advance together, so that their rounding chains overlap.
constexpr long PAIR_BLOCK = 8;

enum class Metric { CityBlock, Euclidean, Maximum, None };

// The three codes are separate equality tests on the stored code; a code
// that is none of them leaves every value at 0.
Metric metricOf(Real32 code) {
  if (code == 1) return Metric::CityBlock;
  if (code == 2) return Metric::Euclidean;
  if (code == 3) return Metric::Maximum;
  return Metric::None;
}

// Advances the running values of the pairs (first .. first+count-1, j) by
// one variable.
template <Metric metric>
void addVariable(Workspace& ws, long column, long first, long count, long j, Real32* pairSum) {
  const Extended xj = ws.dataMatrix(j + column);
  for (long b = 0; b < count; ++b) {
    const Extended d = Extended{ws.dataMatrix(first + b + column)} - xj;  // case i minus case j
    if constexpr (metric == Metric::CityBlock) pairSum[b] = store(std::fabs(d) + pairSum[b]);
    if constexpr (metric == Metric::Euclidean) pairSum[b] = store(d * d + pairSum[b]);
    if constexpr (metric == Metric::Maximum) {
      const Real32 t = store(std::fabs(d));
      if (pairSum[b] < t) pairSum[b] = t;
    }
  }
}

template <Metric metric>
void computeAll(Workspace& ws, bool rooted) {
  for (long j = 2; j <= ws.CASE_COUNT; ++j) {
    for (long first = 1; first < j; first += PAIR_BLOCK) {
      const long count = std::min(PAIR_BLOCK, j - first);
      Real32 pairSum[PAIR_BLOCK] = {};
      if constexpr (metric != Metric::None) {
        for (long v = 1; v <= ws.VARIABLE_COUNT; ++v)
          addVariable<metric>(ws, (v - 1) * ws.CASE_COUNT, first, count, j, pairSum);
      }
      for (long b = 0; b < count; ++b) {
        ws.dissimilarity(triangleIndex(first + b, j)) =
            rooted ? storedSquareRoot(pairSum[b]) : pairSum[b];
      }
    }
  }
}

}  // namespace

void computeDissimilarities(Workspace& ws) {
  // Ward's method works on the squared Euclidean distance: no root for it.
  const bool rooted = ws.metricCode == 2 && ws.methodCode != 7;
  switch (metricOf(ws.metricCode)) {
    case Metric::CityBlock: computeAll<Metric::CityBlock>(ws, rooted); break;
    case Metric::Euclidean: computeAll<Metric::Euclidean>(ws, rooted); break;
    case Metric::Maximum: computeAll<Metric::Maximum>(ws, rooted); break;
    case Metric::None: computeAll<Metric::None>(ws, rooted); break;
  }
}

}  // namespace grovan
