// The method and metric table: the rules that fractional codes meet.
#include "core/method_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace grovan {
namespace {

TEST(MethodTable, CodesRunFromOneWithoutGaps) {
  for (std::size_t k = 0; k < METHODS.size(); ++k)
    EXPECT_EQ(METHODS[k].code, static_cast<Real32>(k + 1));
  for (std::size_t k = 0; k < METRICS.size(); ++k)
    EXPECT_EQ(METRICS[k].code, static_cast<Real32>(k + 1));
}

// An accepted method code, whole or not: whether it forces the metric,
// asks for ALPHA, and names a method of its own.
TEST(MethodTable, FractionalCodesFollowTheMethodBelowThem) {
  struct Case {
    Real32 code;
    bool forced, alpha, named;
  };
  const Real32 justBelowEight = std::nextafter(8.0f, 0.0f);
  const Case cases[] = {
      {1, false, false, true},
      {2.5f, false, false, false},
      {4, false, false, true},
      {4.5f, false, false, false},
      {std::nextafter(5.0f, 0.0f), false, false, false},
      {5, true, false, true},
      {6, true, false, true},
      {7, true, false, true},
      {7.5f, true, false, false},
      {justBelowEight, true, false, false},
      {8, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(metricIsForced(c.code), c.forced);
    EXPECT_EQ(asksAlpha(c.code), c.alpha);
    EXPECT_EQ(methodEntry(c.code) != nullptr, c.named);
  }
}

TEST(MethodTable, ANaNCodeNamesNothingAndForcesNothing) {
  const Real32 nan = std::numeric_limits<Real32>::quiet_NaN();
  EXPECT_EQ(methodEntry(nan), nullptr);
  EXPECT_EQ(metricEntry(nan), nullptr);
  EXPECT_FALSE(metricIsForced(nan));
  EXPECT_FALSE(asksAlpha(nan));
}

TEST(MethodTable, AMetricBetweenCodesIsNone) {
  EXPECT_EQ(metricEntry(1.5f), nullptr);
  EXPECT_EQ(metricEntry(2)->name, "L2 METRIC");
}

}  // namespace
}  // namespace grovan
