/*
 * Checks the printed report at three depths: the header alone, the body on workspaces with
 * prepared links, and whole analyses of the built-in data. Each test prints into a PrinterCapture
 * and compares the bytes, either directly or split into lines. The body tests also look at the
 * workspace afterwards, because drawing the dendrogram changes the merge levels. The whole reports
 * go through analyse(), which loads and standardises the data before it sets the choices and runs
 * the analysis.
 */
#include "report/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cluster/standardise.h"
#include "driver/case_table.h"
#include "driver/dialogue.h"
#include "support/report_fixtures.h"

namespace grovan {
namespace {

using testing::fiveCaseWorkspace;
using testing::LaidOutWorkspace;
using testing::linkedWorkspace;
using testing::PrinterCapture;
using testing::printerLines;
using testing::readWholeFile;
using testing::splitPrinterLines;

// The printer output of one analysis of the built-in data set, as the main
// program runs it.
std::string analyse(Workspace& ws, float method, float metric, float alpha = 0) {
  // The table must be loaded before it can be standardised. The caller keeps the workspace and can
  // read results such as IER from it afterwards.
  loadCaseTable(ws);
  standardiseVariables(ws);
  ws.methodCode = method;
  ws.metricCode = metric;
  ws.ALPHA = alpha;
  PrinterCapture capture;
  DendrogramState dendrogram(ws.CASE_COUNT);
  runAnalysis(ws, dendrogram, capture.out);
  return capture.bytes();
}

// For tests that need only the bytes. Each call has a new workspace, so nothing carries over from
// one analysis to the next.
std::string analyse(float method, float metric, float alpha = 0) {
  Workspace ws(CASE_TABLE_CASES, CASE_TABLE_VARIABLES);
  return analyse(ws, method, metric, alpha);
}

std::string header(Workspace& ws) {
  PrinterCapture capture;
  printReportHeader(ws, capture.out);
  return capture.bytes();
}

// ---------------------------------------------------------------- header

TEST(ReportHeader, MethodAndMetricLines) {
  struct Case {
    float method;
    float metric;
    std::string methodLine;  // empty: no line
    std::string metricLine;
  };
  // The codes are floats and must match exactly. The last row lies just below 1 and just above 2,
  // where a comparison that rounds or allows a tolerance would print both lines.
  const std::vector<Case> cases = {
      {1, 1, " SINGLE LINK", " L1 METRIC"},
      {2, 2, " COMPLETE LINK", " L2 METRIC"},
      {3, 3, " AVERAGE LINK", " L-inf METRIC"},
      {4, 1, " WEIGHTED AVERAGE LINK", " L1 METRIC"},
      {5, 2, " MEDIAN METHOD", " L2 METRIC"},
      {6, 2, " CENTROID METHOD", " L2 METRIC"},
      {7, 2, " WARD'S METHOD", " L2 METRIC"},
      // Codes that are no whole number match no line.
      {2.5f, 1, "", " L1 METRIC"},
      {1, 1.5f, " SINGLE LINK", ""},
      {0.9999999f, 2.0000002f, "", ""},
  };
  for (const Case& tc : cases) {
    // The header needs only the codes, so a tiny workspace without data is enough.
    Workspace ws(2, 1);
    ws.methodCode = tc.method;
    ws.metricCode = tc.metric;
    std::string expected = printerLines({"", "", "HIERARCHIAL CLUSTER ANALYSIS"});
    // An empty expectation adds nothing at all, not even a line end: an unmatched code must not
    // leave a blank line.
    if (!tc.methodLine.empty()) expected += tc.methodLine + "\r\n";
    if (!tc.metricLine.empty()) expected += tc.metricLine + "\r\n";
    EXPECT_EQ(header(ws), expected) << "method " << tc.method << ", metric " << tc.metric;
  }
}

TEST(ReportHeader, FlexibleStrategyPrintsItsAlphaAsANumberItem) {
  Workspace ws(2, 1);
  ws.methodCode = 8;
  ws.metricCode = 3;
  ws.ALPHA = 0.65f;
  // The number prints without a zero before the point and with a blank after it.
  EXPECT_EQ(header(ws), printerLines({"", "", "HIERARCHIAL CLUSTER ANALYSIS",
                                      " FLEXIBLE STRAEGY, ALPHA=  .65 ", " L-inf METRIC"}));
}

// ---------------------------------------------------------------- body

TEST(ReportBody, AnIrregularHierarchyPrintsNoTableNoDendrogramNoFormFeed) {
  // Both a small and a large nonzero IER must suppress the table and the drawing.
  for (float ier : {1.0f, 1000.0f}) {
    LaidOutWorkspace ws = fiveCaseWorkspace();
    ws.IER = ier;
    PrinterCapture capture;
    printReportBody(ws, ws, capture.out);
    const std::string number = ier == 1 ? " 1 " : " 1000 ";
    EXPECT_EQ(capture.bytes(),
              printerLines({"  IER = " + number, "", "", "*** DENDROGRAM NOT VALID ***", "", ""}));
    // Drawing would have raised the levels, so an unchanged one shows that the layout did not run.
    EXPECT_EQ(ws.mergeLevel(2), 3.15f) << "the levels stay as they are";
  }
}

TEST(ReportBody, LinkTableThenDendrogramThenFormFeed) {
  LaidOutWorkspace ws = fiveCaseWorkspace();
  ws.methodCode = 1;
  PrinterCapture capture;
  printReportBody(ws, ws, capture.out);
  const std::vector<std::string> lines = splitPrinterLines(capture.bytes());
  ASSERT_EQ(lines.size(), 27u);
  const std::vector<std::string> top = {
      "  IER =  0 ",
      "",
      "",
      "---- links with ----       At distance",
      "BIRCH         AMBER          3.15 ",
      "CEDAR         AMBER          2.15 ",
      "DAHLIA        AMBER          .95 ",
      "ELM           BIRCH          1.55 ",
      "",
      "",
      "",
  };
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 11), top);
  EXPECT_EQ(lines[11].substr(0, 10), "AMBER   __");
  EXPECT_EQ(lines[25], "                                   ** DISTANCE **");
  EXPECT_EQ(lines[26], "\f");
  // The form feed is followed by a line end, so the next report starts at the left margin.
  EXPECT_EQ(capture.out.printerColumn(), 0);
}

