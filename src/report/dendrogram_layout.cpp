#include "report/dendrogram_layout.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/fault.h"

namespace grovan {

const Real32 THRESHOLD_GUARD = std::bit_cast<Real32>(std::uint32_t{0x3F800008});

namespace {

// The level range is cut into this many steps.
constexpr int LEVEL_STEPS = COLUMN_LIMIT - 2;
// The scale values stand this many columns apart.
constexpr int SCALE_SPACING = 5;

// The arrays of one call as plain cells, so that the loops work on
// pointers that stay in registers instead of going through the vectors at
// every cell.  Every accessor counts from 1, as the workspace does: row p,
// case or link i, moved cell j, and case r of column c (cell c * n + r of
// glyphGrid).  Every number used here lies in 1..n by construction.
struct LayoutCells {
  LayoutCells(Workspace& ws, DendrogramState& d)
      : n(ws.CASE_COUNT),
        rowOrder(&ws.rowOrder(1)),
        blockEnd(&d.blockEnd(1)),
        movedItems(&d.movedItems(1)),
        movedEnds(&d.movedEnds(1)),
        mergePartner(&ws.mergePartner(1)),
        mergeLevel(&ws.mergeLevel(1)),
        linkDrawn(&d.linkDrawn(1)),
        glyphGrid(&d.glyphGrid(1)),
        caseRows(&d.caseRow(1)),
        blockLeaders(&d.blockLeader(1)),
        nextInBlocks(&d.nextInBlock(1)),
        blockLasts(&d.blockLast(1)) {}

  Real32& row(long p) const { return rowOrder[p - 1]; }
  Real32& end(long p) const { return blockEnd[p - 1]; }
  Real32& movedItem(long j) const { return movedItems[j - 1]; }
  Real32& movedEnd(long j) const { return movedEnds[j - 1]; }
  Real32& partner(long i) const { return mergePartner[i - 1]; }
  Real32& level(long i) const { return mergeLevel[i - 1]; }
  Real32& drawn(long i) const { return linkDrawn[i - 1]; }
  Real32& code(long c, long r) const { return glyphGrid[c * n + r - 1]; }
  // The row of case r, 0 when it stands on none.
  std::int32_t& caseRow(long r) const { return caseRows[r - 1]; }
  // The block lists, by case r (see joinListedBlocks).
  std::int32_t& leader(long r) const { return blockLeaders[r - 1]; }
  std::int32_t& next(long r) const { return nextInBlocks[r - 1]; }
  std::int32_t& last(long r) const { return blockLasts[r - 1]; }
  // Case r onto row p: rowOrder and the index of the cases' rows together.
  void place(long p, Real32 r) const {
    row(p) = r;
    caseRow(static_cast<long>(r)) = static_cast<std::int32_t>(p);
  }

  const long n;

