// Analysis results made by hand for the tests of the result files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/result_record.h"

namespace grovan::testing {

// The result of merging `n` cases by `steps` (case numbers from 1), with
// the printed rows (cases from 0; none: as IER not 0 leaves them) and the
// codes given.
inline AnalysisResult handMadeResult(int n, const std::vector<MergeStep>& steps,
                                     std::vector<std::int32_t> rows, Real32 method = 1,
                                     Real32 metric = 2, Real32 ier = 0, Real32 alpha = 0) {
  AnalysisResult result;
  result.methodCode = method;
  result.metricCode = metric;
  result.IER = ier;
  result.alpha = alpha;
  result.merges = linkageOf(steps, n);
  result.rows = std::move(rows);
  return result;
}

// The five cases AMBER .. ELM of the layout's example: 4 into 1 at 0.95,
// 5 into 2 at 1.55, 3 into 1 at 2.15, 2 into 1 at 3.15; printed top to
// bottom AMBER, DAHLIA, CEDAR, BIRCH, ELM.
inline AnalysisResult fiveCaseResult() {
  return handMadeResult(5, {{4, 1, 0.95f}, {5, 2, 1.55f}, {3, 1, 2.15f}, {2, 1, 3.15f}},
                        {0, 3, 2, 1, 4});
}

inline const std::vector<std::string> FIVE_NAMES = {"AMBER", "BIRCH", "CEDAR", "DAHLIA", "ELM"};

}  // namespace grovan::testing
