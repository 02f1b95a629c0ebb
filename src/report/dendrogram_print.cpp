#include "report/dendrogram_print.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "core/fault.h"
#include "core/method_table.h"
#include "report/dendrogram_layout.h"

namespace grovan {

namespace {

constexpr const char* NAME_TEMPLATE = "\\      \\";
constexpr const char* SCALE_TEMPLATE = "    ######.####";
// 24 cells of "--|", printed as two halves.
constexpr const char* AXIS_HALF = "--|--|--|--|--|--|--|--|--|--|--|--|";
// One tick and the blanks up to the next, 15 characters.
constexpr const char* TICK_TEXT = "  |            ";
constexpr const char* LAST_TICK = "  |";
constexpr const char* CAPTION = "** DISTANCE **";
constexpr const char* WARD_NOTE = " * 10";
constexpr int NAME_COLUMN_END = 9;
constexpr int CAPTION_COLUMN = 36;
constexpr int WARD_NOTE_COLUMN = 40;
constexpr std::size_t GLYPH_ROW_LENGTH = GLYPH_WIDTH * COLUMN_LIMIT;

// The glyphs of case r in columns 1..columnCount, left to right, as one
// text.  They go out in one printer statement, which gives the same bytes
// as a statement for each glyph: every glyph text is three printable
// characters and the row starts at column 8, so the last glyph starts at
// column 77 at the latest and no fit check ever ends the line among them;
// the automatic line end after the 80th character falls the same way.
std::string_view glyphRow(DendrogramState& d, long r, char (&row)[GLYPH_ROW_LENGTH]) {
  const long columns = std::min<long>(wholeNumber(d.columnCount), COLUMN_LIMIT);
  std::size_t length = 0;
  for (long j = 1; j <= columns; ++j) {
    const std::string& glyph = d.glyphText(wholeNumber(d.glyphGrid(glyphCell(d, j, r))));
    if (glyph.size() != GLYPH_WIDTH) defect("dendrogram: a glyph text of another width");
    std::memcpy(row + length, glyph.data(), GLYPH_WIDTH);
    length += GLYPH_WIDTH;
  }
  return {row, length};
}

void printCaseRow(Workspace& ws, DendrogramState& d, PrintStatements& out, long r) {
  out.beginPrinterStatement();
  out.beginTemplate(NAME_TEMPLATE);
  out.printText(ws.caseName(r), NO_GAP);
  out.endStatement();

  char row[GLYPH_ROW_LENGTH];
  out.beginPrinterStatement();
  out.printText(glyphRow(d, r, row), NO_GAP);
  out.endStatement();

  out.beginPrinterStatement();
  out.printText("", LINE_END);
}

void printAxis(PrintStatements& out) {
  out.beginPrinterStatement();
  out.printTab(NAME_COLUMN_END);
  out.printText(AXIS_HALF, NO_GAP);
  out.printText(AXIS_HALF, LINE_END);
}

void printTicks(PrintStatements& out) {
  out.beginPrinterStatement();
  out.printTab(NAME_COLUMN_END);
  for (int k = 0; k < 4; ++k) out.printText(TICK_TEXT, NO_GAP);
  out.printText(LAST_TICK, LINE_END);
}

// The five values on one line; the caption's tab ends it.
void printScale(DendrogramState& d, PrintStatements& out) {
  for (long k = 1; k <= SCALE_VALUES; ++k) {
    out.beginPrinterStatement();
    out.beginTemplate(SCALE_TEMPLATE);
    out.printNumber(d.scaleValue(k), NO_GAP);
    out.endStatement();
  }
  out.beginPrinterStatement();
  out.printTab(CAPTION_COLUMN);
  out.printText(CAPTION, LINE_END);
}

}  // namespace

void drawDendrogram(Workspace& ws, DendrogramState& dendrogram, PrintStatements& out) {
  layoutDendrogram(ws, dendrogram);
  printDendrogram(ws, dendrogram, out);
}

void printDendrogram(Workspace& ws, DendrogramState& dendrogram, PrintStatements& out) {
  for (long p = 1; p <= ws.CASE_COUNT; ++p)
    printCaseRow(ws, dendrogram, out, wholeNumber(ws.rowOrder(p)));
  printAxis(out);
  printTicks(out);
  printScale(dendrogram, out);
  if (ws.methodCode == WARD_METHOD) {
    out.beginPrinterStatement();
    out.printTab(WARD_NOTE_COLUMN);
    out.printText(WARD_NOTE, LINE_END);
  }
}

}  // namespace grovan
