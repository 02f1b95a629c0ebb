#include "report/dendrogram_print.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/fault.h"
#include "report/dendrogram_layout.h"
#include "support/report_fixtures.h"

namespace grovan {
namespace {

using testing::fiveCaseWorkspace;
using testing::LaidOutWorkspace;
using testing::linkedWorkspace;
using testing::padded;
using testing::PrinterCapture;
using testing::printerLines;
using testing::splitPrinterLines;

const std::string AXIS =
    "        --|--|--|--|--|--|--|--|--|--|--|--|--|--|--|--|--|--|--|--|--|--|--|--|";
const std::string TICKS = "          |              |              |              |              |";
const std::string CAPTION = "                                   ** DISTANCE **";

TEST(DendrogramPrint, FiveCaseExample) {
  LaidOutWorkspace ws = fiveCaseWorkspace();
  PrinterCapture capture;
  drawDendrogram(ws, ws, capture.out);

  // Rows of 80 characters bring the automatic line end, so each is
  // followed by an empty line.
  const std::string expected = printerLines({
      padded("AMBER   __", 80),
      "",
      padded("DAHLIA  __|___________________________________", 80),
      "",
      padded("CEDAR   ______________________________________|_____________________________", 80),
      "",
      padded("BIRCH   ____________________                                                |", 80),
      "",
      padded("ELM     ____________________|_______________________________________________|", 80),
      "",
      AXIS,
      "",
      TICKS,
      "         0.9500         1.4500         1.9500         2.4500         2.9500",
      CAPTION,
  });
  EXPECT_EQ(capture.bytes(), expected);
  EXPECT_EQ(capture.out.printerColumn(), 0);
}

TEST(DendrogramPrint, RowsOfTwentyThreeColumnsFollowEachOtherDirectly) {
  // The last link falls into column 22: 23 columns, rows of 77 characters.
  LaidOutWorkspace ws = linkedWorkspace({{1, 0.0f}, {1, 1.05f}, {2, 2.2f}}, {"LONGERNAME", "B"});
  PrinterCapture capture;
  drawDendrogram(ws, ws, capture.out);
  ASSERT_EQ(ws.columnCount, 23);

  const std::vector<std::string> lines = splitPrinterLines(capture.bytes());
  ASSERT_EQ(lines.size(), 9u);
  for (std::size_t row = 0; row < 4; ++row) EXPECT_EQ(lines[row].size(), 77u) << lines[row];
  EXPECT_EQ(lines[0].substr(0, 11), "LONGERNA__ ") << "a long name is cut to 8 characters";
  EXPECT_EQ(lines[1].substr(0, 11), "B       __|") << "a short name is padded to 8 characters";
  EXPECT_EQ(lines[0].substr(74), "   ") << "the last column is blank";
  EXPECT_EQ(lines[4], AXIS);
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], TICKS);
  EXPECT_EQ(lines[7],
            "         0.0000         0.5000         1.0000         1.5000         2.0000");
  EXPECT_EQ(lines[8], CAPTION);
}

TEST(DendrogramPrint, TheWardNoteFollowsForMethodSevenOnly) {
  struct Case {
    float methodCode;
    bool note;
  };
  for (const Case& tc : {Case{7, true}, Case{7.5f, false}, Case{1, false}, Case{8, false}}) {
    LaidOutWorkspace ws = fiveCaseWorkspace();
    ws.methodCode = tc.methodCode;
    PrinterCapture capture;
    drawDendrogram(ws, ws, capture.out);
    const std::string ending = CAPTION + "\r\n";
    const std::string note = std::string(39, ' ') + " * 10\r\n";
    const std::string& bytes = capture.bytes();
    const std::string expectedEnd = tc.note ? ending + note : ending;
    ASSERT_GE(bytes.size(), expectedEnd.size());
    EXPECT_EQ(bytes.substr(bytes.size() - expectedEnd.size()), expectedEnd)
        << "method " << tc.methodCode;
  }
}

TEST(DendrogramPrint, ScaleValuesOfAMillionOrMoreTakeAPercentSign) {
  // The step is 100000: the values 1000000 and above need seven digits, so
  // each of them widens the scale line by two and the line runs into the
  // automatic line end at 80 characters.
  LaidOutWorkspace ws = linkedWorkspace({{1, 0.0f}, {1, 1.05e6f}, {1, 2.2e6f}});
  PrinterCapture capture;
  drawDendrogram(ws, ws, capture.out);
  const std::string scale =
      "         0.0000    500000.0000    %1000000.0000    %1500000.0000    %2000000.0000";
  const std::string& bytes = capture.bytes();
  const std::string expectedEnd = TICKS + "\r\n" + scale.substr(0, 80) + "\r\n" + scale.substr(80) +
                                  std::string(34, ' ') + "** DISTANCE **\r\n";
  ASSERT_GE(bytes.size(), expectedEnd.size());
  EXPECT_EQ(bytes.substr(bytes.size() - expectedEnd.size()), expectedEnd);
}

