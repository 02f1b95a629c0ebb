// A workspace of N random cases for the benchmarks: four variables drawn
// from a normal distribution with a fixed seed, standardised, the method
// chosen and the Euclidean metric, ALPHA .65.
#pragma once

#include <memory>
#include <random>

#include "cluster/standardise.h"
#include "core/workspace.h"

namespace grovan {

inline constexpr int RANDOM_VARIABLES = 4;

inline std::unique_ptr<Workspace> randomCases(long n, Real32 method) {
  auto ws = std::make_unique<Workspace>(static_cast<int>(n), RANDOM_VARIABLES);
  std::mt19937 random(1);
  std::normal_distribution<float> value(0, 1);
  for (long k = 1; k <= RANDOM_VARIABLES * n; ++k) ws->dataMatrix(k) = value(random);
  standardiseVariables(*ws);
  ws->methodCode = method;
  ws->metricCode = 2;
  ws->ALPHA = 0.65f;
  return ws;
}

}  // namespace grovan
