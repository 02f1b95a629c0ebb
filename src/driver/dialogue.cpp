#include "driver/dialogue.h"

#include <string_view>

#include "cluster/agglomeration.h"
#include "cluster/dissimilarity.h"
#include "core/fault.h"
#include "core/method_table.h"
#include "io/ask_input.h"
#include "report/report.h"

namespace grovan {

namespace {

// The bounds of ALPHA: the Real32 values nearest to 0.6 and 0.7.
constexpr Real32 ALPHA_LOW = 0.6f;
constexpr Real32 ALPHA_HIGH = 0.7f;

void showLine(PrintStatements& output, std::string_view text) { output.printText(text, LINE_END); }

// The cleared screen and the method menu, until the answer is a code from
// the first method's to the last's.
void askMethod(Workspace& ws, Console& console, PrintStatements& output) {
  do {
    output.clearScreen();
    showLine(output, "");
    showLine(output, "ENTER CLUSTERING METHOD");
    for (const MethodEntry& method : METHODS) showLine(output, method.menuLine);
    ws.methodCode = askNumber(console, output);
  } while (ws.methodCode < FIRST_METHOD || ws.methodCode > LAST_METHOD);
}

// Each rejected value stays on the screen; the question comes back below it.
void askAlpha(Workspace& ws, Console& console, PrintStatements& output) {
  do {
    showLine(output, "");
    showLine(output, " FOR FLEXIBLE STRATEGY, ENTER ALPHA");
    ws.ALPHA = askNumber(console, output);
  } while (ws.ALPHA < ALPHA_LOW || ws.ALPHA > ALPHA_HIGH);
}

// The whole distance menu comes back below itself until the answer is a
// code from the first metric's to the last's.
void askMetric(Workspace& ws, Console& console, PrintStatements& output) {
  do {
    showLine(output, "");
    showLine(output, "");
    showLine(output, "ENTER DISTANCE FUNCTION");
    for (const MetricEntry& metric : METRICS) showLine(output, metric.menuLine);
    ws.metricCode = askNumber(console, output);
  } while (ws.metricCode < FIRST_METRIC || ws.metricCode > LAST_METRIC);
}

// Returns on "Y" or "y" and raises the stop on "N" or "n"; any other
// answer gets an empty line and the question again.  The answers are
// compared exactly: "yes", "no" and the empty answer are other answers.
void askAnotherCase(Workspace& ws, Console& console, PrintStatements& output) {
  for (;;) {
    output.printText("ANOTHER CASE (Y/N)", NO_GAP);
    ws.closingAnswer = askText(console, output);
    if (ws.closingAnswer == "Y" || ws.closingAnswer == "y") return;
    if (ws.closingAnswer == "N" || ws.closingAnswer == "n") raiseFault(FaultCode::Stop);
    showLine(output, "");
  }
}

}  // namespace

void runAnalysis(Workspace& ws, DendrogramState& dendrogram, PrintStatements& output,
                 ResultFiles* results, WorkProgress* progress) {
  LongWork work(progress);
  const bool triangle = agglomerationNeedsTheTriangle(ws);
  if (triangle) computeDissimilarities(ws, work.watch());
  work.pause();  // the progress line goes before the header is printed
  printReportHeader(ws, output);
  output.flushPrinter();  // the header is printed before the long work
  triangle ? agglomerate(ws, work.watch()) : agglomerateFromData(ws, work.watch());
  work.end();
  if (!results || !results->wanted()) {
    printReportBody(ws, dendrogram, output);
    return;
  }
  // Taken before the report body, which rewrites the levels.
  AnalysisResult result = agglomerationResult(ws);
  printReportBody(ws, dendrogram, output);
  addPrintedRows(ws, result);
  output.flushPrinter();  // a refused report ends the run before its result is written
  results->write(result);
}

void runAnalyses(Workspace& ws, Console& console, PrintStatements& output, ResultFiles* results,
                 WorkProgress* progress) {
  DendrogramState dendrogram(ws.CASE_COUNT);
  for (;;) {
    askMethod(ws, console, output);
    if (asksAlpha(ws.methodCode)) askAlpha(ws, console, output);
    if (metricIsForced(ws.methodCode))
      ws.metricCode = FORCED_METRIC;
    else
      askMetric(ws, console, output);
    showLine(output, "");
    runAnalysis(ws, dendrogram, output, results, progress);
    askAnotherCase(ws, console, output);
  }
}

}  // namespace grovan