// Every link at one level: both joins in column 1, one blank column after
// it, and the level five times on the scale.
TEST(DendrogramPrint, AZeroStepDrawsEveryLinkInColumnOne) {
  LaidOutWorkspace ws = linkedWorkspace({{1, 2.5f}, {2, 2.5f}}, {"A", "B", "C"});
  PrinterCapture capture;
  drawDendrogram(ws, ws, capture.out);
  EXPECT_EQ(
      capture.bytes(),
      printerLines({"A       __    ", "B       __|   ", "C       __|   ",
                    "        --|--|--|--|--|--|--|--|--|--|--|--|--|--|--|--|--|--|--|--|--|"
                    "--|--|--|",
                    "", "          |              |              |              |              |",
                    "         2.5000         2.5000         2.5000         2.5000         "
                    "2.5000",
                    "                                   ** DISTANCE **"}));
}

// Cases X and Y with the glyph texts set and two columns laid out by hand,
// as printDendrogram reads them: the cases on rows 1 and 2 in rowOrder's
// order, and codes[r - 1] case r's codes in columns 1 and 2.
LaidOutWorkspace laidOutByHand(std::array<Real32, 2> rowOrder,
                               std::array<std::array<Real32, 2>, 2> codes) {
  LaidOutWorkspace ws = linkedWorkspace({{1, 1.0f}}, {"X", "Y"});
  const std::vector<std::string> texts = {"   ", "__ ", "__|", "___", "  |", "__|"};
  for (long code = 0; code <= 5; ++code) ws.glyphText(code) = texts[static_cast<std::size_t>(code)];
  ws.columnCount = 2;
  for (long r = 1; r <= 2; ++r) {
    ws.rowOrder(r) = rowOrder[static_cast<std::size_t>(r - 1)];
    for (long c = 1; c <= 2; ++c)
      ws.glyphGrid(glyphCell(ws, c, r)) =
          codes[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
  }
  return ws;
}

TEST(DendrogramPrint, PrintsWhatTheLayoutLeft) {
  // printDendrogram reads the workspace only.
  LaidOutWorkspace ws =
      laidOutByHand({2, 1}, {{{GLYPH_BAR, GLYPH_JOIN}, {GLYPH_TOP, GLYPH_BLANK}}});
  PrinterCapture capture;
  printDendrogram(ws, ws, capture.out);
  const std::vector<std::string> lines = splitPrinterLines(capture.bytes());
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Y       __    ");
  EXPECT_EQ(lines[1], "X         |__|");
}

// A grid code prints the text of its nearest whole number, whether it is
// one of the whole codes or not; a glyph whose text is not three characters
// wide is a defect, and a text of another width that no glyph uses is none.
TEST(DendrogramPrintDeathTest, ACodeIsTheTextOfItsNearestWholeNumber) {
  const auto printed = [&](Real32 code, long narrowCode) {
    LaidOutWorkspace ws = laidOutByHand({1, 2}, {{{code, GLYPH_LINE}, {GLYPH_BLANK, GLYPH_BLANK}}});
    if (narrowCode >= 0) ws.glyphText(narrowCode) = "_";
    PrinterCapture capture;
    printDendrogram(ws, ws, capture.out);
    return splitPrinterLines(capture.bytes()).at(0);
  };
  const struct {
    Real32 code;
    long narrowCode;  // -1: every text three wide
    const char* row;
  } cases[] = {
      {5.0f, -1, "X       __|___"},   {4.0f, -1, "X         |___"}, {2.5f, -1, "X       __|___"},
      {3.5f, -1, "X         |___"},   {0.4f, -1, "X          ___"}, {-0.0f, -1, "X          ___"},
      {1e-45f, -1, "X          ___"}, {4.6f, -1, "X       __|___"}, {1.0f, 4, "X       __ ___"}};
  for (const auto& c : cases) EXPECT_EQ(printed(c.code, c.narrowCode), c.row) << c.code;
  EXPECT_DEATH(printed(2.0f, 2), "grovan: defect: dendrogram: a glyph text of another width");
  EXPECT_DEATH(printed(1.6f, 2), "grovan: defect: dendrogram: a glyph text of another width");
}

}  // namespace
}  // namespace grovan