 private:
  Real32* const rowOrder;
  Real32* const blockEnd;
  Real32* const movedItems;
  Real32* const movedEnds;
  Real32* const mergePartner;
  Real32* const mergeLevel;
  Real32* const linkDrawn;
  Real32* const glyphGrid;
  std::int32_t* const caseRows;
  std::int32_t* const blockLeaders;
  std::int32_t* const nextInBlocks;
  std::int32_t* const blockLasts;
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

// The row on which a case stands, 0 when it stands on none (or the case
// number is none of 1..n): one look in the index, which every move keeps.
long rowOf(const LayoutCells& cells, Real32 caseNumber) {
  if (!(caseNumber >= 1 && caseNumber <= static_cast<Real32>(cells.n))) return 0;
  const auto r = static_cast<long>(caseNumber);
  if (static_cast<Real32>(r) != caseNumber) return 0;
  return cells.caseRow(r);
}

void joinBlocksIn(const LayoutCells& cells, long i) {
  const long partnerRow = rowOf(cells, cells.partner(i));
  const long caseRow = rowOf(cells, static_cast<Real32>(i));
  if (partnerRow == 0 || caseRow == 0)
    defect("dendrogram layout: a link names a case that stands on no row");
  const long lowPos = std::min(partnerRow, caseRow);
  const long highPos = std::max(partnerRow, caseRow);

  long lowBlockEnd = lowPos;
  while (cells.end(lowBlockEnd) != 1) ++lowBlockEnd;
  if (lowBlockEnd >= highPos) defect("dendrogram layout: a link within one block");
  long highBlockStart = highPos - 1;
  while (cells.end(highBlockStart) != 1) --highBlockStart;
  ++highBlockStart;
  cells.end(lowBlockEnd) = 0;

  long highBlockEnd = highBlockStart;
  for (long p = highBlockStart;; ++p) {
    cells.movedItem(p - highBlockStart + 1) = cells.row(p);
    cells.movedEnd(p - highBlockStart + 1) = cells.end(p);
    if (cells.end(p) == 1) {
      highBlockEnd = p;
      break;
    }
  }
  const long blockLength = highBlockEnd - highBlockStart + 1;

  for (long p = highBlockStart - 1; p >= lowBlockEnd + 1; --p) {
    cells.place(p + blockLength, cells.row(p));
    cells.end(p + blockLength) = cells.end(p);
  }
  for (long j = 1; j <= blockLength; ++j) {
    cells.place(lowBlockEnd + j, cells.movedItem(j));
    cells.end(lowBlockEnd + j) = cells.movedEnd(j);
  }
}

// While the layout takes links, its blocks are lists of cases.  From the
// starting rows (case p on row p) the blocks stand on the page in the
// order of their smallest cases: a move takes the lower block up to
// directly below the upper one, and the two become one block whose
// smallest case is the upper one's, so no other block changes place
// among the blocks.  And a block's first row holds its smallest case: the
// upper block's rows come first.  So a block is known by its smallest
// case, its leader (a chain of leader links leads every case to it), and
// holds its cases in the order of the chain of next links from there; a
// join finds its two blocks, writes the moved block into movedItems and
// movedEnds as the move on the rows would, and links the lists, without
// moving the rows in between.  The columns are drawn from the lists, and
// writeListedRows puts them onto the rows at the end (or when a mark
// overflows).  The same defects are raised as on the rows.
long leaderOf(const LayoutCells& cells, long r) {
  // Each look halves the chain it walks.
  while (cells.leader(r) != r) {
    cells.leader(r) = cells.leader(cells.leader(r));
    r = cells.leader(r);
  }
  return r;
}

void joinListedBlocks(const LayoutCells& cells, long i) {
  const Real32 partner = cells.partner(i);
  const auto partnerCase = static_cast<long>(partner);
  if (!(partner >= 1 && partner <= static_cast<Real32>(cells.n)) ||
      static_cast<Real32>(partnerCase) != partner)
    defect("dendrogram layout: a link names a case that stands on no row");
  const long a = leaderOf(cells, partnerCase);
  const long b = leaderOf(cells, i);
  if (a == b) defect("dendrogram layout: a link within one block");
  const long upper = std::min(a, b);
  const long lower = std::max(a, b);
  long j = 0;
  for (long r = lower; r != 0; r = cells.next(r)) {
    ++j;
    cells.movedItem(j) = static_cast<Real32>(r);
    cells.movedEnd(j) = cells.next(r) == 0 ? 1 : 0;
  }
  cells.next(cells.last(upper)) = static_cast<std::int32_t>(lower);
  cells.last(upper) = cells.last(lower);
  cells.leader(lower) = static_cast<std::int32_t>(upper);
}

// Calls visit(r, last) for the cases in the order of their rows, from the
// lists: the blocks by their smallest cases, each block's cases in list
// order; last tells whether r stands on its block's last row.
template <typename Visit>
void forEachListedRow(const LayoutCells& cells, Visit&& visit) {
  for (long first = 1; first <= cells.n; ++first) {
    if (cells.leader(first) != first) continue;
    for (long r = first; r != 0; r = cells.next(r)) visit(r, cells.next(r) == 0);
  }
}

// rowOrder, blockEnd and the index of the cases' rows from the lists.
void writeListedRows(const LayoutCells& cells) {
  long p = 0;
  forEachListedRow(cells, [&](long r, bool last) {
    cells.place(++p, static_cast<Real32>(r));
    cells.end(p) = last ? 1 : 0;
  });
}

// A glyph code as the grid stores it.
constexpr Real32 storedCode(int code) { return static_cast<Real32>(code); }

// A column in which no link was taken shows the blocks of the column
// before, where each case on a block's last row got 2 or 3 and each other
// case 0, 1, 4 or 5.  So no row but a last one carries a line, no bracket
// opens, and glyphFor gives GLYPH_LINE to the last rows and GLYPH_BLANK to
// the others.  When the column before took no link either, it already
// holds exactly these codes; so does column 0, every case a line and a
// block of its own.
void drawUnchangedColumn(const LayoutCells& cells, long column, bool linksTakenBefore) {
  if (!linksTakenBefore) {
    std::copy_n(&cells.code(column - 1, 1), cells.n, &cells.code(column, 1));
    return;
  }
  forEachListedRow(cells, [&](long r, bool last) {
    cells.code(column, r) = last ? storedCode(GLYPH_LINE) : storedCode(GLYPH_BLANK);
  });
}

// The pass over the rows of a column, top to bottom, is in one of three
// states, which the two flags inBlock and barOpen would tell: outside a
// block (neither), in a block with no bracket open yet (inBlock), and in a
// block with the bracket open (both).  The bracket is never open outside a
// block, so the fourth pair never occurs.
enum PassState { OUTSIDE_BLOCK, IN_BLOCK, BAR_OPEN, PASS_STATES };

// A row's glyph and the state after it.
struct Decision {
  Real32 code;
  PassState next;
};

// The rule of one row, from the state of the pass, whether the row is the
// last of its block, and previousCode, the code its case showed in the column
// before.  A case whose previousCode is GLYPH_LINE or GLYPH_BOTTOM stood on the
// last row of its block there, so its row carries that block's line.  The
// first row of a block can only have GLYPH_BLANK, GLYPH_TOP or GLYPH_LINE
// there, so outside a block GLYPH_LINE alone asks the same question.
constexpr Decision glyphFor(PassState state, bool last, int previousCode) {
  // The last row: a block that merged closes its bracket; its line goes on.
  if (last) return {storedCode(state == BAR_OPEN ? GLYPH_BOTTOM : GLYPH_LINE), OUTSIDE_BLOCK};
  const bool carriesLine =
      previousCode == GLYPH_LINE || (state != OUTSIDE_BLOCK && previousCode == GLYPH_BOTTOM);
  // The bracket open: a further line joins it, a row without one shows it.
  if (state == BAR_OPEN) return {storedCode(carriesLine ? GLYPH_JOIN : GLYPH_BAR), BAR_OPEN};
  // No bracket yet: the first line opens it.
  if (carriesLine) return {storedCode(GLYPH_TOP), BAR_OPEN};
  return {storedCode(GLYPH_BLANK), IN_BLOCK};
}

// glyphFor for every state, last flag and previousCode, worked out at
// compile time, so that a row costs one look-up.
struct DecisionTable {
  Decision decisions[PASS_STATES][2][GLYPH_CODES];
};
constexpr DecisionTable makeDecisionTable() {
  DecisionTable table{};
  for (int state = 0; state < PASS_STATES; ++state) {
    for (int last = 0; last <= 1; ++last) {
      for (int previousCode = 0; previousCode < GLYPH_CODES; ++previousCode)
        table.decisions[state][last][previousCode] =
            glyphFor(static_cast<PassState>(state), last != 0, previousCode);
    }
  }
  return table;
}
constexpr DecisionTable DECISIONS = makeDecisionTable();

// The glyphs of one column, top to bottom, from the block lists and the
// codes of the column before.  The columns hold whole numbers only (the
// layout writes nothing else there), so a code converts to its index of
// the table without rounding.
// linksTaken tells whether this column took a link, linksTakenBefore
// whether the column before did.
void drawColumn(const LayoutCells& cells, long column, bool linksTaken, bool linksTakenBefore) {
  if (!linksTaken) {
    drawUnchangedColumn(cells, column, linksTakenBefore);
    return;
  }
  PassState state = OUTSIDE_BLOCK;
  forEachListedRow(cells, [&](long r, bool last) {
    const auto previousCode = static_cast<long>(cells.code(column - 1, r));
    const Decision& decision = DECISIONS.decisions[state][last][previousCode];
    cells.code(column, r) = decision.code;
    state = decision.next;
  });
}

// Takes every link not drawn yet whose level lies at or below the threshold,
// in increasing case order, on the block lists; tells whether it took any.
// When a mark overflows the rows are written from the lists, so that they
// stand as the links taken before it left them.
bool takeLinks(const LayoutCells& cells, Real32 threshold, Real32 markOffset, LinkState& links) {
  if (!(links.lowestOpenLevel <= threshold)) return false;
  const long blocksBefore = links.blocks;
  Real32 lowestLeft = std::numeric_limits<Real32>::infinity();
  try {
    for (long i = 2; i <= cells.n; ++i) {
      const Real32 level = cells.level(i);
      if (!(level <= threshold)) {
        lowestLeft = level < lowestLeft ? level : lowestLeft;
        continue;
      }
      if (cells.drawn(i) != 0) continue;
      // Marking: the level goes up by markOffset, rounded once.  A raised
      // level can still fall under a later threshold (a wide range, or
      // negative levels), so a drawn link is told by its flag, not its
      // level.
      cells.level(i) = store(Extended{level} + markOffset);
      cells.drawn(i) = 1;
      joinListedBlocks(cells, i);
      --links.blocks;
    }
  } catch (...) {
    writeListedRows(cells);
    throw;
  }
  links.lowestOpenLevel = lowestLeft;
  return links.blocks != blocksBefore;
}

// The printed text of each glyph code.
constexpr char GLYPH_TEXTS[][GLYPH_WIDTH + 1] = {"   ", "__ ", "__|", "___", "  |", "__|"};

// The texts usually stand from the call before, so a text is assigned only
// where it differs: the result is the same, without six string copies.
void setGlyphTexts(DendrogramState& dendrogram) {
  for (int code = GLYPH_BLANK; code <= GLYPH_JOIN; ++code) {
    std::string& text = dendrogram.glyphText(code);
    const char* const wanted = GLYPH_TEXTS[code];
    if (text.size() != GLYPH_WIDTH || std::memcmp(text.data(), wanted, GLYPH_WIDTH) != 0)
      text = wanted;
  }
}

// Columns 0..COLUMN_LIMIT-1; the last column of the grid keeps its zeros.
void clearGrid(const LayoutCells& cells) {
  std::fill_n(&cells.code(0, 1), static_cast<long>(COLUMN_LIMIT) * cells.n, Real32{0});
}

// Every case on a row and a block of its own, on a line of its own.
void setStartingState(const LayoutCells& cells) {
  for (long p = 1; p <= cells.n; ++p) {
    cells.place(p, static_cast<Real32>(p));
    cells.end(p) = 1;
    cells.leader(p) = static_cast<std::int32_t>(p);
    cells.next(p) = 0;
    cells.last(p) = static_cast<std::int32_t>(p);
    cells.code(0, p) = GLYPH_LINE;
    cells.drawn(p) = 0;
  }
}

}  // namespace

void layoutDendrogram(Workspace& ws, DendrogramState& dendrogram) {
  const LayoutCells cells(ws, dendrogram);
  const long n = cells.n;
  setGlyphTexts(dendrogram);
  clearGrid(cells);

  Real32 levelMin = cells.level(2);
  Real32 levelMax = cells.level(2);
  for (long i = 3; i <= n; ++i) {
    const Real32 level = cells.level(i);
    if (level > levelMax) levelMax = level;
    if (level < levelMin) levelMin = level;
  }
  LinkState links{n, levelMin};  // levelMin: the lowest level, no link drawn yet
  const Real32 levelStep = store(divide(Extended{levelMax} - levelMin, LEVEL_STEPS));
  const Real32 markOffset = store(Extended{levelMax} + 1);

  setStartingState(cells);
  long columnIndex = 0;
  // With every link at one level there is no step to divide by: the first
  // threshold is that level, so every link is drawn in column 1.
  Real32 threshold =
      levelStep == 0
          ? levelMin
          : store((floorValue(divide(Extended{levelMin} * THRESHOLD_GUARD, levelStep)) + 1) *
                  levelStep);
  dendrogram.scaleValue(1) = levelMin;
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
  writeListedRows(cells);
  dendrogram.columnCount = static_cast<Real32>(std::min<long>(columnIndex, COLUMN_LIMIT - 1) + 1);
  for (long k = 2; k <= SCALE_VALUES; ++k) {
    dendrogram.scaleValue(k) =
        store(Extended{dendrogram.scaleValue(k - 1)} + Extended{levelStep} * SCALE_SPACING);
  }
}

void joinBlocks(Workspace& ws, DendrogramState& dendrogram, long i) {
  // The rows may have been set by hand: the index is built from them first,
  // the topmost row of a case that stands twice winning.
  const LayoutCells cells(ws, dendrogram);
  for (long r = 1; r <= cells.n; ++r) cells.caseRow(r) = 0;
  for (long p = cells.n; p >= 1; --p) {
    const Real32 r = cells.row(p);
    if (r >= 1 && r <= static_cast<Real32>(cells.n) &&
        static_cast<Real32>(static_cast<long>(r)) == r)
      cells.place(p, r);
  }
  joinBlocksIn(cells, i);
}

}  // namespace grovan
