// What the watch over long work costs, and how long a break waits.
//
// A break can end the work only at a check-in: the longest stretch of work
// without one, plus the watcher's own look interval, is the longest a
// break waits.  The gap benchmarks record every stretch (from the start to
// the first check-in, between two, and from the last to the end) on one
// thread, the slowest case, and report the longest and the median in
// milliseconds, and wait_ms, the longest stretch counted from the first
// half second on (before it, a break is left to the next question).
// Where the work would go on for longer than STOP_AFTER_MS, the watcher
// ends it there with the break's fault, as a break does, and end_ms is the
// time from that throw until the work has returned.
//
// The dissimilarities' ways: 0 the fastest the processor has, 1 its wide
// lanes, 2 its narrow ones, 3 one pair at a time (the fastest way of a
// machine without x86 lanes), 4 the Extended formula alone (what every
// block falls back to when its steps prove nothing).  Run the soft-extended
// build with ways 3 and 4 to see a machine that computes the Extended type
// in software.
//
// BM_WatchCost is one analysis's long work (the dissimilarities and the
// agglomeration, as the program runs them) with no watcher, with the
// program's watcher and a redirected console, and with it drawing the
// progress line on a terminal (here /dev/null, taken for one).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "cluster/agglomeration.h"
#include "cluster/dissimilarity.h"
#include "cluster/standardise.h"
#include "cluster/worker_team.h"
#include "core/fault.h"
#include "devices/progress_line.h"
#include "devices/signals.h"
#include "driver/work_progress.h"
#include "large_left_out.h"
#include "random_workspace.h"

