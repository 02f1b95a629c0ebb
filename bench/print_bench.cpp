// The cost of the text output: one number's text, and one analysis's
// report (about 2,000 printer bytes) through the print statements into a
// printer held in memory.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "devices/console.h"
#include "devices/printer.h"
#include "io/print_statement.h"
#include "memory_devices.h"
#include "text/number_format.h"

namespace grovan {
namespace {

// Times number conversion on its own, then a whole report that prints some of the same numbers.
// One benchmark cycles through this table a value at a time; the other sends a fixed report
// through one set of print statements into a memory printer, emptied after each pass. The report
// takes its link distances from the first nine entries and its scale from the first five, so
// editing those alters its byte count too.
const Real32 LEVELS[] = {0.01127341f, 1.557312f, 0.4961264f, 40.39269f,   11.66552f, 10.19793f,
                         5.033712f,   2.28705f,  0.3583765f, 12345678.0f, -2.5f,     1e-30f,
                         0.65f,       3.4e38f,   7.0f,       1e-44f};

void BM_FormatNumber(benchmark::State& state) {
  std::size_t i = 0;
  for (auto _ : state) {
    // The index wraps after 16 values, so the time is an average over short, long, negative and
    // extreme numbers.
    NumberText text = formatNumber(LEVELS[i++ % std::size(LEVELS)]);
    benchmark::DoNotOptimize(text.characters);
  }
}
BENCHMARK(BM_FormatNumber);

const char* const NAMES[] = {"ROMANS", "1stCORR", "2ndCOR", "GALAT",  "PHILIP",
                             "COLOS",  "1stTHES", "1stTIM", "2ndTIM", "HEBRW"};

void printLine(PrintStatements& out, std::string_view text) {
  out.beginPrinterStatement();
  out.printText(text, LINE_END);
}

// The shape of one report: header, link table, ten dendrogram rows of 24
// glyph columns, axis, ticks, scale, caption, form feed.
void printReport(PrintStatements& out) {
  printLine(out, "");
  printLine(out, "HIERARCHIAL CLUSTER ANALYSIS");
  printLine(out, " WARD'S METHOD");
  out.beginPrinterStatement();
  out.printText("  IER =", NO_GAP);
  out.printNumber(0.0f, LINE_END);
  printLine(out, "---- links with ----       At distance");
  for (int i = 1; i < 10; ++i) {
    out.beginPrinterStatement();
    out.printText(NAMES[i], NEXT_ZONE);
    out.printText(NAMES[i - 1], NEXT_ZONE);
    out.printNumber(LEVELS[i - 1], LINE_END);
  }
  for (const char* name : NAMES) {
    out.beginPrinterStatement();
    out.beginTemplate("\\      \\");
    out.printText(name, NO_GAP);
    out.endStatement();
    // Each glyph is a statement of its own that leaves the line open: 24 glyphs of three
    // characters after the eight-character name field make 80. Columns 0, 5, 10, 15 and 20 get the
    // bar.
    for (int j = 0; j < 24; ++j) {
      out.beginPrinterStatement();
      out.printText(j % 5 == 0 ? "__|" : "   ", NO_GAP);
      out.endStatement();
    }
    // The empty text ends the row the glyphs left open.
    printLine(out, "");
  }
  out.beginPrinterStatement();
  out.printTab(9);
  out.printText("--|--|--|--|--|--|--|--|--|--|--|--|", NO_GAP);
  out.printText("--|--|--|--|--|--|--|--|--|--|--|--|", LINE_END);
  for (int k = 0; k < 5; ++k) {
    out.beginPrinterStatement();
    out.beginTemplate("    ######.####");
    out.printNumber(LEVELS[k], NO_GAP);
    out.endStatement();
  }
  out.beginPrinterStatement();
  out.printTab(36);
  out.printText("** DISTANCE **", LINE_END);
  out.beginPrinterStatement();
  out.printText(charText(12), LINE_END);
}

void BM_PrintReport(benchmark::State& state) {
  NullConsole console;
  MemoryPrinter printer;
  PrintStatements out(console, printer);
  std::size_t bytes = 0;
  for (auto _ : state) {
    printReport(out);
    // The size must be read before the clear; without clearing, the 65,536-byte buffer would fill
    // and refuse later reports.
    bytes += printer.size();
    printer.clear();
  }
  state.counters["bytes_per_report"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_PrintReport);

}  // namespace
}  // namespace grovan
