// Standardisation of the data: every value becomes its z-score within its
// variable, so that the variables weigh alike in the distances.
#pragma once

#include "core/workspace.h"

namespace grovan {

// Rewrites dataMatrix as z-scores and leaves the means and the sample
// standard deviations (divisor CASE_COUNT - 1) in columnMean and columnSd.
// A variable whose deviation comes out as 0 raises the division fault:
// "Overflow" for 0/0, "Division by zero" for a nonzero difference.
void standardiseVariables(Workspace& ws);

}  // namespace grovan
