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
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "allocation_counter.h"
#include "cluster/standardise.h"
#include "core/workspace.h"
#include "devices/console.h"
#include "devices/printer.h"
#include "driver/case_table.h"
#include "driver/dialogue.h"
#include "io/print_statement.h"
#include "memory_devices.h"

namespace grovan {
namespace {

// The answers of one analysis; alphaPercent is 0 where ALPHA is not asked.
struct Choice {
  int method;
  int metric;
  int alphaPercent;
};

// Every choice the menus allow, in the order a session runs them.
std::vector<Choice> allChoices() {
  std::vector<Choice> choices;
  for (int method = 1; method <= 4; ++method)
    for (int metric = 1; metric <= 3; ++metric) choices.push_back({method, metric, 0});
  for (int method = 5; method <= 7; ++method) choices.push_back({method, 2, 0});
  for (int alpha : {60, 65, 70})
    for (int metric = 1; metric <= 3; ++metric) choices.push_back({8, metric, alpha});
  return choices;
}

// The program's state after start-up: the data loaded and standardised
// once, the devices and the print statements.
struct Session {
  Session() : ws(CASE_TABLE_CASES, CASE_TABLE_VARIABLES), output(console, printer) {
    loadCaseTable(ws);
    standardiseVariables(ws);
  }

  // The answers as the dialogue leaves them; ALPHA keeps its last value
  // when it is not asked, as in the program.
  void choose(const Choice& choice) {
    ws.methodCode = static_cast<Real32>(choice.method);
    ws.metricCode = static_cast<Real32>(choice.metric);
    if (choice.alphaPercent != 0) ws.ALPHA = static_cast<Real32>(choice.alphaPercent) / 100.0f;
  }

  Workspace ws;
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
  const Choice choice{static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                      static_cast<int>(state.range(2))};
  Session s;
  s.choose(choice);

  const long beforeFirst = bench::allocations();
  runAnalysis(s.ws, s.output);
  const long firstAllocations = bench::allocations() - beforeFirst;
  const std::string reference(s.printer.bytes());

  const long before = bench::allocations();
  for (auto _ : state) {
    s.printer.clear();
    runAnalysis(s.ws, s.output);
    benchmark::DoNotOptimize(s.printer.bytes().data());
  }
  const long allocations = bench::allocations() - before;

  if (s.printer.bytes() != reference)
    state.SkipWithError("the report changed from one analysis to the next");
  state.counters["IER"] = static_cast<double>(s.ws.IER);
  setAllocationCounters(state, allocations, firstAllocations, reference.size());
}

void analysisArguments(benchmark::internal::Benchmark* b) {
  b->ArgNames({"method", "metric", "alpha_pct"});
  for (const Choice& c : allChoices()) b->Args({c.method, c.metric, c.alphaPercent});
}
BENCHMARK(BM_Analysis)->Apply(analysisArguments);

// The 24 analyses of a session one after another on one workspace, as the
// program runs them; the printer receives all 24 reports.
void BM_AllAnalyses(benchmark::State& state) {
  const std::vector<Choice> choices = allChoices();
  Session s;
  const auto runAll = [&] {
    s.printer.clear();
    for (const Choice& choice : choices) {
      s.choose(choice);
      runAnalysis(s.ws, s.output);
    }
  };

  const long beforeFirst = bench::allocations();
  runAll();
  const long firstAllocations = bench::allocations() - beforeFirst;
  const std::string reference(s.printer.bytes());

  const long before = bench::allocations();
  for (auto _ : state) {
    runAll();
    benchmark::DoNotOptimize(s.printer.bytes().data());
  }
  const long allocations = bench::allocations() - before;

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
