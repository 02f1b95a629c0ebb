#include "driver/dialogue.h"

#include <array>
#include <string_view>

#include "cluster/agglomeration.h"
#include "cluster/dissimilarity.h"
#include "core/fault.h"
#include "io/ask_input.h"
#include "report/report.h"

namespace grovan {

namespace {

constexpr std::array<std::string_view, 8> METHOD_MENU = {
    "  (1) SINGLE LINK",           "  (2) COMPLETE LINK",     "  (3) AVERAGE LINK",
    "  (4) WEIGHTED AVERAGE LINK", "  (5) MEDIAN METHOD",     "  (6) CENTROID METHOD",
    "  (7) WARD'S METHOD",         "  (8) FLEXIBLE STRATEGY",
};

constexpr std::array<std::string_view, 3> METRIC_MENU = {
    "  (1) L1 METRIC (CITY-BLOCK METRIC)",
    "  (2) L2 METRIC (EUCLIDEAN DISTANCE)",
    "  (3) L-inf METRIC ",
};

// The bounds of ALPHA: the Real32 values nearest to 0.6 and 0.7.
constexpr Real32 ALPHA_LOW = 0.6f;
constexpr Real32 ALPHA_HIGH = 0.7f;

void showLine(PrintStatements& output, std::string_view text) { output.printText(text, LINE_END); }

// The cleared screen and the method menu, until the answer is in 1..8.
void askMethod(Workspace& ws, Console& console, PrintStatements& output) {
  do {
    output.clearScreen();
    showLine(output, "");
    showLine(output, "ENTER CLUSTERING METHOD");
    for (std::string_view line : METHOD_MENU) showLine(output, line);
    ws.methodCode = askNumber(console, output);
  } while (ws.methodCode < 1 || ws.methodCode > 8);
}

// Each rejected value stays on the screen; the question comes back below it.
void askAlpha(Workspace& ws, Console& console, PrintStatements& output) {
  do {
    showLine(output, "");
    showLine(output, " FOR FLEXIBLE STRATEGY, ENTER ALPHA");
    ws.ALPHA = askNumber(console, output);
  } while (ws.ALPHA < ALPHA_LOW || ws.ALPHA > ALPHA_HIGH);
}

// The whole distance menu comes back below itself until the answer is in 1..3.
void askMetric(Workspace& ws, Console& console, PrintStatements& output) {
  do {
    showLine(output, "");
    showLine(output, "");
    showLine(output, "ENTER DISTANCE FUNCTION");
    for (std::string_view line : METRIC_MENU) showLine(output, line);
    ws.metricCode = askNumber(console, output);
  } while (ws.metricCode < 1 || ws.metricCode > 3);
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

void runAnalysis(Workspace& ws, PrintStatements& output) {
  computeDissimilarities(ws);
  printReportHeader(ws, output);
  agglomerate(ws);
  printReportBody(ws, output);
}

void runAnalyses(Workspace& ws, Console& console, PrintStatements& output) {
  for (;;) {
    askMethod(ws, console, output);
    if (ws.methodCode >= 8) askAlpha(ws, console, output);
    // The median, centroid and Ward's methods work on Euclidean distances.
    if (ws.methodCode >= 5 && ws.methodCode != 8)
      ws.metricCode = 2;
    else
      askMetric(ws, console, output);
    showLine(output, "");
    runAnalysis(ws, output);
    askAnotherCase(ws, console, output);
  }
}

}  // namespace grovan
