// A workspace of N random cases for the benchmarks: four variables (or as
// many as asked) drawn from a normal distribution with a fixed seed,
// standardised, the method chosen and the Euclidean metric (or the one
// asked), ALPHA .65.
#pragma once

#include <memory>
#include <random>

#include "cluster/standardise.h"
#include "core/workspace.h"

namespace grovan {

inline constexpr int RANDOM_VARIABLES = 4;

inline std::unique_ptr<Workspace> randomCases(long n, Real32 method,
                                              long variables = RANDOM_VARIABLES,
                                              Real32 metric = 2) {
  auto ws = std::make_unique<Workspace>(static_cast<int>(n), static_cast<int>(variables));
  std::mt19937 random(1);
  std::normal_distribution<float> value(0, 1);
  for (long k = 1; k <= variables * n; ++k) ws->dataMatrix(k) = value(random);
  standardiseVariables(*ws);
  ws->methodCode = method;
  ws->metricCode = metric;
  ws->ALPHA = 0.65f;
  return ws;
}

}  // namespace grovan
