#include "report/dendrogram_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace grovan {

const Real32 THRESHOLD_GUARD = std::bit_cast<Real32>(std::uint32_t{0x3F800008});

namespace {

// The level range is cut into this many steps.
constexpr int LEVEL_STEPS = COLUMN_LIMIT - 2;
// The scale values stand this many columns apart.
constexpr int SCALE_SPACING = 5;

// The arrays of one call as plain cells, so that the loops work on
// pointers that stay in registers instead of going through the workspace's
// vectors at every cell.  Cell k (from 1) of an array is element k - 1;
// every row, case and link number used here lies in 1..n by construction.
struct LayoutCells {
  explicit LayoutCells(Workspace& ws)
      : n(ws.CASE_COUNT),
        rowOrder(&ws.rowOrder(1)),
        blockEnd(&ws.blockEnd(1)),
        movedItems(&ws.movedItems(1)),
        movedEnds(&ws.movedEnds(1)),
        mergePartner(&ws.mergePartner(1)),
        mergeLevel(&ws.mergeLevel(1)),
        linkDrawn(&ws.linkDrawn(1)),
        glyphGrid(&ws.glyphGrid(1)) {}

  Real32& row(long p) const { return rowOrder[p - 1]; }
  Real32& end(long p) const { return blockEnd[p - 1]; }
  // Column c of glyphGrid: case r (from 1) is its element r - 1.
  Real32* column(long c) const { return glyphGrid + c * n; }

