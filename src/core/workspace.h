// The workspace: every shared array and scalar of one run of grovan.
//
// The main program creates one at start-up; every operation takes it by
// reference.  Arrays are indexed from 1, as the names of the accessors say
// (mergeLevel(1) is the first cell); they are created zero-filled, in this
// order, and never resized.  Tests create a workspace of any case count.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <string>
#include <vector>

#include "core/arithmetic.h"

namespace grovan {

// The method codes that more than the agglomeration tells apart: Ward's
// levels are drawn in tenths, and the flexible strategy has its ALPHA.
inline constexpr Real32 WARD_METHOD = 7;
inline constexpr Real32 FLEXIBLE_METHOD = 8;

class Workspace {
 public:
  // Creates the arrays for caseCount cases of variableCount variables.
  // Raises "Out of memory" when they cannot be created.
  Workspace(int caseCount, int variableCount);

  const int CASE_COUNT;
  const int VARIABLE_COUNT;
  const int PAIR_COUNT;  // CASE_COUNT * (CASE_COUNT - 1) / 2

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
  // The dendrogram layout's own tables: 1 once link i has been drawn,
  Real32& linkDrawn(long i) { return cell(linkDrawn_, i); }
  // glyph texts by code (from 0) and
  // the five scale values (from 1).
  std::string& glyphText(long code) {
    assert(code >= 0 && code < static_cast<long>(glyphText_.size()));
    return glyphText_[static_cast<std::size_t>(code)];
  }
  Real32& scaleValue(long k) {
    assert(k >= 1 && k <= SCALE_VALUES);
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
  template <typename T>
  static T& cell(std::vector<T>& array, long index) {
    assert(index >= 1 && static_cast<std::size_t>(index) <= array.size());
    return array[static_cast<std::size_t>(index - 1)];
  }

  std::vector<Real32> mergeLevel_, dissimilarity_, dataMatrix_, clusterSize_, mergePartner_,
      blockEnd_, movedItems_, movedEnds_, columnMean_, columnSd_, glyphGrid_;
  std::vector<std::string> caseName_;
  std::vector<Real32> absorbed_, linkDrawn_;
  std::array<std::string, 6> glyphText_;
  std::array<Real32, SCALE_VALUES> scaleValue_{};
};

}  // namespace grovan
