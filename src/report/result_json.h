// One analysis as a line of JSON (JSON Lines: one object a line).
//
// The keys, in this order: "method", "method_name", "alpha", "metric",
// "metric_name", "ier", "cases" (the whole names, in input order),
// "merges" (the linkage rows [a, b, level, size] in step order) and
// "order" (the printed dendrogram's rows, or null when IER is not 0).  A
// code or a level is the shortest decimal that reads back as the double
// of its stored Real32, so that a reader gets the stored value exactly; a
// value JSON cannot hold (an infinity, a NaN) is null.  A name is UTF-8,
// escaped as JSON asks; a byte that is not part of a UTF-8 character is
// written as U+FFFD, so that the line is always valid JSON.
#pragma once

#include <span>
#include <string>

#include "report/result_record.h"

namespace grovan {

// The object and its line end.
std::string jsonRecord(const AnalysisResult& result, std::span<const std::string> names);

// The shortest decimal that reads back as `value`, appended to `out`; "null"
// for an infinity or a NaN.
void appendJsonNumber(std::string& out, double value);

}  // namespace grovan
