/*
 * Collects one analysis in two passes and turns its codes into text. The first pass copies the
 * codes and builds the linkage from the merge steps; the second adds the printed row order to the
 * same result. The naming functions need no workspace: they look a stored code up, and a null
 * entry yields no text.
 */
#include "report/result_record.h"

#include <string_view>

#include "core/method_table.h"
#include "text/number_format.h"

namespace grovan {

namespace {

constexpr std::string_view TITLE = "HIERARCHIAL CLUSTER ANALYSIS";  // spelt as the report prints it

// A report line without its leading blank.
std::string_view withoutLeadingBlank(std::string_view line) {
  // At most one blank goes; an empty line gives offset 0 and stays empty.
  return line.substr(line.starts_with(' ') ? 1 : 0);
}

}  // namespace

AnalysisResult agglomerationResult(Workspace& ws) {
  AnalysisResult result;
  result.methodCode = ws.methodCode;
  result.alpha = ws.ALPHA;
  result.metricCode = ws.metricCode;
  result.IER = ws.IER;
  result.merges = linkageOf(mergeStepsOf(ws), ws.CASE_COUNT);
  return result;
}

void addPrintedRows(Workspace& ws, AnalysisResult& result) {
  result.rows.clear();
  if (result.IER != 0) return;
  result.rows.reserve(static_cast<std::size_t>(ws.CASE_COUNT));
  // The workspace counts positions and cases from 1, the result from 0: case 5 at position 1
  // becomes rows[0] = 4.
  for (long p = 1; p <= ws.CASE_COUNT; ++p)
    result.rows.push_back(static_cast<std::int32_t>(wholeNumber(ws.rowOrder(p)) - 1));
}

std::string methodName(Real32 methodCode) {
  const MethodEntry* method = methodEntry(methodCode);
  return method ? std::string(method->name) : std::string();
}

std::string metricName(Real32 metricCode) {
  const MetricEntry* metric = metricEntry(metricCode);
  return metric ? std::string(metric->name) : std::string();
}

std::vector<std::string> titleLines(const AnalysisResult& result) {
  std::vector<std::string> lines{std::string(TITLE)};
  if (const MethodEntry* method = methodEntry(result.methodCode)) {
    std::string line(withoutLeadingBlank(method->reportLine));
    if (method->asksAlpha) line += withoutLeadingBlank(formatNumber(result.alpha).view());
    lines.push_back(line);
  }
  if (const MetricEntry* metric = metricEntry(result.metricCode))
    lines.emplace_back(withoutLeadingBlank(metric->reportLine));
  return lines;
}

}  // namespace grovan
