// Standardisation of the data: every value becomes its z-score within its
// variable, so that the variables weigh alike in the distances.
#pragma once

#include <span>

#include "core/workspace.h"

namespace grovan {

// Rewrites dataMatrix as z-scores and leaves the means and the sample
// standard deviations (divisor CASE_COUNT - 1) in columnMean and columnSd.
// A variable whose deviation comes out as 0 raises the division fault:
// "Overflow" for 0/0, "Division by zero" for a nonzero difference.
void standardiseVariables(Workspace& ws);

// The two halves of what standardiseVariables does to one variable, for
// checking a variable before it is loaded.  measureVariable: the mean and
// the sample standard deviation of the values, with every store that
// standardiseVariables makes for them (a stored sum that overflows raises
// "Overflow").  rescaleVariable: each value becomes (value - mean) / sd,
// with the division faults.
void measureVariable(std::span<const Real32> values, Real32& mean, Real32& sd);
void rescaleVariable(std::span<Real32> values, Real32 mean, Real32 sd);

}  // namespace grovan
