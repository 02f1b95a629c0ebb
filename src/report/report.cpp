#include "report/report.h"

#include <array>
#include <string_view>

#include "report/dendrogram_print.h"

namespace grovan {

namespace {

// Ward's levels are drawn in tenths.
constexpr Extended WARD_DIVISOR = 10;
constexpr int FORM_FEED = 12;

// The lines of the method codes 1..7; code 8 prints its ALPHA after the text.
constexpr std::array<std::string_view, 7> METHOD_LINES = {
    " SINGLE LINK",   " COMPLETE LINK",   " AVERAGE LINK",  " WEIGHTED AVERAGE LINK",
    " MEDIAN METHOD", " CENTROID METHOD", " WARD'S METHOD",
};
// "HIERARCHIAL" in the title and "STRAEGY" here are spelt as the program
// has always printed them; reports are compared to the byte, so they stay.
constexpr std::string_view FLEXIBLE_LINE = " FLEXIBLE STRAEGY, ALPHA= ";
constexpr std::array<std::string_view, 3> METRIC_LINES = {" L1 METRIC", " L2 METRIC",
                                                          " L-inf METRIC"};

void printLine(PrintStatements& out, std::string_view text) {
  out.beginPrinterStatement();
  out.printText(text, LINE_END);
}

void printEmptyLines(PrintStatements& out, int count) {
  for (int k = 0; k < count; ++k) printLine(out, "");
}

// A text followed directly by a number item on one line.
void printLabelledNumber(PrintStatements& out, std::string_view text, Real32 value) {
  out.beginPrinterStatement();
  out.printText(text, NO_GAP);
  out.printNumber(value, LINE_END);
}

void printMethodLine(Workspace& ws, PrintStatements& out) {
  for (std::size_t k = 0; k < METHOD_LINES.size(); ++k) {
    if (ws.methodCode == static_cast<Real32>(k + 1)) printLine(out, METHOD_LINES[k]);
  }
  if (ws.methodCode == FLEXIBLE_METHOD) printLabelledNumber(out, FLEXIBLE_LINE, ws.ALPHA);
}

void printMetricLine(Workspace& ws, PrintStatements& out) {
  for (std::size_t k = 0; k < METRIC_LINES.size(); ++k) {
    if (ws.metricCode == static_cast<Real32>(k + 1)) printLine(out, METRIC_LINES[k]);
  }
}

// One line for each absorbed case: the case, the case that absorbed it and
// the level.  Ward's levels are divided after their line is printed.
void printLinkTable(Workspace& ws, PrintStatements& out) {
  printLine(out, "---- links with ----       At distance");
  for (long i = 2; i <= ws.CASE_COUNT; ++i) {
    out.beginPrinterStatement();
    out.printText(ws.caseName(i), NEXT_ZONE);
    out.printText(ws.caseName(wholeNumber(ws.mergePartner(i))), NEXT_ZONE);
    out.printNumber(ws.mergeLevel(i), LINE_END);
    if (ws.methodCode == WARD_METHOD)
      ws.mergeLevel(i) = store(divide(ws.mergeLevel(i), WARD_DIVISOR));
  }
}

}  // namespace

void printReportHeader(Workspace& ws, PrintStatements& out) {
  printEmptyLines(out, 2);
  printLine(out, "HIERARCHIAL CLUSTER ANALYSIS");  // spelt so on purpose: see FLEXIBLE_LINE
  printMethodLine(ws, out);
  printMetricLine(ws, out);
}

void printReportBody(Workspace& ws, PrintStatements& out) {
  printLabelledNumber(out, "  IER = ", ws.IER);
  printEmptyLines(out, 2);
  if (ws.IER != 0) {
    printLine(out, "*** DENDROGRAM NOT VALID ***");
    printEmptyLines(out, 2);
    return;
  }
  printLinkTable(ws, out);
  printEmptyLines(out, 3);
  drawDendrogram(ws, out);
  printLine(out, charText(FORM_FEED));
}

}  // namespace grovan
