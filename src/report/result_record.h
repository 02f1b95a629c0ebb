// What the result files hold of one analysis: the method, the metric and
// IER as the dialogue and the agglomeration left them, the merges in step
// order with their stored levels (Ward's undivided), and the printed
// dendrogram's row order.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/workspace.h"
#include "report/result_linkage.h"

namespace grovan {

struct AnalysisResult {
  Real32 methodCode = 0;
  Real32 alpha = 0;
  Real32 metricCode = 0;
  Real32 IER = 0;
  std::vector<LinkageRow> merges;
  // The cases from 0, top to bottom as the printed dendrogram stands them;
  // empty when IER is not 0 and no dendrogram is printed.
  std::vector<std::int32_t> rows;
};

// The result of the agglomeration just made: everything but the rows.
// Call it before the report body, which rewrites the levels.
AnalysisResult agglomerationResult(Workspace& ws);

// Adds the rows of the dendrogram that the report body has just printed.
void addPrintedRows(Workspace& ws, AnalysisResult& result);

// The texts of the report's title, method and metric lines, without their
// leading blanks; a code that prints no line gives none.
std::vector<std::string> titleLines(const AnalysisResult& result);

// The name the result files give a method or metric code; empty for a
// code that prints no line of its own (a fractional one).
std::string methodName(Real32 methodCode);
std::string metricName(Real32 metricCode);

}  // namespace grovan
