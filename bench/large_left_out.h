// The benchmarks' main for a program whose LARGE_ benchmarks take seconds
// and gigabytes each: they run only when a filter is given, the others
// always.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace grovan {

inline int runLeavingOutLarge(int argc, char** argv) {
  bool filtered = false;
  for (int k = 1; k < argc; ++k) filtered |= std::strncmp(argv[k], "--benchmark_filter", 18) == 0;
  std::vector<char*> arguments(argv, argv + argc);
  char leaveOutLarge[] = "--benchmark_filter=-LARGE_";
  if (!filtered) arguments.push_back(leaveOutLarge);
  int count = static_cast<int>(arguments.size());
  benchmark::Initialize(&count, arguments.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace grovan
