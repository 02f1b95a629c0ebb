// Each variable's sums, mean and deviation are its own: no store of one
// variable reads another's.  So the variables are standardised one after
// another, and every stored value is the one that the sums taken case by
// case, all variables at once, would store.  The values of one variable
// lie together in dataMatrix, CASE_COUNT cells from (j - 1) x CASE_COUNT + 1.
#include "cluster/standardise.h"

namespace grovan {

void measureVariable(std::span<const Real32> values, Real32& mean, Real32& sd) {
  sd = 0;
  mean = 0;
  // The sums are stored after every addition, in case order.
  for (const Real32 value : values) mean = store(Extended{mean} + value);
  const auto count = static_cast<long>(values.size());
  mean = store(divide(mean, count));
  for (const Real32 value : values) {
    const Extended difference = Extended{value} - mean;
    sd = store(difference * difference + sd);
  }
  // The sample deviation: the division and the root taken together.
  sd = store(squareRoot(divide(sd, count - 1)));
}

void rescaleVariable(std::span<Real32> values, Real32 mean, Real32 sd) {
  for (Real32& value : values) value = store(divide(Extended{value} - mean, sd));
}

void standardiseVariables(Workspace& ws) {
  const auto n = static_cast<std::size_t>(ws.CASE_COUNT);
  for (long j = 1; j <= ws.VARIABLE_COUNT; ++j) {
    const std::span<Real32> values(&ws.dataMatrix((j - 1) * ws.CASE_COUNT + 1), n);
    measureVariable(values, ws.columnMean(j), ws.columnSd(j));
    rescaleVariable(values, ws.columnMean(j), ws.columnSd(j));
  }
}

}  // namespace grovan
