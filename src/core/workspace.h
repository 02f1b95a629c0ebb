// The workspace: every shared array and scalar of one run of grovan.
//
// The main program creates one at start-up; every operation takes it by
// reference.  Arrays are indexed from 1, as the names of the accessors say
// (mergeLevel(1) is the first cell); they are created zero-filled, in this
// order, and never resized.  Tests create a workspace of any case count.
//
// The triangle of dissimilarities, 2 GiB at the largest case count, and
// the dendrogram's grid are taken from the system already zeroed
// (ZeroedCells): the system clears a page only when it is first touched,
// so a run pays for zeros only once, where they are written over, and not
// at all for pages it never reaches.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/arithmetic.h"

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

// A fixed number of cells, all zero at first, in one block of memory that
// comes from the system already zeroed (an anonymous mapping).  A block of
// half a large page or more spans whole large pages, starts on a
// large-page boundary and asks for large pages; that is only a hint, which
// the system may decline.  Creating one that cannot be had throws
// std::bad_alloc.
class ZeroedCells {
 public:
  using value_type = Real32;

  ZeroedCells() = default;
  explicit ZeroedCells(std::size_t count);
  ZeroedCells(const ZeroedCells& other);
  ZeroedCells(ZeroedCells&& other) noexcept;
  ZeroedCells& operator=(const ZeroedCells&) = delete;
  ZeroedCells& operator=(ZeroedCells&& other) noexcept;
  ~ZeroedCells();

  std::size_t size() const { return count_; }
  Real32* data() { return cells_; }
  const Real32* data() const { return cells_; }
  Real32& operator[](std::size_t k) { return cells_[k]; }
  const Real32& operator[](std::size_t k) const { return cells_[k]; }

 private:
  Real32* cells_ = nullptr;
  std::size_t count_ = 0;
  std::size_t mappedBytes_ = 0;  // what the mapping at cells_ spans
};

class Workspace {
 public:
  // Creates the arrays for caseCount cases of variableCount variables.
  // Raises "Out of memory" when they cannot be created.
  Workspace(int caseCount, int variableCount);

  const int CASE_COUNT;
  const int VARIABLE_COUNT;
  const long PAIR_COUNT;  // CASE_COUNT * (CASE_COUNT - 1) / 2, in 64 bits

  // The dendrogram's grid has columns 0..GLYPH_COLUMNS-1 of CASE_COUNT cells.
  static constexpr int GLYPH_COLUMNS = 25;
  static constexpr int SCALE_VALUES = 5;

  // The shared arrays, 1-based.
  Real32& mergeLevel(long i) { return cell(mergeLevel_, i); }
  Real32& dissimilarity(long k) { return cell(dissimilarity_, k); }
  Real32& dataMatrix(long k) { return cell(dataMatrix_, k); }
  Real32& clusterSize(long i) { return cell(clusterSize_, i); }
  Real32& rowOrder(long p) { return cell(clusterSize_, p); }  // the same storage as clusterSize
  Real32& mergePartner(long i) { return cell(mergePartner_, i); }
  Real32& blockEnd(long p) { return cell(blockEnd_, p); }
  Real32& movedItems(long j) { return cell(movedItems_, j); }
  Real32& movedEnds(long j) { return cell(movedEnds_, j); }
  Real32& columnMean(long j) { return cell(columnMean_, j); }
  Real32& columnSd(long j) { return cell(columnSd_, j); }
  Real32& glyphGrid(long k) { return cell(glyphGrid_, k); }
  std::string& caseName(long i) { return cell(caseName_, i); }

  // The agglomeration's own table: 1 once case i has been absorbed.
  Real32& absorbed(long i) { return cell(absorbed_, i); }
  // The case absorbed at step k of the agglomeration, k = 1..CASE_COUNT-1:
  // the order of the steps, which mergePartner and mergeLevel do not keep.
  std::int32_t& mergeOrder(long k) { return cell(mergeOrder_, k); }
  // The dendrogram layout's own tables: 1 once link i has been drawn,
  Real32& linkDrawn(long i) { return cell(linkDrawn_, i); }
  // the row on which case r stands, kept with rowOrder (rowOrder(caseRow(r))
  // is r), so that a case's row is found without a search,
  std::int32_t& caseRow(long r) { return cell(caseRow_, r); }
  // glyph texts by code (from 0) and
  // the five scale values (from 1).
  std::string& glyphText(long code) {
    check(code, 0, glyphText_.size());
    return glyphText_[static_cast<std::size_t>(code)];
  }
  Real32& scaleValue(long k) {
    check(k, 1, scaleValue_.size());
    return scaleValue_[static_cast<std::size_t>(k - 1)];
  }

  // The shared scalars; every one starts at 0 (the answer empty) and keeps
  // its value from one analysis to the next.
  Real32 methodCode = 0;
  Real32 ALPHA = 0;
  Real32 metricCode = 0;
  Real32 IER = 0;
  Real32 columnCount = 0;  // set by the dendrogram layout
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
  std::vector<Real32> dataMatrix_, clusterSize_, mergePartner_, blockEnd_, movedItems_, movedEnds_,
      columnMean_, columnSd_;
  ZeroedCells glyphGrid_;
  std::vector<std::string> caseName_;
  std::vector<Real32> absorbed_, linkDrawn_;
  std::vector<std::int32_t> mergeOrder_, caseRow_;
  std::array<std::string, 6> glyphText_;
  std::array<Real32, SCALE_VALUES> scaleValue_{};
};

}  // namespace grovan