// The table shows the level 3.15 while the drawing works with 0.315. The last case shows both
// steps: its 1.55 becomes 0.155, and the mark 0.315 + 1 raises it to 1.47. The lowest level, 0.95,
// becomes the start of the scale at 0.095.
TEST(ReportBody, WardLevelsArePrintedWholeAndDrawnInTenths) {
  LaidOutWorkspace ws = fiveCaseWorkspace();
  ws.methodCode = 7;
  PrinterCapture capture;
  printReportBody(ws, ws, capture.out);
  const std::vector<std::string> lines = splitPrinterLines(capture.bytes());
  EXPECT_EQ(lines[4], "BIRCH         AMBER          3.15 ");
  EXPECT_EQ(lines[6], "DAHLIA        AMBER          .95 ");
  // The dendrogram ran on the tenths: its scale starts at 0.095.
  EXPECT_EQ(ws.scaleValue(1), 0.095f);
  EXPECT_EQ(lines[lines.size() - 4],
            "         0.0950         0.1450         0.1950         0.2450         0.2950");
  // This line tells the reader to multiply the scale by ten. It stands directly before the form
  // feed, where the single link report has its caption.
  EXPECT_EQ(lines[lines.size() - 2], std::string(39, ' ') + " * 10");
  // The layout raised each tenth by its mark, the tenth of the top level + 1.
  EXPECT_EQ(ws.mergeLevel(5), 0.155f + (0.315f + 1.0f));
}

