#include "cluster/dissimilarity.h"

#include <cmath>

namespace grovan {

namespace {

// The running value of one pair, stored after every variable so that its
// rounding happens variable by variable, in variable order.  The three
// codes are tested one after another on the stored code; a code that is
// none of them leaves the value at 0.
Real32 pairValue(Workspace& ws, long i, long j) {
  Real32 pairSum = 0;
  for (long v = 1; v <= ws.VARIABLE_COUNT; ++v) {
    const long column = (v - 1) * ws.CASE_COUNT;
    const Extended d = Extended{ws.dataMatrix(i + column)} - ws.dataMatrix(j + column);
    if (ws.metricCode == 1) pairSum = store(std::fabs(d) + pairSum);
    if (ws.metricCode == 2) pairSum = store(d * d + pairSum);
    if (ws.metricCode == 3) {
      const Real32 t = store(std::fabs(d));
      if (pairSum < t) pairSum = t;
    }
  }
  return pairSum;
}

}  // namespace

void computeDissimilarities(Workspace& ws) {
  // Ward's method works on the squared Euclidean distance: no root for it.
  const bool rooted = ws.metricCode == 2 && ws.methodCode != 7;
  long k = 0;
  for (long j = 2; j <= ws.CASE_COUNT; ++j) {
    for (long i = 1; i < j; ++i) {
      ++k;
      const Real32 pairSum = pairValue(ws, i, j);
      ws.dissimilarity(k) = rooted ? store(squareRoot(pairSum)) : pairSum;
    }
  }
}

}  // namespace grovan
