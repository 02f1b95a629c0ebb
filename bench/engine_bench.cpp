// The clustering engine's cost: one analysis of the built-in data set per
// method, and on random data of growing size the dissimilarities and the
// agglomeration, each alone.
//
// Both grow as N^2: twice the cases, four times the time.  The 32,767
// cases (the most a data file may hold) need a 2 GiB triangle and are left
// out of a run without --benchmark_filter; ask for them by name
// (--benchmark_filter=LARGE).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "cluster/agglomeration.h"
#include "cluster/dissimilarity.h"
#include "cluster/standardise.h"
#include "cluster/worker_team.h"
#include "driver/case_table.h"
#include "large_left_out.h"
#include "random_workspace.h"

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

// What a member costs a job: empty jobs of one chunk a member, back to
// back, as the steps of an agglomeration come (the members spin between
// them); and with a pause before each, so that the members are asleep.
void BM_TeamHandoff(benchmark::State& state) {
  const auto members = static_cast<int>(state.range(0));
  const bool asleep = state.range(1) != 0;
  WorkerTeam team(members);
  std::atomic<long> sum{0};
  auto job = [&](int chunk) { sum.fetch_add(chunk, std::memory_order_relaxed); };
  for (auto _ : state) {
    if (asleep) {
      state.PauseTiming();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      state.ResumeTiming();
    }
    team.run(members, members, job);
  }
  benchmark::DoNotOptimize(sum.load());
}
BENCHMARK(BM_TeamHandoff)
    ->ArgsProduct({{1, 2, 4, 8, 15}, {0}})
    ->ArgNames({"members", "asleep"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TeamHandoff)
    ->ArgsProduct({{2, 4, 8, 15}, {1}})
    ->ArgNames({"members", "asleep"})
    ->Iterations(200)
    ->Unit(benchmark::kMicrosecond);

// The second argument is the team size; 0 lets the pairs and the
// processors decide, as the program does.
void BM_Dissimilarities(benchmark::State& state) {
  const auto ws = randomCases(state.range(0), 1);
  const auto teamSize = static_cast<int>(state.range(1));
  WorkerTeam team(teamSize);
  for (auto _ : state) {
    if (teamSize == 0) {
      computeDissimilarities(*ws);
    } else {
      computeDissimilaritiesOn(*ws, team, teamSize);
    }
    benchmark::DoNotOptimize(ws->dissimilarity(1));
  }
  state.counters["pairs"] = static_cast<double>(ws->PAIR_COUNT);
}

// One thread, each way of the steps within the safe bounds (way 0 the
// fastest the processor has, 1 its wide lanes, 2 its narrow ones, 3 one
// pair at a time, 4 the Extended formula alone), for each metric.
void BM_DissimilarityWays(benchmark::State& state) {
  const auto ws = randomCases(state.range(0), 1);
  ws->metricCode = static_cast<Real32>(state.range(2));
  const auto way = static_cast<DissimilarityWay>(state.range(1));
  WorkerTeam team(1);
  for (auto _ : state) {
    computeDissimilaritiesOn(*ws, team, 1, nullptr, way);
    benchmark::DoNotOptimize(ws->dissimilarity(1));
  }
}
BENCHMARK(BM_DissimilarityWays)
    ->ArgsProduct({{2000}, {0, 1, 2, 3, 4}, {1, 2, 3}})
    ->ArgNames({"cases", "way", "metric"})
    ->Unit(benchmark::kMillisecond);

// Each iteration first restores the dissimilarities the last one
// overwrote, with the timer stopped.  At 32,767 cases the copy would need
// a second 2 GiB; they are computed again instead.
void BM_Agglomerate(benchmark::State& state) {
  const long n = state.range(0);
  const auto ws = randomCases(n, static_cast<Real32>(state.range(1)));
  computeDissimilarities(*ws);
  const bool copy = n < 32767;
  const auto bytes = static_cast<std::size_t>(ws->PAIR_COUNT) * sizeof(Real32);
  std::unique_ptr<Real32[]> cells(copy ? new Real32[static_cast<std::size_t>(ws->PAIR_COUNT)]
                                       : nullptr);
  if (copy) std::memcpy(cells.get(), &ws->dissimilarity(1), bytes);
  for (auto _ : state) {
    state.PauseTiming();
    if (copy) {
      std::memcpy(&ws->dissimilarity(1), cells.get(), bytes);
    } else {
      computeDissimilarities(*ws);
    }
    state.ResumeTiming();
    agglomerate(*ws);
    benchmark::DoNotOptimize(ws->mergeLevel(2));
  }
  state.counters["IER"] = static_cast<double>(ws->IER);
}

// Single link each way, side by side: 2 the column minima, 3 the spanning
// tree, 4 the tree with its cells from the data (whose time includes
// working them out: the others' are in the triangle already); the team as
// the program chooses it (0) or of that many threads.
void BM_SingleLinkWays(benchmark::State& state) {
  const long n = state.range(0);
  const auto ws = randomCases(n, 1);
  computeDissimilarities(*ws);
  const auto way = state.range(1) == 2   ? PairSearch::ColumnMinima
                   : state.range(1) == 3 ? PairSearch::SpanningTree
                                         : PairSearch::TreeFromData;
  const auto team = static_cast<int>(state.range(2));
  std::vector<Real32> cells(&ws->dissimilarity(1), &ws->dissimilarity(1) + ws->PAIR_COUNT);
  PairSearch used = way;
  for (auto _ : state) {
    state.PauseTiming();
    std::copy(cells.begin(), cells.end(), &ws->dissimilarity(1));
    state.ResumeTiming();
    used = agglomerateBy(*ws, way, team);
    benchmark::DoNotOptimize(ws->mergeLevel(2));
  }
  state.counters["fell_back"] = used != way;
}
BENCHMARK(BM_SingleLinkWays)
    ->ArgsProduct({{1000, 2000, 10000}, {2, 3, 4}, {0}})
    ->ArgNames({"cases", "way", "team"})
    ->Unit(benchmark::kMillisecond);

// How long the agglomeration goes without a word to its watcher, which a
// break waits for at most: the longest stretch, from the start to the first
// check-in, between two and from the last to the end, in milliseconds.
class GapWatch : public WorkWatch {
 public:
  void start() { last_ = std::chrono::steady_clock::now(); }
  void checkIn(WorkPhase, long, long) override { lap(); }
  double lap() {
    const auto now = std::chrono::steady_clock::now();
    longest_ = std::max(longest_, std::chrono::duration<double, std::milli>(now - last_).count());
    last_ = now;
    return longest_;
  }

 private:
  std::chrono::steady_clock::time_point last_;
  double longest_ = 0;
};

void BM_AgglomerateWatched(benchmark::State& state) {
  const long n = state.range(0);
  const auto ws = randomCases(n, static_cast<Real32>(state.range(1)));
  GapWatch watch;
  for (auto _ : state) {
    state.PauseTiming();
    computeDissimilarities(*ws);
    state.ResumeTiming();
    watch.start();
    agglomerate(*ws, &watch);
    benchmark::DoNotOptimize(ws->mergeLevel(2));
  }
  state.counters["longest_ms"] = watch.lap();
}

// A few cases, each way of finding the pairs: where the scan of every pair
// stops paying.  way 1 is the scan, 2 the column minima, 3 the spanning
// tree (single link only).
void BM_AgglomerateFewCases(benchmark::State& state) {
  const long n = state.range(0);
  const auto ws = randomCases(n, static_cast<Real32>(state.range(1)));
  const auto way = state.range(2) == 1   ? PairSearch::Scan
                   : state.range(2) == 2 ? PairSearch::ColumnMinima
                                         : PairSearch::SpanningTree;
  computeDissimilarities(*ws);
  std::vector<Real32> cells(&ws->dissimilarity(1), &ws->dissimilarity(1) + ws->PAIR_COUNT);
  for (auto _ : state) {
    std::copy(cells.begin(), cells.end(), &ws->dissimilarity(1));
    agglomerateBy(*ws, way);
    benchmark::DoNotOptimize(ws->mergeLevel(2));
  }
}
BENCHMARK(BM_AgglomerateFewCases)
    ->ArgsProduct({{10, 16, 24, 32, 48}, {1}, {1, 2, 3}})
    ->ArgsProduct({{10, 16, 24, 32, 48}, {7}, {1, 2}})
    ->ArgNames({"cases", "method", "way"});

void sizes(benchmark::internal::Benchmark* b, bool withMethods) {
  for (long n : {1000, 2000, 10000}) {
    if (!withMethods) {
      b->Arg(n);
      continue;
    }
    for (long method = 1; method <= 8; ++method) b->Args({n, method});
  }
}

BENCHMARK(BM_Dissimilarities)
    ->ArgsProduct({{1000, 2000, 10000}, {0, 1, 2, 4, 8}})
    ->ArgNames({"cases", "team"})
    ->Unit(benchmark::kMillisecond);
// Where a team starts to pay: a few hundred cases.
BENCHMARK(BM_Dissimilarities)
    ->Name("BM_DissimilaritiesFewCases")
    ->ArgsProduct({{100, 200, 300, 400, 500, 700}, {0, 1, 2, 4, 8}})
    ->ArgNames({"cases", "team"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Agglomerate)
    ->Apply([](benchmark::internal::Benchmark* b) { sizes(b, true); })
    ->ArgNames({"cases", "method"})
    ->Unit(benchmark::kMillisecond);

// The most cases a data file may hold: 2 GiB of triangle.  One iteration
// each, and run only when a filter names them.
BENCHMARK(BM_Dissimilarities)
    ->Name("LARGE_Dissimilarities")
    ->Args({32767, 0})
    ->ArgNames({"cases", "team"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_Agglomerate)
    ->Name("LARGE_Agglomerate")
    ->ArgsProduct({{32767}, {1, 7}})
    ->ArgNames({"cases", "method"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_AgglomerateWatched)
    ->Name("LARGE_AgglomerateWatched")
    ->ArgsProduct({{32767}, {1, 7}})
    ->ArgNames({"cases", "method"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace grovan

int main(int argc, char** argv) { return grovan::runLeavingOutLarge(argc, argv); }