// Print zones are 14 characters wide. With short names the distance goes into the zone at column
// 28, counted from 0. A name of 14 characters fills columns 14 to 27 completely, so the distance
// skips that zone and goes to column 42; the blank in front of the 1 is the number's own.
TEST(ReportBody, LongNamesPushTheTableItemsToLaterZones) {
  LaidOutWorkspace ws = linkedWorkspace({{1, 1.0f}, {1, 2.0f}}, {"ABCDEFGHIJKLMN", "B", "C"});
  PrinterCapture capture;
  printReportBody(ws, ws, capture.out);
  const std::vector<std::string> lines = splitPrinterLines(capture.bytes());
  EXPECT_EQ(lines[4], "B             ABCDEFGHIJKLMN               1 ");
}

// ---------------------------------------------------------------- whole reports

TEST(ReportGolden, SingleLinkEuclidean) {
  // The comparison covers every byte, including the CR LF line ends and the closing form feed.
  EXPECT_EQ(analyse(1, 2), readWholeFile(GROVAN_EXAMPLES_DIR "/method1_metric2.prn"));
}

TEST(ReportGolden, Ward) {
  EXPECT_EQ(analyse(7, 2), readWholeFile(GROVAN_EXAMPLES_DIR "/method7.prn"));
}

TEST(ReportGolden, FlexibleStrategyAlpha065Euclidean) {
  EXPECT_EQ(analyse(8, 2, 0.65f),
            readWholeFile(GROVAN_GOLDEN_DIR "/report_method8_alpha065_metric2.prn"));
}

// The step is large enough here that the raised level of the first link
// falls below the threshold of the last column: it must not be taken again.
TEST(ReportGolden, FlexibleStrategyAlpha07CityBlock) {
  // The same method as above with another alpha and metric, which leads the drawing through a
  // different case.
  EXPECT_EQ(analyse(8, 1, 0.7f),
            readWholeFile(GROVAN_GOLDEN_DIR "/report_method8_alpha07_metric1.prn"));
}

TEST(ReportGolden, MedianCityBlockIsIrregular) {
  // The dialogue forces metric 2 for the median method; with metric 1 the
  // built-in data give a step below the one before it.
  EXPECT_EQ(analyse(5, 1),
            printerLines({"", "", "HIERARCHIAL CLUSTER ANALYSIS", " MEDIAN METHOD", " L1 METRIC",
                          "  IER =  1000 ", "", "", "*** DENDROGRAM NOT VALID ***", "", ""}));
}

// Every choice the dialogue accepts gives a complete report: lines of at
// most 80 characters, a table and a dendrogram with a form feed, or the
// notice without one.
TEST(ReportGolden, EveryMethodAndMetricGivesAWholeReport) {
  // Small whole numbers are exact in a float, so counting in steps of 1 hits each code precisely.
  for (float method = 1; method <= 8; ++method) {
    for (float metric = 1; metric <= 3; ++metric) {
      for (float alpha : {0.6f, 0.7f}) {
        // Only method 8 is run with both alphas. The other seven run once for each metric, which
        // makes 7 * 3 + 3 * 2 = 27 reports. Comparing with 0.6f is exact because the loop holds
        // the same literal.
        if (method != 8 && alpha != 0.6f) continue;
        SCOPED_TRACE("method " + std::to_string(method) + ", metric " + std::to_string(metric) +
                     ", alpha " + std::to_string(alpha));
        // Made here and not inside analyse(), since the outcome in IER decides below which ending
        // to expect.
        Workspace ws(CASE_TABLE_CASES, CASE_TABLE_VARIABLES);
        const std::string bytes = analyse(ws, method, metric, alpha);
        for (const std::string& line : splitPrinterLines(bytes))
          EXPECT_LE(line.size(), 80u) << line;
        if (ws.IER == 0) {
          // A valid report ends its page, so the form feed and its line end are the last three
          // bytes.
          EXPECT_EQ(bytes.substr(bytes.size() - 3), "\f\r\n");
          EXPECT_NE(bytes.find("** DISTANCE **"), std::string::npos);
        } else {
          // The notice has 28 characters and the three line ends two bytes each, 34 in all.
          // Matching the very end also proves that no form feed follows.
          EXPECT_EQ(bytes.substr(bytes.size() - 34), "*** DENDROGRAM NOT VALID ***\r\n\r\n\r\n");
        }
      }
    }
  }
}

}  // namespace
}  // namespace grovan