  const long n;
  Real32* const rowOrder;
  Real32* const blockEnd;
  Real32* const movedItems;
  Real32* const movedEnds;
  Real32* const mergePartner;
  Real32* const mergeLevel;
  Real32* const linkDrawn;
  Real32* const glyphGrid;
};

// What the columns need to know of the links from one column to the next.
struct LinkState {
  // The number of blocks, the sum of the block flags.  The flags start as
  // n ones; a join clears one flag and only moves the others, so each
  // link taken leaves one block fewer.
  long blocks;
  // A lower bound of the levels of the links not drawn yet: while the
  // threshold stays below it no link can be taken, and the scan is
  // skipped.  A scan leaves every link not drawn above its threshold, and
  // the bound becomes the lowest level above it (+infinity when there is
  // none); that may be the raised level of a drawn link, which only costs
  // a scan.  A NaN level is never taken and never the bound: it fails
  // every comparison.
  Real32 lowestOpenLevel;
};

// The row on which a case stands, 0 when it stands on none.
long rowOf(const LayoutCells& cells, Real32 caseNumber) {
  for (long p = 1; p <= cells.n; ++p) {
    if (cells.row(p) == caseNumber) return p;
  }
  return 0;
}

void joinBlocksIn(const LayoutCells& cells, long i) {
  const long partnerRow = rowOf(cells, cells.mergePartner[i - 1]);
  const long caseRow = rowOf(cells, static_cast<Real32>(i));
  if (partnerRow == 0 || caseRow == 0)
    throw std::logic_error("dendrogram layout: a link names a case that stands on no row");
  const long lowPos = std::min(partnerRow, caseRow);
  const long highPos = std::max(partnerRow, caseRow);

  long lowBlockEnd = lowPos;
  while (cells.end(lowBlockEnd) != 1) ++lowBlockEnd;
  if (lowBlockEnd >= highPos) throw std::logic_error("dendrogram layout: a link within one block");
  long highBlockStart = highPos - 1;
  while (cells.end(highBlockStart) != 1) --highBlockStart;
  ++highBlockStart;
  cells.end(lowBlockEnd) = 0;

  long highBlockEnd = highBlockStart;
  for (long p = highBlockStart;; ++p) {
    cells.movedItems[p - highBlockStart] = cells.row(p);
    cells.movedEnds[p - highBlockStart] = cells.end(p);
    if (cells.end(p) == 1) {
      highBlockEnd = p;
      break;
    }
  }
  const long blockLength = highBlockEnd - highBlockStart + 1;

  for (long p = highBlockStart - 1; p >= lowBlockEnd + 1; --p) {
    cells.row(p + blockLength) = cells.row(p);
    cells.end(p + blockLength) = cells.end(p);
  }
  for (long j = 1; j <= blockLength; ++j) {
    cells.row(lowBlockEnd + j) = cells.movedItems[j - 1];
    cells.end(lowBlockEnd + j) = cells.movedEnds[j - 1];
  }
}

constexpr Real32 glyph(int code) { return static_cast<Real32>(code); }

// A column in which no link was taken shows the blocks of the column
// before, where each case on a block's last row got 2 or 3 and each other
// case 0, 1, 4 or 5.  So no row but a last one carries a line, no bracket
// opens, and the decision table gives GLYPH_LINE to the last rows and
// GLYPH_BLANK to the others.  When the column before took no link either,
// it already holds exactly these codes; so does column 0, every case a
// line and a block of its own.
void drawUnchangedColumn(const LayoutCells& cells, long column, bool linksTakenBefore) {
  Real32* const codes = cells.column(column);
  if (!linksTakenBefore) {
    std::copy_n(cells.column(column - 1), cells.n, codes);
    return;
  }
  for (long p = 1; p <= cells.n; ++p) {
    const auto r = static_cast<long>(cells.row(p));
    codes[r - 1] = cells.end(p) == 1 ? glyph(GLYPH_LINE) : glyph(GLYPH_BLANK);
  }
}

// The decision table of a column's glyphs.  The pass over the rows is in
// one of three states: outside a block (inBlock 0, barOpen 0), in a block
// with no bracket open yet (inBlock 1, barOpen 0), and in a block with
// the bracket open (both 1); barOpen is never 1 outside a block.
enum PassState { OUTSIDE_BLOCK, IN_BLOCK, BAR_OPEN };
// What the column before showed for the case: a line ending a block
// (GLYPH_LINE), a bracket's bottom (GLYPH_BOTTOM, a line where the pass
// is in a block), or anything else.
enum PreviousGlyph { OTHER_GLYPH, BOTTOM_GLYPH, LINE_GLYPH };
constexpr PreviousGlyph PREVIOUS_GLYPH[] = {OTHER_GLYPH, OTHER_GLYPH, BOTTOM_GLYPH,
                                            LINE_GLYPH,  OTHER_GLYPH, OTHER_GLYPH};

struct Decision {
  Real32 code;
  PassState next;
};

// By state, by whether the row is the last of its block, by the glyph
// before.
constexpr Decision DECISIONS[3][2][3] = {
    // outside a block: a line opens the bracket; the last row is a line.
    {{{glyph(GLYPH_BLANK), IN_BLOCK}, {glyph(GLYPH_BLANK), IN_BLOCK}, {glyph(GLYPH_TOP), BAR_OPEN}},
     {{glyph(GLYPH_LINE), OUTSIDE_BLOCK},
      {glyph(GLYPH_LINE), OUTSIDE_BLOCK},
      {glyph(GLYPH_LINE), OUTSIDE_BLOCK}}},
    // in a block, no bracket yet: a line (3 or 2) opens it.
    {{{glyph(GLYPH_BLANK), IN_BLOCK}, {glyph(GLYPH_TOP), BAR_OPEN}, {glyph(GLYPH_TOP), BAR_OPEN}},
     {{glyph(GLYPH_LINE), OUTSIDE_BLOCK},
      {glyph(GLYPH_LINE), OUTSIDE_BLOCK},
      {glyph(GLYPH_LINE), OUTSIDE_BLOCK}}},
    // the bracket open: a line joins it, the last row closes it.
    {{{glyph(GLYPH_BAR), BAR_OPEN}, {glyph(GLYPH_JOIN), BAR_OPEN}, {glyph(GLYPH_JOIN), BAR_OPEN}},
     {{glyph(GLYPH_BOTTOM), OUTSIDE_BLOCK},
      {glyph(GLYPH_BOTTOM), OUTSIDE_BLOCK},
      {glyph(GLYPH_BOTTOM), OUTSIDE_BLOCK}}},
};

// The glyphs of one column, top to bottom, from the block flags and the
// codes of the column before.  rowOrder and the columns hold whole numbers
// only (the layout writes nothing else there), so a case converts to its
// index and a code to its entry of PREVIOUS_GLYPH without rounding.
// linksTaken tells whether this column took a link, linksTakenBefore
// whether the column before did.
void drawColumn(const LayoutCells& cells, long column, bool linksTaken, bool linksTakenBefore) {
  if (!linksTaken) {
    drawUnchangedColumn(cells, column, linksTakenBefore);
    return;
  }
  const Real32* const before = cells.column(column - 1);
  Real32* const codes = cells.column(column);
  PassState state = OUTSIDE_BLOCK;
  for (long p = 1; p <= cells.n; ++p) {
    const auto r = static_cast<long>(cells.row(p));
    const PreviousGlyph previousCode = PREVIOUS_GLYPH[static_cast<long>(before[r - 1])];
    const bool last = cells.end(p) == 1;
    const Decision& decision = DECISIONS[state][last][previousCode];
    codes[r - 1] = decision.code;
    state = decision.next;
  }
}

// Takes every link not drawn yet whose level lies at or below the threshold,
// in increasing case order; tells whether it took any.
bool takeLinks(const LayoutCells& cells, Real32 threshold, Real32 markOffset, LinkState& links) {
  if (!(links.lowestOpenLevel <= threshold)) return false;
  const long blocksBefore = links.blocks;
  Real32 lowestLeft = std::numeric_limits<Real32>::infinity();
  for (long i = 2; i <= cells.n; ++i) {
    const Real32 level = cells.mergeLevel[i - 1];
    if (!(level <= threshold)) {
      lowestLeft = level < lowestLeft ? level : lowestLeft;
      continue;
    }
    if (cells.linkDrawn[i - 1] != 0) continue;
    // Marking: the level goes up by markOffset, rounded once.  A raised
    // level can still fall under a later threshold (a wide range, or
    // negative levels), so a drawn link is told by its flag, not its level.
    cells.mergeLevel[i - 1] = store(Extended{level} + markOffset);
    cells.linkDrawn[i - 1] = 1;
    joinBlocksIn(cells, i);
    --links.blocks;
  }
  links.lowestOpenLevel = lowestLeft;
  return links.blocks != blocksBefore;
}

// The printed text of each glyph code; every one is three characters.
constexpr std::size_t GLYPH_WIDTH = 3;
constexpr char GLYPH_TEXTS[][GLYPH_WIDTH + 1] = {"   ", "__ ", "__|", "___", "  |", "__|"};

// The texts usually stand from the call before, so a text is assigned only
// where it differs: the result is the same, without six string copies.
void setGlyphTexts(Workspace& ws) {
  for (int code = GLYPH_BLANK; code <= GLYPH_JOIN; ++code) {
    std::string& text = ws.glyphText(code);
    const char* const wanted = GLYPH_TEXTS[code];
    if (text.size() != GLYPH_WIDTH || std::memcmp(text.data(), wanted, GLYPH_WIDTH) != 0)
      text = wanted;
  }
}

// Columns 0..COLUMN_LIMIT-1; the last column of the grid keeps its zeros.
void clearGrid(const LayoutCells& cells) {
  std::fill_n(cells.glyphGrid, static_cast<long>(COLUMN_LIMIT) * cells.n, Real32{0});
}

// Every case on a row and a block of its own, on a line of its own.
void setStartingState(const LayoutCells& cells) {
  for (long p = 1; p <= cells.n; ++p) {
    cells.row(p) = static_cast<Real32>(p);
    cells.end(p) = 1;
    cells.column(0)[p - 1] = GLYPH_LINE;
    cells.linkDrawn[p - 1] = 0;
  }
}

}  // namespace

