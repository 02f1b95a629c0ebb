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

// Data within these bounds cannot make a running value overflow.  Every
// difference is then at most 2^51 in magnitude, its square at most 2^102,
// and every running value at most v x 2^102 after v variables: rounding to
// nearest never passes a bound that is itself representable, and v x 2^102
// is, for v up to 2^24.  With at most 2^20 variables that stays below
// 2^122, far under the overflow limit of store(); a NaN or an infinity
// fails the test.
constexpr Real32 SAFE_MAGNITUDE = 0x1p50f;
constexpr long SAFE_VARIABLES = 1L << 20;

bool storesCannotOverflow(Workspace& ws) {
  if (ws.VARIABLE_COUNT > SAFE_VARIABLES) return false;
  bool within = true;
  const long values = static_cast<long>(ws.CASE_COUNT) * ws.VARIABLE_COUNT;
  for (long k = 1; k <= values; ++k) within &= std::fabs(ws.dataMatrix(k)) <= SAFE_MAGNITUDE;
  return within;
}

// The rounding of store(); without its overflow test where the data are
// known to be within the safe bounds, where the test always passes.
template <bool checked>
Real32 storeValue(Extended value) {
  if constexpr (checked) return store(value);
  return static_cast<Real32>(value);
}

// The running values of the pairs (i, j) for i = first .. first+count-1,
// advanced variable by variable.  caseI and caseJ point at the values of
// case first and case j for the first variable; a variable's values lie
// caseCount cells after the previous one's.
template <Metric metric, bool checked>
void sumBlock(const Real32* caseI, const Real32* caseJ, long caseCount, long variables, long count,
              Real32* pairSum) {
  for (long v = 0; v < variables; ++v) {
    const Extended xj = caseJ[v * caseCount];
    const Real32* xi = caseI + v * caseCount;
    for (long b = 0; b < count; ++b) {
      const Extended d = Extended{xi[b]} - xj;  // case i minus case j
      if constexpr (metric == Metric::CityBlock)
        pairSum[b] = storeValue<checked>(magnitude(d) + pairSum[b]);
      if constexpr (metric == Metric::Euclidean)
        pairSum[b] = storeValue<checked>(d * d + pairSum[b]);
      if constexpr (metric == Metric::Maximum) {
        const Real32 t = storeValue<checked>(magnitude(d));
        if (pairSum[b] < t) pairSum[b] = t;
      }
    }
  }
}

template <Metric metric, bool checked, bool rooted>
void computeAll(Workspace& ws) {
  const long n = ws.CASE_COUNT;
  const Real32* data = &ws.dataMatrix(1);
  for (long j = 2; j <= n; ++j) {
    // The cells of the pairs (1, j) .. (j - 1, j) follow one another.
    Real32* cells = &ws.dissimilarity(triangleIndex(1, j));
    for (long first = 1; first < j; first += PAIR_BLOCK) {
      const long count = std::min(PAIR_BLOCK, j - first);
      Real32 pairSum[PAIR_BLOCK] = {};
      if constexpr (metric != Metric::None)
        sumBlock<metric, checked>(data + (first - 1), data + (j - 1), n, ws.VARIABLE_COUNT, count,
                                  pairSum);
      for (long b = 0; b < count; ++b)
        cells[first - 1 + b] = rooted ? storedSquareRoot(pairSum[b]) : pairSum[b];
    }
  }
}

template <Metric metric>
void computeFor(Workspace& ws, bool rooted) {
  const bool checked = !storesCannotOverflow(ws);
  if (checked) {
    rooted ? computeAll<metric, true, true>(ws) : computeAll<metric, true, false>(ws);
  } else {
    rooted ? computeAll<metric, false, true>(ws) : computeAll<metric, false, false>(ws);
  }
}

}  // namespace

void computeDissimilarities(Workspace& ws) {
  // Ward's method works on the squared Euclidean distance: no root for it.
  const bool rooted = ws.metricCode == 2 && ws.methodCode != 7;
  switch (metricOf(ws.metricCode)) {
    case Metric::CityBlock:
      computeFor<Metric::CityBlock>(ws, false);
      break;
    case Metric::Euclidean:
      computeFor<Metric::Euclidean>(ws, rooted);
      break;
    case Metric::Maximum:
      computeFor<Metric::Maximum>(ws, false);
      break;
    case Metric::None:
      computeAll<Metric::None, false, false>(ws);
      break;
  }
}

}  // namespace grovan
