// The cost of one whole analysis as the program runs it after the
// dialogue: the dissimilarities, the report header, the agglomeration and
// the report body down to the form-feed line, into a printer held in
// memory.  One benchmark per choice the menus allow (24 in all), and all 24
// one after another, the computing part of a session that runs them all.
//
// The global operator new is replaced (allocation_counter.h), so every
// benchmark also reports the allocations an analysis makes once the
// workspace is set up: allocs_per_analysis in the steady state and
// first_analysis_allocs for the first one on a fresh workspace.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/standardise.h"
#include "core/workspace.h"
#include "devices/console.h"
#include "devices/printer.h"
#include "driver/case_table.h"
#include "driver/dialogue.h"
#include "io/print_statement.h"
#include "memory_devices.h"
#include "support/allocation_counter.h"
#include "support/menu_choices.h"

namespace grovan {
namespace {

using testing::MENU_CHOICES;
using testing::MenuChoice;

// ALPHA in hundredths, 0 where none: a benchmark's name gives the method,
// the metric and this.
long alphaPercent(const MenuChoice& c) { return std::lround(c.alphaValue * 100.0); }

// The program's state after start-up: the data loaded and standardised
// once, the devices and the print statements.
struct Session {
  Session()
      : ws(CASE_TABLE_CASES, CASE_TABLE_VARIABLES),
        dendrogram(ws.CASE_COUNT),
        output(console, printer) {
    loadCaseTable(ws);
    standardiseVariables(ws);
  }

  // The answers as the dialogue leaves them; ALPHA keeps its last value
  // when it is not asked, as in the program.
  void choose(const MenuChoice& choice) {
    ws.methodCode = static_cast<Real32>(choice.method);
    ws.metricCode = static_cast<Real32>(choice.metricCode());
    if (!choice.alpha.empty()) ws.ALPHA = choice.alphaValue;
  }

  Workspace ws;
  DendrogramState dendrogram;
  NullConsole console;
  MemoryPrinter printer;
  PrintStatements output;
};

void setAllocationCounters(benchmark::State& state, long allocations, long firstAllocations,
                           std::size_t bytesPerIteration) {
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["allocs_per_analysis"] = static_cast<double>(allocations) / iterations;
  state.counters["first_analysis_allocs"] = static_cast<double>(firstAllocations);
  state.counters["printer_bytes"] = static_cast<double>(bytesPerIteration);
  state.SetBytesProcessed(static_cast<std::int64_t>(bytesPerIteration) * state.iterations());
}

// One analysis of one choice.  The first, untimed, analysis gives the
// bytes every later one must repeat: an analysis that leaves state behind
// for the next would show up here.
void BM_Analysis(benchmark::State& state) {
  Session s;
  for (const MenuChoice& c : MENU_CHOICES) {
    if (c.method == state.range(0) && c.metricCode() == state.range(1) &&
        alphaPercent(c) == state.range(2))
      s.choose(c);
  }

  const long beforeFirst = testing::allocations();
  runAnalysis(s.ws, s.dendrogram, s.output);
  const long firstAllocations = testing::allocations() - beforeFirst;
  const std::string reference(s.printer.bytes());

  const long before = testing::allocations();
  for (auto _ : state) {
    s.printer.clear();
    runAnalysis(s.ws, s.dendrogram, s.output);
    benchmark::DoNotOptimize(s.printer.bytes().data());
  }
  const long allocations = testing::allocations() - before;

  if (s.printer.bytes() != reference)
    state.SkipWithError("the report changed from one analysis to the next");
  state.counters["IER"] = static_cast<double>(s.ws.IER);
  setAllocationCounters(state, allocations, firstAllocations, reference.size());
}

// One benchmark a choice.
void analysisArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"method", "metric", "alpha_pct"});
  for (const MenuChoice& c : MENU_CHOICES) b->Args({c.method, c.metricCode(), alphaPercent(c)});
}
BENCHMARK(BM_Analysis)->Apply(analysisArguments);

// The 24 analyses of a session one after another on one workspace, as the
// program runs them; the printer receives all 24 reports.
void BM_AllAnalyses(benchmark::State& state) {
  const auto& choices = MENU_CHOICES;
  Session s;
  const auto runAll = [&] {
    s.printer.clear();
    for (const MenuChoice& choice : choices) {
      s.choose(choice);
      runAnalysis(s.ws, s.dendrogram, s.output);
    }
  };

  const long beforeFirst = testing::allocations();
  runAll();
  const long firstAllocations = testing::allocations() - beforeFirst;
  const std::string reference(s.printer.bytes());

  const long before = testing::allocations();
  for (auto _ : state) {
    runAll();
    benchmark::DoNotOptimize(s.printer.bytes().data());
  }
  const long allocations = testing::allocations() - before;

  if (s.printer.bytes() != reference)
    state.SkipWithError("the reports changed from one session to the next");
  state.counters["analyses"] = static_cast<double>(choices.size());
  setAllocationCounters(state, allocations, firstAllocations, reference.size());
  // Per analysis, not per run of all 24.
  state.counters["allocs_per_analysis"] =
      static_cast<double>(allocations) /
      static_cast<double>(state.iterations() * static_cast<long>(choices.size()));
}
BENCHMARK(BM_AllAnalyses)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace grovan