void layoutDendrogram(Workspace& ws) {
  const LayoutCells cells(ws);
  const long n = cells.n;
  setGlyphTexts(ws);
  clearGrid(cells);

  Real32 levelMin = cells.mergeLevel[1];
  Real32 levelMax = cells.mergeLevel[1];
  for (long i = 3; i <= n; ++i) {
    const Real32 level = cells.mergeLevel[i - 1];
    if (level > levelMax) levelMax = level;
    if (level < levelMin) levelMin = level;
  }
  LinkState links{n, levelMin};  // levelMin: the lowest level, no link drawn yet
  const Real32 levelStep = store(divide(Extended{levelMax} - levelMin, LEVEL_STEPS));
  const Real32 markOffset = store(Extended{levelMax} + 1);

  setStartingState(cells);
  long columnIndex = 0;
  Real32 threshold =
      store((std::floor(divide(Extended{levelMin} * THRESHOLD_GUARD, levelStep)) + 1) * levelStep);
  ws.scaleValue(1) = levelMin;
  Real32 clusterCount = 0;
  bool linksTakenBefore = false;  // column 0 shows the starting blocks
  while (clusterCount != 1) {
    ++columnIndex;
    const bool linksTaken = takeLinks(cells, threshold, markOffset, links);
    clusterCount = static_cast<Real32>(links.blocks);
    if (columnIndex >= COLUMN_LIMIT) break;
    drawColumn(cells, columnIndex, linksTaken, linksTakenBefore);
    threshold = store(Extended{threshold} + levelStep);
    linksTakenBefore = linksTaken;
  }
  ws.columnCount = static_cast<Real32>(std::min<long>(columnIndex, COLUMN_LIMIT - 1) + 1);
  for (long k = 2; k <= Workspace::SCALE_VALUES; ++k) {
    ws.scaleValue(k) = store(Extended{ws.scaleValue(k - 1)} + Extended{levelStep} * SCALE_SPACING);
  }
}

void joinBlocks(Workspace& ws, long i) { joinBlocksIn(LayoutCells(ws), i); }

}  // namespace grovan
