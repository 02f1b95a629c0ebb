#include "report/report.h"

#include <array>
#include <string_view>

#include "core/method_table.h"
#include "report/dendrogram_print.h"

namespace grovan {

namespace {

// Ward's levels are drawn in tenths.
constexpr Extended WARD_DIVISOR = 10;
constexpr int FORM_FEED = 12;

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

// A code that names no method or metric prints no line.
void printMethodLine(Workspace& ws, PrintStatements& out) {
  const MethodEntry* method = methodEntry(ws.methodCode);
  if (method == nullptr) return;
  if (method->asksAlpha)
    printLabelledNumber(out, method->reportLine, ws.ALPHA);
  else
    printLine(out, method->reportLine);
}

void printMetricLine(Workspace& ws, PrintStatements& out) {
  if (const MetricEntry* metric = metricEntry(ws.metricCode)) printLine(out, metric->reportLine);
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
  printLine(out, "HIERARCHIAL CLUSTER ANALYSIS");  // spelt so on purpose: see METHODS
  printMethodLine(ws, out);
  printMetricLine(ws, out);
}

void printReportBody(Workspace& ws, DendrogramState& dendrogram, PrintStatements& out) {
  printLabelledNumber(out, "  IER = ", ws.IER);
  printEmptyLines(out, 2);
  if (ws.IER != 0) {
    printLine(out, "*** DENDROGRAM NOT VALID ***");
    printEmptyLines(out, 2);
    return;
  }
  printLinkTable(ws, out);
  printEmptyLines(out, 3);
  drawDendrogram(ws, dendrogram, out);
  printLine(out, charText(FORM_FEED));
}

}  // namespace grovan
