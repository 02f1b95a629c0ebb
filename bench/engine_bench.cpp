// The clustering engine's cost: one analysis of the built-in data set per
// method, and the agglomeration alone on random data of growing size.
//
// The pair search scans every active pair at every step, so the
// agglomeration grows as N^3: ten times the cases, about a thousand times
// the time.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "cluster/agglomeration.h"
#include "cluster/dissimilarity.h"
#include "cluster/standardise.h"
#include "driver/case_table.h"

namespace grovan {
namespace {

// One analysis after the dialogue: the dissimilarities, then the merges.
void BM_BuiltInAnalysis(benchmark::State& state) {
  Workspace ws(CASE_TABLE_CASES, CASE_TABLE_VARIABLES);
  loadCaseTable(ws);
  standardiseVariables(ws);
  const auto method = static_cast<Real32>(state.range(0));
  for (auto _ : state) {
    ws.methodCode = method;
    ws.metricCode = 2;
    ws.ALPHA = 0.65f;
    computeDissimilarities(ws);
    agglomerate(ws);
    benchmark::DoNotOptimize(ws.mergeLevel(2));
  }
}
BENCHMARK(BM_BuiltInAnalysis)->DenseRange(1, 8)->ArgName("method");

// The agglomeration of N random cases of four variables.  Each iteration
// first restores the dissimilarities it overwrote; the copy is O(N^2)
// against the merges' O(N^3).
void BM_Agglomerate(benchmark::State& state) {
  const auto n = static_cast<int>(state.range(0));
  Workspace ws(n, 4);
  std::mt19937 random(1);
  std::normal_distribution<float> value(0, 1);
  for (long k = 1; k <= 4L * n; ++k) ws.dataMatrix(k) = value(random);
  ws.methodCode = static_cast<Real32>(state.range(1));
  ws.metricCode = 2;
  computeDissimilarities(ws);
  std::vector<Real32> cells(static_cast<std::size_t>(ws.PAIR_COUNT));
  for (long k = 1; k <= ws.PAIR_COUNT; ++k)
    cells[static_cast<std::size_t>(k - 1)] = ws.dissimilarity(k);
  for (auto _ : state) {
    for (long k = 1; k <= ws.PAIR_COUNT; ++k)
      ws.dissimilarity(k) = cells[static_cast<std::size_t>(k - 1)];
    agglomerate(ws);
    benchmark::DoNotOptimize(ws.mergeLevel(2));
  }
  state.SetComplexityN(n);
}
BENCHMARK(BM_Agglomerate)
    ->ArgsProduct({{10, 100, 500, 1000}, {1, 7}})
    ->ArgNames({"cases", "method"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace grovan
