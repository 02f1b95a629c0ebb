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

class Workspace {
 public:
  // Creates the arrays for caseCount cases of variableCount variables.
  // Raises "Out of memory" when they cannot be created.
  Workspace(int caseCount, int variableCount);

  const int CASE_COUNT;
  const int VARIABLE_COUNT;
  const long PAIR_COUNT;  // CASE_COUNT * (CASE_COUNT - 1) / 2, in 64 bits

  // The shared arrays, 1-based.
  Real32& mergeLevel(long i) { return cell(mergeLevel_, i); }
  Real32& dissimilarity(long k) { return cell(dissimilarity_, k); }
  Real32& dataMatrix(long k) { return cell(dataMatrix_, k); }
  Real32& clusterSize(long i) { return cell(clusterSize_, i); }
  Real32& rowOrder(long p) { return cell(clusterSize_, p); }  // the same storage as clusterSize
  Real32& mergePartner(long i) { return cell(mergePartner_, i); }
  Real32& columnMean(long j) { return cell(columnMean_, j); }
  Real32& columnSd(long j) { return cell(columnSd_, j); }
  std::string& caseName(long i) { return cell(caseName_, i); }

  // The agglomeration's own table: 1 once case i has been absorbed.
  Real32& absorbed(long i) { return cell(absorbed_, i); }
  // The case absorbed at step k of the agglomeration, k = 1..CASE_COUNT-1:
  // the order of the steps, which mergePartner and mergeLevel do not keep.
  std::int32_t& mergeOrder(long k) { return cell(mergeOrder_, k); }

  // The shared scalars; every one starts at 0 (the answer empty) and keeps
  // its value from one analysis to the next.
  Real32 methodCode = 0;
  Real32 ALPHA = 0;
  Real32 metricCode = 0;
  Real32 IER = 0;
  std::string closingAnswer;

 private:
  static void check(long index, long first, std::size_t count) {
    if constexpr (WORKSPACE_BOUNDS_CHECKED) {
      if (!isCell(index, first, count)) reportBadCell(index, first, count);
    }
  }
  template <typename Array>
  static typename Array::value_type& cell(Array& array, long index) {
    check(index, 1, array.size());
    return array[static_cast<std::size_t>(index - 1)];
  }

  std::vector<Real32> mergeLevel_;
  ZeroedCells dissimilarity_;
  std::vector<Real32> dataMatrix_, clusterSize_, mergePartner_, columnMean_, columnSd_;
  std::vector<std::string> caseName_;
  std::vector<Real32> absorbed_;
  std::vector<std::int32_t> mergeOrder_;
};

}  // namespace grovan
