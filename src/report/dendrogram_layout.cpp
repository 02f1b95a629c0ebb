#include "report/dendrogram_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <stdexcept>

namespace grovan {

const Real32 THRESHOLD_GUARD = std::bit_cast<Real32>(std::uint32_t{0x3F800008});

namespace {

// The level range is cut into this many steps.
constexpr int LEVEL_STEPS = COLUMN_LIMIT - 2;
// The scale values stand this many columns apart.
constexpr int SCALE_SPACING = 5;

void setGlyphTexts(Workspace& ws) {
  ws.glyphText(GLYPH_BLANK) = "   ";
  ws.glyphText(GLYPH_TOP) = "__ ";
  ws.glyphText(GLYPH_BOTTOM) = "__|";
  ws.glyphText(GLYPH_LINE) = "___";
  ws.glyphText(GLYPH_BAR) = "  |";
  ws.glyphText(GLYPH_JOIN) = "__|";
}

// Columns 0..COLUMN_LIMIT-1; the last column of the grid keeps its zeros.
void clearGrid(Workspace& ws) {
  const long cells = static_cast<long>(COLUMN_LIMIT) * ws.CASE_COUNT;
  for (long k = 1; k <= cells; ++k) ws.glyphGrid(k) = 0;
}

// Every case on a row and a block of its own, on a line of its own.
void setStartingState(Workspace& ws) {
  for (long p = 1; p <= ws.CASE_COUNT; ++p) {
    ws.rowOrder(p) = static_cast<Real32>(p);
    ws.blockEnd(p) = 1;
    ws.glyphGrid(glyphCell(ws, 0, p)) = GLYPH_LINE;
    ws.linkDrawn(p) = 0;
  }
}

// The row on which a case stands.
long rowOf(Workspace& ws, Real32 caseNumber) {
  for (long p = 1; p <= ws.CASE_COUNT; ++p) {
    if (ws.rowOrder(p) == caseNumber) return p;
  }
  throw std::logic_error("dendrogram layout: a link names a case that stands on no row");
}

}  // namespace

void joinBlocks(Workspace& ws, long i) {
  const long partnerRow = rowOf(ws, ws.mergePartner(i));
  const long caseRow = rowOf(ws, static_cast<Real32>(i));
  const long lowPos = std::min(partnerRow, caseRow);
  const long highPos = std::max(partnerRow, caseRow);

  long lowBlockEnd = lowPos;
  while (ws.blockEnd(lowBlockEnd) != 1) ++lowBlockEnd;
  if (lowBlockEnd >= highPos) throw std::logic_error("dendrogram layout: a link within one block");
  long highBlockStart = highPos - 1;
  while (ws.blockEnd(highBlockStart) != 1) --highBlockStart;
  ++highBlockStart;
  ws.blockEnd(lowBlockEnd) = 0;

  long highBlockEnd = highBlockStart;
  for (long p = highBlockStart;; ++p) {
    ws.movedItems(p - highBlockStart + 1) = ws.rowOrder(p);
    ws.movedEnds(p - highBlockStart + 1) = ws.blockEnd(p);
    if (ws.blockEnd(p) == 1) {
      highBlockEnd = p;
      break;
    }
  }
  const long blockLength = highBlockEnd - highBlockStart + 1;

  for (long p = highBlockStart - 1; p >= lowBlockEnd + 1; --p) {
    ws.rowOrder(p + blockLength) = ws.rowOrder(p);
    ws.blockEnd(p + blockLength) = ws.blockEnd(p);
  }
  for (long j = 1; j <= blockLength; ++j) {
    ws.rowOrder(lowBlockEnd + j) = ws.movedItems(j);
    ws.blockEnd(lowBlockEnd + j) = ws.movedEnds(j);
  }
}

namespace {

// Takes every link not drawn yet whose level lies at or below the threshold,
// in increasing case order.
void takeLinks(Workspace& ws, Real32 threshold, Real32 markOffset) {
  for (long i = 2; i <= ws.CASE_COUNT; ++i) {
    if (ws.linkDrawn(i) != 0 || !(ws.mergeLevel(i) <= threshold)) continue;
    ws.mergeLevel(i) = store(Extended{ws.mergeLevel(i)} + markOffset);
    ws.linkDrawn(i) = 1;
    joinBlocks(ws, i);
  }
}

// The sum of the block flags.  The layout only ever sets them to 0 or 1,
// so the sum is the count of the ones, exact in any precision.
Real32 countBlocks(Workspace& ws) {
  long blocks = 0;
  for (long p = 1; p <= ws.CASE_COUNT; ++p) blocks += ws.blockEnd(p) == 1 ? 1 : 0;
  return static_cast<Real32>(blocks);
}

// The glyphs of one column, top to bottom, from the block flags and the
// codes of the column before.
void drawColumn(Workspace& ws, long column) {
  bool inBlock = false;
  bool barOpen = false;
  for (long p = 1; p <= ws.CASE_COUNT; ++p) {
    const long r = wholeNumber(ws.rowOrder(p));
    const Real32 previousCode = ws.glyphGrid(glyphCell(ws, column - 1, r));
    const bool last = ws.blockEnd(p) == 1;
    const bool carriesLine = previousCode == GLYPH_LINE || (inBlock && previousCode == GLYPH_BOTTOM);
    int code;
    if (last) {
      code = inBlock && barOpen ? GLYPH_BOTTOM : GLYPH_LINE;
      inBlock = false;
      barOpen = false;
    } else if (carriesLine) {
      code = barOpen ? GLYPH_JOIN : GLYPH_TOP;
      inBlock = true;
      barOpen = true;
    } else {
      code = barOpen ? GLYPH_BAR : GLYPH_BLANK;
      inBlock = true;
    }
    ws.glyphGrid(glyphCell(ws, column, r)) = static_cast<Real32>(code);
  }
}

}  // namespace

void layoutDendrogram(Workspace& ws) {
  const long n = ws.CASE_COUNT;
  setGlyphTexts(ws);
  clearGrid(ws);

  Real32 levelMin = ws.mergeLevel(2);
  Real32 levelMax = ws.mergeLevel(2);
  for (long i = 3; i <= n; ++i) {
    if (ws.mergeLevel(i) > levelMax) levelMax = ws.mergeLevel(i);
    if (ws.mergeLevel(i) < levelMin) levelMin = ws.mergeLevel(i);
  }
  const Real32 levelStep = store(divide(Extended{levelMax} - levelMin, LEVEL_STEPS));
  const Real32 markOffset = store(Extended{levelMax} + 1);

  setStartingState(ws);
  long columnIndex = 0;
  Real32 threshold =
      store((std::floor(divide(Extended{levelMin} * THRESHOLD_GUARD, levelStep)) + 1) * levelStep);
  ws.scaleValue(1) = levelMin;
  Real32 clusterCount = 0;

  while (clusterCount != 1) {
    ++columnIndex;
    takeLinks(ws, threshold, markOffset);
    clusterCount = countBlocks(ws);
    if (columnIndex >= COLUMN_LIMIT) break;
    drawColumn(ws, columnIndex);
    threshold = store(Extended{threshold} + levelStep);
  }

  ws.columnCount = static_cast<Real32>(std::min<long>(columnIndex, COLUMN_LIMIT - 1) + 1);
  for (long k = 2; k <= Workspace::SCALE_VALUES; ++k) {
    ws.scaleValue(k) = store(Extended{ws.scaleValue(k - 1)} + Extended{levelStep} * SCALE_SPACING);
  }
}

}  // namespace grovan
