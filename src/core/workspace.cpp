#include "core/workspace.h"

#include <cstdio>
#include <exception>

#include "core/fault.h"

namespace grovan {

namespace {

std::size_t pairCount(long caseCount) {
  return static_cast<std::size_t>(caseCount) * static_cast<std::size_t>(caseCount - 1) / 2;
}

}  // namespace

void reportBadCell(long index, long first, std::size_t count) {
  char text[96];
  std::snprintf(text, sizeof text, "workspace: cell %ld outside %ld..%ld", index, first,
                first + static_cast<long>(count) - 1);
  defect(text);
}

Workspace::Workspace(int caseCount, int variableCount)
    : CASE_COUNT(caseCount),
      VARIABLE_COUNT(variableCount),
      PAIR_COUNT(static_cast<long>(pairCount(caseCount))) {
  const auto n = static_cast<std::size_t>(caseCount);
  const auto v = static_cast<std::size_t>(variableCount);
  try {
    // In the order of the accessors in workspace.h.
    mergeLevel_.assign(n, 0);
    dissimilarity_ = ZeroedCells(pairCount(caseCount));
    dataMatrix_.assign(n * v, 0);
    clusterSize_.assign(n, 0);
    mergePartner_.assign(n, 0);
    columnMean_.assign(v, 0);
    columnSd_.assign(v, 0);
    caseName_.assign(n, std::string());
    absorbed_.assign(n, 0);
    mergeOrder_.assign(n > 0 ? n - 1 : 0, 0);
  } catch (const std::exception&) {
    // What creating the arrays can throw: std::bad_alloc, or
    // std::length_error for more cells than a vector holds.
    raiseFault(FaultCode::OutOfMemory);
  }
}

}  // namespace grovan
