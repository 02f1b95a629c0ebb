#include "report/result_record.h"

#include <array>
#include <string_view>

#include "text/number_format.h"

namespace grovan {

namespace {

constexpr std::string_view TITLE = "HIERARCHIAL CLUSTER ANALYSIS";
constexpr std::array<std::string_view, 8> METHOD_NAMES = {
    "SINGLE LINK",   "COMPLETE LINK",   "AVERAGE LINK",  "WEIGHTED AVERAGE LINK",
    "MEDIAN METHOD", "CENTROID METHOD", "WARD'S METHOD", "FLEXIBLE STRAEGY",
};
constexpr std::array<std::string_view, 3> METRIC_NAMES = {"L1 METRIC", "L2 METRIC",
                                                          "L-inf METRIC"};

template <std::size_t Count>
std::string nameOf(const std::array<std::string_view, Count>& names, Real32 code) {
  for (std::size_t k = 0; k < Count; ++k) {
    if (code == static_cast<Real32>(k + 1)) return std::string(names[k]);
  }
  return {};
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
  for (long p = 1; p <= ws.CASE_COUNT; ++p)
    result.rows.push_back(static_cast<std::int32_t>(wholeNumber(ws.rowOrder(p)) - 1));
}

std::string methodName(Real32 methodCode) { return nameOf(METHOD_NAMES, methodCode); }
std::string metricName(Real32 metricCode) { return nameOf(METRIC_NAMES, metricCode); }

std::vector<std::string> titleLines(const AnalysisResult& result) {
  std::vector<std::string> lines{std::string(TITLE)};
  std::string method = methodName(result.methodCode);
  if (result.methodCode == FLEXIBLE_METHOD) {
    method += ", ALPHA= ";
    const NumberText alpha = formatNumber(result.alpha);
    method += alpha.view().substr(alpha.view()[0] == ' ' ? 1 : 0);
  }
  if (!method.empty()) lines.push_back(method);
  std::string metric = metricName(result.metricCode);
  if (!metric.empty()) lines.push_back(metric);
  return lines;
}

}  // namespace grovan