namespace grovan {
namespace {

using Moment = std::chrono::steady_clock::time_point;
constexpr double STOP_AFTER_MS = 3000;

double millisecondsBetween(Moment from, Moment to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

class GapWatch final : public WorkWatch {
 public:
  void start() {
    gaps_.clear();
    last_ = std::chrono::steady_clock::now();
    begun_ = last_;
  }
  void checkIn(WorkPhase, long, long) override {
    const Moment now = std::chrono::steady_clock::now();
    gaps_.push_back(millisecondsBetween(last_, now));
    last_ = now;
    if (millisecondsBetween(begun_, now) > STOP_AFTER_MS) {
      stopped_ = now;
      raiseFault(FaultCode::Break);
    }
  }
  // The work has returned, by its end or by the throw.
  void finish(bool thrown, benchmark::State& state) {
    const Moment now = std::chrono::steady_clock::now();
    if (!thrown) gaps_.push_back(millisecondsBetween(last_, now));
    if (std::getenv("GAPS_SHOWN") != nullptr)
      for (std::size_t k = 0; k < gaps_.size(); ++k)
        if (gaps_[k] > std::atof(std::getenv("GAPS_SHOWN")))
          std::fprintf(stderr, "gap %zu of %zu: %.1f ms (before %.1f, after %.1f)\n", k,
                       gaps_.size(), gaps_[k], k > 0 ? gaps_[k - 1] : 0.0,
                       k + 1 < gaps_.size() ? gaps_[k + 1] : 0.0);
    // What a break waits for at most: the work is looked at only after its
    // first half second, and a stretch counts from then on.
    double wait = 0, at = 0;
    for (const double gap : gaps_) {
      at += gap;
      wait = std::max(wait, std::min(gap, at - static_cast<double>(WorkProgress::FIRST_LOOK_MS)));
    }
    state.counters["wait_ms"] = wait;
    std::vector<double> sorted = gaps_;
    std::sort(sorted.begin(), sorted.end());
    state.counters["longest_ms"] = sorted.empty() ? 0 : sorted.back();
    state.counters["median_ms"] = sorted.empty() ? 0 : sorted[sorted.size() / 2];
    state.counters["first_ms"] = gaps_.empty() ? 0 : gaps_.front();
    state.counters["check_ins"] = static_cast<double>(gaps_.size());
    state.counters["end_ms"] = thrown ? millisecondsBetween(stopped_, now) : 0;
    state.counters["work_ms"] = millisecondsBetween(begun_, now);
  }

 private:
  std::vector<double> gaps_;
  Moment begun_, last_, stopped_;
};

template <typename Work>
void watchGaps(benchmark::State& state, GapWatch& watch, Work work) {
  for (auto _ : state) {
    watch.start();
    bool thrown = false;
    try {
      work();
    } catch (const Fault&) {
      thrown = true;
    }
    watch.finish(thrown, state);
  }
}

// cases, variables, way, metric; one thread.
void BM_DissimilarityGaps(benchmark::State& state) {
  const auto ws =
      randomCases(state.range(0), 1, state.range(1), static_cast<Real32>(state.range(3)));
  const auto way = static_cast<DissimilarityWay>(state.range(2));
  WorkerTeam team(1);
  GapWatch watch;
  watchGaps(state, watch, [&] { computeDissimilaritiesOn(*ws, team, 1, &watch, way); });
}

// cases, method, metric; the agglomeration on one thread.
void BM_MergingGaps(benchmark::State& state) {
  const auto ws = randomCases(state.range(0), static_cast<Real32>(state.range(1)), 4,
                              static_cast<Real32>(state.range(2)));
  GapWatch watch;
  for (auto _ : state) {
    state.PauseTiming();
    computeDissimilarities(*ws);
    state.ResumeTiming();
    watch.start();
    bool thrown = false;
    try {
      agglomerateBy(*ws, PairSearch::Automatic, 1, &watch);
    } catch (const Fault&) {
      thrown = true;
    }
    watch.finish(thrown, state);
  }
}

BENCHMARK(BM_DissimilarityGaps)
    ->ArgsProduct({{10000}, {4, 100, 1000}, {0, 3, 4}, {1, 2, 3}})
    ->ArgNames({"cases", "variables", "way", "metric"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergingGaps)
    ->ArgsProduct({{10000}, {1, 2, 3, 4, 5, 6, 7, 8}, {2}})
    ->ArgsProduct({{10000}, {1, 2, 3, 4, 8}, {1, 3}})
    ->ArgNames({"cases", "method", "metric"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DissimilarityGaps)
    ->Name("LARGE_DissimilarityGaps")
    ->ArgsProduct({{32767}, {4, 1000}, {0, 3, 4}, {2}})
    ->ArgNames({"cases", "variables", "way", "metric"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergingGaps)
    ->Name("LARGE_MergingGaps")
    ->ArgsProduct({{32767}, {1, 2, 3, 4, 5, 6, 7, 8}, {2}})
    ->ArgNames({"cases", "method", "metric"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A redirected console that shows nothing; a break is a SIGINT, as in the
// program.
class QuietConsole final : public Console {
 public:
  KeyInput* keyInput() override { return nullptr; }
  LineInput* lineInput() override { return nullptr; }
  void writeText(std::string_view) override {}
  void setCursorShape(CursorShape) override {}
  int width() override { return 80; }
  void discardTypeAhead() override {}
  bool breakPending() override { return breakIsPending(); }
  bool outputIsTerminal() override { return false; }
};

// cases, method, watcher: 0 none, 1 the program's on a redirected console
// (no line), 2 the program's drawing the line.
void BM_WatchCost(benchmark::State& state) {
  const long n = state.range(0);
  const auto ws = randomCases(n, static_cast<Real32>(state.range(1)));
  const long kind = state.range(2);
  QuietConsole console;
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ProgressLine line(devNull, kind == 2, 80);
  WorkProgress progress(console, line);
  for (auto _ : state) {
    LongWork work(kind == 0 ? nullptr : &progress);
    computeDissimilarities(*ws, work.watch());
    work.pause();
    agglomerate(*ws, work.watch());
    work.end();
    benchmark::DoNotOptimize(ws->mergeLevel(2));
  }
  close(devNull);
}
BENCHMARK(BM_WatchCost)
    ->ArgsProduct({{10000}, {1, 2, 4, 7}, {0, 1, 2}})
    ->ArgNames({"cases", "method", "watcher"})
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WatchCost)
    ->Name("LARGE_WatchCost")
    ->ArgsProduct({{32767}, {2}, {0, 1, 2}})
    ->ArgNames({"cases", "method", "watcher"})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grovan

int main(int argc, char** argv) { return grovan::runLeavingOutLarge(argc, argv); }
