#include "core/workspace.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <stdexcept>

#include <sys/mman.h>

#include "core/fault.h"

namespace grovan {

namespace {

// The triangle of a few thousand cases and more is read and written a
// column apart at every step of the agglomeration; on large pages those
// steps miss the address cache far less often.  Only a hint: the system
// may decline it, and nothing else changes.
void preferLargePages(std::vector<Real32>& cells, std::size_t count) {
  constexpr std::size_t LARGE_PAGE = std::size_t{1} << 21;
  if (count * sizeof(Real32) < 4 * LARGE_PAGE) return;
  cells.reserve(count);
  const auto start = reinterpret_cast<std::uintptr_t>(cells.data());
  const std::uintptr_t first = (start + LARGE_PAGE - 1) & ~(LARGE_PAGE - 1);
  const std::uintptr_t end = (start + count * sizeof(Real32)) & ~(LARGE_PAGE - 1);
#ifdef MADV_HUGEPAGE
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

std::size_t pairCount(long caseCount) {
  return static_cast<std::size_t>(caseCount) * static_cast<std::size_t>(caseCount - 1) / 2;
}

}  // namespace

void reportBadCell(long index, long first, std::size_t count) {
  std::fprintf(stderr, "workspace: cell %ld outside %ld..%ld\n", index, first,
               first + static_cast<long>(count) - 1);
  std::abort();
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
    preferLargePages(dissimilarity_, pairCount(caseCount));
    dissimilarity_.assign(pairCount(caseCount), 0);
    dataMatrix_.assign(n * v, 0);
    clusterSize_.assign(n, 0);
    mergePartner_.assign(n, 0);
    blockEnd_.assign(n, 0);
    movedItems_.assign(n + 1, 0);
    movedEnds_.assign(n + 1, 0);
    columnMean_.assign(v, 0);
    columnSd_.assign(v, 0);
    glyphGrid_.assign(GLYPH_COLUMNS * n, 0);
    caseName_.assign(n, std::string());
    absorbed_.assign(n, 0);
    linkDrawn_.assign(n, 0);
    caseRow_.assign(n, 0);
  } catch (const std::bad_alloc&) {
    raiseFault(FaultCode::OutOfMemory);
  } catch (const std::length_error&) {
    raiseFault(FaultCode::OutOfMemory);
  }
}

}  // namespace grovan
