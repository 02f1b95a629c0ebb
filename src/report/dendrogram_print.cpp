#include "report/dendrogram_print.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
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

// The glyph texts as the dendrogram holds them, read once for all its
// rows: each code's bits as the grid stores it, and its three characters.
// A code whose text is not three characters wide has no bits here, so it
// goes the checked way, which raises.
struct GlyphTexts {
  std::uint32_t codeBits[GLYPH_CODES];
  char text[GLYPH_CODES][GLYPH_WIDTH + 1];
};

constexpr std::uint32_t bitsOf(Real32 x) { return std::bit_cast<std::uint32_t>(x); }
constexpr std::uint32_t NO_CODE_BITS = 0xFFFFFFFF;  // a NaN's, which no code has

GlyphTexts glyphTextsOf(DendrogramState& d) {
  GlyphTexts texts{};
  for (int code = 0; code < GLYPH_CODES; ++code) {
    const std::string& text = d.glyphText(code);
    const bool wide = text.size() == GLYPH_WIDTH;
    texts.codeBits[code] = wide ? bitsOf(static_cast<Real32>(code)) : NO_CODE_BITS;
    if (wide) std::memcpy(texts.text[code], text.data(), GLYPH_WIDTH);
  }
  return texts;
}

// The glyphs of case r in columns 1..columnCount, left to right, as one
// text.  They go out in one printer statement, which gives the same bytes
// as a statement for each glyph: every glyph text is three printable
// characters and the row starts at column 8, so the last glyph starts at
// column 77 at the latest and no fit check ever ends the line among them;
// the automatic line end after the 80th character falls the same way.
//
// A code is the text of wholeNumber(code).  A whole code of 0..5 (a float
// of 0 to 5 whose bits are a code's: at or above zero, floats order as
// their bits) takes its text from the table, four bytes at once, the
// fourth written over by the next glyph or left beyond the row; any other
// code the checked way.
std::string_view glyphRow(DendrogramState& d, const GlyphTexts& texts, long r,
                          char (&row)[GLYPH_ROW_LENGTH + 1]) {
  const long columns = std::min<long>(wholeNumber(d.columnCount), COLUMN_LIMIT);
  std::size_t length = 0;
  for (long j = 1; j <= columns; ++j) {
    const Real32 code = d.glyphGrid(glyphCell(d, j, r));
    const std::uint32_t bits = bitsOf(code);
    if (bits <= bitsOf(GLYPH_CODES - 1) && bits == texts.codeBits[static_cast<int>(code)]) {
      std::memcpy(row + length, texts.text[static_cast<int>(code)], GLYPH_WIDTH + 1);
    } else {
      const std::string& glyph = d.glyphText(wholeNumber(code));
      if (glyph.size() != GLYPH_WIDTH) defect("dendrogram: a glyph text of another width");
      std::memcpy(row + length, glyph.data(), GLYPH_WIDTH);
    }
    length += GLYPH_WIDTH;
  }
  return {row, length};
}

void printCaseRow(Workspace& ws, DendrogramState& d, const GlyphTexts& texts, PrintStatements& out,
                  long r) {
  out.beginPrinterStatement();
  out.beginTemplate(NAME_TEMPLATE);
  out.printText(ws.caseName(r), NO_GAP);
  out.endStatement();

  char row[GLYPH_ROW_LENGTH + 1];
  out.beginPrinterStatement();
  out.printText(glyphRow(d, texts, r, row), NO_GAP);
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
  const GlyphTexts texts = glyphTextsOf(dendrogram);
  for (long p = 1; p <= ws.CASE_COUNT; ++p)
    printCaseRow(ws, dendrogram, texts, out, wholeNumber(ws.rowOrder(p)));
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
