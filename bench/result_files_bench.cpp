// What the result files add to a run: one whole analysis of N cases
// as the program makes it after the dialogue (the dissimilarities, the
// header, the agglomeration and the report body, into a printer that keeps
// nothing), without result files and with --json, --newick and --svg
// written to files in a scratch folder; and the writing of the three alone,
// from an analysis made once.  The target: at 32,767 cases the three files
// add under 10 % to the analysis.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "cluster/agglomeration.h"
#include "cluster/dissimilarity.h"
#include "cluster/standardise.h"
#include "devices/printer.h"
#include "driver/dialogue.h"
#include "io/print_statement.h"
#include "memory_devices.h"
#include "report/report.h"
#include "report/result_files.h"

namespace grovan {
namespace {

// A fresh folder for the result files, taken away with them at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base && *base ? base : "/tmp") + "/grovan-results-XXXXXX";
    if (!mkdtemp(path.data())) throw std::runtime_error("mkdtemp failed");
    path_ = path;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ResultPaths paths() const {
    return {path_ + "/r.jsonl", path_ + "/r.nwk", path_ + "/tree.svg", {}};
  }
  std::uintmax_t bytes() const {
    std::uintmax_t total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) total += entry.file_size();
    return total;
  }

 private:
  std::string path_;
};

// N cases on one variable at the points of a Cantor set, case i at the sum
// of 3^b over the bits b of i - 1: the merges of one level never share a
// case, so IER is 0 (random cases of this many tie at some step) and the
// picture is drawn whole.
std::unique_ptr<Workspace> cantorCases(long n, Real32 method) {
  auto ws = std::make_unique<Workspace>(static_cast<int>(n), 1);
  for (long i = 1; i <= n; ++i) {
    long x = 0;  // below 3^15, a whole number a Real32 holds exactly
    for (long b = 0, power = 1; (i - 1) >> b; ++b, power *= 3) x += ((i - 1) >> b & 1) * power;
    ws->dataMatrix(i) = static_cast<Real32>(x);
    ws->caseName(i) = "Station " + std::to_string(i);
  }
  standardiseVariables(*ws);
  ws->methodCode = method;
  ws->metricCode = 2;
  return ws;
}

std::vector<std::string> namesOf(Workspace& ws) {
  std::vector<std::string> names;
  for (long i = 1; i <= ws.CASE_COUNT; ++i) names.push_back(ws.caseName(i));
  return names;
}

// Arguments: the cases, the method, and 1 to write the result files.
void BM_Analysis(benchmark::State& state) {
  const auto ws = cantorCases(state.range(0), static_cast<Real32>(state.range(1)));
  const bool withFiles = state.range(2) != 0;
  NullConsole console;
  DiscardingPrinter printer;
  PrintStatements output(console, printer);
  DendrogramState dendrogram(ws->CASE_COUNT);
  std::uintmax_t written = 0;
  for (auto _ : state) {
    state.PauseTiming();
    ScratchFolder folder;
    auto files = withFiles ? std::make_unique<ResultFiles>(folder.paths()) : nullptr;
    if (files) files->setCaseNames(namesOf(*ws));
    state.ResumeTiming();
    runAnalysis(*ws, dendrogram, output, files.get());
    state.PauseTiming();
    if (files && !files->failures().empty()) state.SkipWithError(files->failures()[0].c_str());
    written = folder.bytes();
    files.reset();
    state.ResumeTiming();
  }
  state.counters["file_bytes"] = static_cast<double>(written);
  state.counters["IER"] = static_cast<double>(ws->IER);
}
BENCHMARK(BM_Analysis)
    ->ArgNames({"cases", "method", "files"})
    ->Args({2000, 1, 0})
    ->Args({2000, 1, 1})
    ->Args({32767, 1, 0})
    ->Args({32767, 1, 1})
    ->Args({32767, 7, 0})
    ->Args({32767, 7, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly()
    ->ComputeStatistics("min", [](const std::vector<double>& v) {
      return *std::min_element(v.begin(), v.end());
    });

// The three files of one analysis made once: the linkage, the JSON line,
// the Newick tree and the picture, each written to its file.
void BM_WriteResults(benchmark::State& state) {
  const auto ws = cantorCases(state.range(0), static_cast<Real32>(state.range(1)));
  computeDissimilarities(*ws);
  agglomerate(*ws);
  AnalysisResult result = agglomerationResult(*ws);
  NullConsole console;
  DiscardingPrinter printer;
  PrintStatements output(console, printer);
  DendrogramState dendrogram(ws->CASE_COUNT);
  printReportBody(*ws, dendrogram, output);
  addPrintedRows(*ws, result);
  const std::vector<std::string> names = namesOf(*ws);
  for (auto _ : state) {
    state.PauseTiming();
    ScratchFolder folder;
    ResultFiles files(folder.paths());
    files.setCaseNames(names);
    state.ResumeTiming();
    files.write(result);
  }
}
BENCHMARK(BM_WriteResults)
    ->ArgNames({"cases", "method"})
    ->Args({2000, 1})
    ->Args({32767, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace grovan
