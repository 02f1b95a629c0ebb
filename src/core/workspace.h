// The workspace: every shared array and scalar of one run of grovan.
//
// The main program creates one at start-up; every operation takes it by
// reference.  Arrays are indexed from 1, as the names of the accessors say
// (mergeLevel(1) is the first cell); they are created zero-filled, in this
// order, and never resized.  Tests create a workspace of any case count.
//
// The workspace holds what more than one part of the program shares; a
// part's own tables live with it (the dendrogram's in report/).  The
// triangle of dissimilarities, 2 GiB at the largest case count, is taken
// from the system already zeroed (ZeroedCells), so that a run pays for its
// zeros only where they are written over.
//
// The names in upper case (CASE_COUNT, ALPHA, IER, ...) are the program's
// own names for those values, kept as they have always been written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/arithmetic.h"
#include "core/zeroed_cells.h"

namespace grovan {

// The accessors check every index where NDEBUG is not defined (the
// sanitizer build) or where GROVAN_WORKSPACE_BOUNDS_CHECKS is 1; the
// optimised build leaves the checks out, since the accessors sit in inner
// loops.  A bad index is a defect of its caller: it ends the program
// through defect() (core/fault.h).
#if defined(GROVAN_WORKSPACE_BOUNDS_CHECKS)
inline constexpr bool WORKSPACE_BOUNDS_CHECKED = GROVAN_WORKSPACE_BOUNDS_CHECKS != 0;
#elif defined(NDEBUG)
inline constexpr bool WORKSPACE_BOUNDS_CHECKED = false;
#else
inline constexpr bool WORKSPACE_BOUNDS_CHECKED = true;
#endif

// Whether index is a cell of an array of `count` cells numbered from
// `first`.
constexpr bool isCell(long index, long first, std::size_t count) {
  return index >= first && static_cast<std::size_t>(index - first) < count;
}

// The defect "workspace: cell INDEX outside FIRST..LAST".
[[noreturn]] void reportBadCell(long index, long first, std::size_t count);

// Cell `index` of an array whose cells are numbered from `first`, checked
// as above: the accessors of the workspace and of every part's own tables.
template <typename Array>
typename Array::value_type& checkedCell(Array& array, long index, long first = 1) {
  if constexpr (WORKSPACE_BOUNDS_CHECKED) {
    if (!isCell(index, first, array.size())) reportBadCell(index, first, array.size());
  }
  return array[static_cast<std::size_t>(index - first)];
}

class Workspace {
 public:
  // Creates the arrays for caseCount cases of variableCount variables.
  // Raises "Out of memory" when they cannot be created.
  Workspace(int caseCount, int variableCount);

  const int CASE_COUNT;
  const int VARIABLE_COUNT;
  const long PAIR_COUNT;  // CASE_COUNT * (CASE_COUNT - 1) / 2, in 64 bits

  // The shared arrays, 1-based.
  Real32& mergeLevel(long i) { return checkedCell(mergeLevel_, i); }
  Real32& dissimilarity(long k) { return checkedCell(dissimilarity_, k); }
  Real32& dataMatrix(long k) { return checkedCell(dataMatrix_, k); }
  Real32& clusterSize(long i) { return checkedCell(clusterSize_, i); }
  // The row order of the dendrogram, in the same storage as clusterSize.
  Real32& rowOrder(long p) { return checkedCell(clusterSize_, p); }
  Real32& mergePartner(long i) { return checkedCell(mergePartner_, i); }
  Real32& columnMean(long j) { return checkedCell(columnMean_, j); }
  Real32& columnSd(long j) { return checkedCell(columnSd_, j); }
  std::string& caseName(long i) { return checkedCell(caseName_, i); }

  // The agglomeration's own table: 1 once case i has been absorbed.
  Real32& absorbed(long i) { return checkedCell(absorbed_, i); }
  // The case absorbed at step k of the agglomeration, k = 1..CASE_COUNT-1:
  // the order of the steps, which mergePartner and mergeLevel do not keep.
  std::int32_t& mergeOrder(long k) { return checkedCell(mergeOrder_, k); }

  // The shared scalars; every one starts at 0 (the answer empty) and keeps
  // its value from one analysis to the next.
  Real32 methodCode = 0;
  Real32 ALPHA = 0;
  Real32 metricCode = 0;
  Real32 IER = 0;
  std::string closingAnswer;

 private:
  std::vector<Real32> mergeLevel_;
  ZeroedCells dissimilarity_;
  std::vector<Real32> dataMatrix_, clusterSize_, mergePartner_, columnMean_, columnSd_;
  std::vector<std::string> caseName_;
  std::vector<Real32> absorbed_;
  std::vector<std::int32_t> mergeOrder_;
};

}  // namespace grovan
