/*
 * Checks that standardiseVariables replaces the columns of a Workspace with z-scores in place and
 * leaves the mean and sample deviation of a column in columnMean and columnSd. Two tests read a
 * workspace that standardisedCaseWorkspace hands over already standardised; the others fill their
 * own and must call standardiseVariables before reading anything back. Cases and variables count
 * from 1, and the values lie variable after variable in one run. Where no deviation can be divided
 * by, the call must end in a fault, whose code faultOf returns for comparison.
 */
#include "cluster/standardise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "core/fault.h"
#include "support/case_values.h"
#include "support/fault_capture.h"

namespace grovan {
namespace {

using testing::faultOf;

// A workspace of one variable holding the given values.
Workspace oneVariable(const std::vector<Real32>& values) {
  Workspace ws(static_cast<int>(values.size()), 1);
  // The vector counts from 0 and the matrix from 1, hence the shift by one; with a single variable
  // the case number is the whole index.
  for (std::size_t i = 0; i < values.size(); ++i)
    ws.dataMatrix(static_cast<long>(i) + 1) = values[i];
  return ws;
}

TEST(Standardise, BuiltInMeansDeviationsAndZScores) {
  Workspace ws = standardisedCaseWorkspace();
  const double mean[] = {52.224, 29.559, 10.534, 8.083};
  const double sd[] = {13.3819, 4.9866, 5.7392, 6.4151};
  const double romans[] = {1.0877, -1.0366, -0.8109, -0.8017};
  const double colos[] = {-1.7803, 1.9955, 1.8219, 0.4719};
  for (long j = 1; j <= 4; ++j) {
    const auto v = static_cast<std::size_t>(j - 1);
    // The tolerances are half a unit in the last decimal written above: three decimals for the
    // means, four for the deviations and scores.
    EXPECT_NEAR(ws.columnMean(j), mean[v], 5e-4) << "variable " << j;
    EXPECT_NEAR(ws.columnSd(j), sd[v], 5e-5) << "variable " << j;
    // With ten cases a variable starts every ten places: for variable 3, case 1 is at 21 and case
    // 6 at 26.
    EXPECT_NEAR(ws.dataMatrix(1 + (j - 1) * 10), romans[v], 5e-5) << "variable " << j;
    EXPECT_NEAR(ws.dataMatrix(6 + (j - 1) * 10), colos[v], 5e-5) << "variable " << j;
  }
}

TEST(Standardise, EveryVariableEndsWithMeanZeroAndDeviationOne) {
  Workspace ws = standardisedCaseWorkspace();
  for (long j = 1; j <= 4; ++j) {
    double sum = 0, squares = 0;
    for (long i = 1; i <= 10; ++i) sum += ws.dataMatrix(i + (j - 1) * 10);
    const double mean = sum / 10;
    // The mean found from the stored scores is subtracted, not an assumed 0, as rounding may leave
    // it slightly off.
    for (long i = 1; i <= 10; ++i) squares += std::pow(ws.dataMatrix(i + (j - 1) * 10) - mean, 2);
    EXPECT_NEAR(mean, 0.0, 1e-6) << "variable " << j;
    // Ten cases give a divisor of 9, the same N - 1 rule that the scores were made with.
    EXPECT_NEAR(std::sqrt(squares / 9), 1.0, 1e-6) << "variable " << j;
  }
}

TEST(Standardise, SmallFixturesGiveTheStoredMeanDeviationAndScores) {
  const Real32 third = static_cast<Real32>(1.0L / 3);
  const Real32 rootTwo = static_cast<Real32>(std::sqrt(2.0L));
  struct Case {
    const char* what;
    std::vector<Real32> values;
    Real32 mean, sd;
    std::vector<Real32> scores;
  };
  const Case cases[] = {
      // The sample deviation divides by N - 1: 2 / 1, not 2 / 2.
      {"two values",
       {0, 2},
       1,
       rootTwo,
       {static_cast<Real32>(-1 / std::sqrt(2.0L)), static_cast<Real32>(1 / std::sqrt(2.0L))}},
      // The sum is stored after every addition, in case order: 1e8 + 1 is
      // lost to rounding before -1e8 comes; in the other order it survives.
      {"one lost in the sum", {1e8f, 1, -1e8f}, 0, 1e8f, {1, 1e-8f, -1}},
      {"one kept in the sum",
       {1e8f, -1e8f, 1},
       third,
       1e8f,
       {static_cast<Real32>((Extended{1e8f} - third) / 1e8f),
        static_cast<Real32>((Extended{-1e8f} - third) / 1e8f),
        static_cast<Real32>((1 - Extended{third}) / 1e8f)}},
  };
  for (const Case& c : cases) {
    Workspace ws = oneVariable(c.values);
    standardiseVariables(ws);
    // Equality is exact here, so a change in rounding or in the order of summing fails the test.
    EXPECT_EQ(ws.columnMean(1), c.mean) << c.what;
    EXPECT_EQ(ws.columnSd(1), c.sd) << c.what;
    for (std::size_t i = 0; i < c.scores.size(); ++i) {
      EXPECT_EQ(ws.dataMatrix(static_cast<long>(i) + 1), c.scores[i])
          << c.what << ", case " << i + 1;
    }
  }
}

TEST(Standardise, EachVariableUsesItsOwnColumn) {
  // Two cases, two variables: variable j of case i at i + (j - 1) * 2.
  Workspace ws(2, 2);
  ws.dataMatrix(1) = 1;
  ws.dataMatrix(2) = 3;
  ws.dataMatrix(3) = 10;
  ws.dataMatrix(4) = 30;
  standardiseVariables(ws);
  EXPECT_EQ(ws.columnMean(1), 2);
  EXPECT_EQ(ws.columnMean(2), 20);
  // 10 and 30 each lie 10 from their mean of 20, so the deviation is the root of (100 + 100) / 1.
  EXPECT_EQ(ws.columnSd(2), static_cast<Real32>(std::sqrt(200.0L)));
  // Measured from the first column's mean of 2, the value 10 would score above 0.
  EXPECT_LT(ws.dataMatrix(3), 0);
  // The second column is ten times the first, and scaling cancels out of a z-score.
  EXPECT_EQ(ws.dataMatrix(1), ws.dataMatrix(3));
  EXPECT_EQ(ws.dataMatrix(2), ws.dataMatrix(4));
}

TEST(Standardise, ZeroDeviationIsADivisionFault) {
  struct Case {
    const char* what;
    std::vector<Real32> values;
    FaultCode fault;
  };
  const Case cases[] = {
      // Equal values: every difference is 0, and 0 / 0 is "Overflow".
      {"equal values", {3.5f, 3.5f, 3.5f, 3.5f}, FaultCode::Overflow},
      // The squares of these differences underflow to a deviation of 0
      // while the differences themselves are not 0.
      {"tiny differences", {1e-30f, 2e-30f}, FaultCode::DivisionByZero},
      // A single case has no sample deviation: 0 / (1 - 1).
      {"one case", {5}, FaultCode::Overflow},
  };
  for (const Case& c : cases) {
    Workspace ws = oneVariable(c.values);
    // Each case gets a fresh workspace, since the call changes the one it is given.
    EXPECT_EQ(faultOf([&] { standardiseVariables(ws); }), c.fault) << c.what;
  }
}

TEST(Standardise, ABadVariableFaultsEvenWhenTheOthersAreSound) {
  Workspace ws(3, 2);
  // The first three values are variable 1, which has a deviation of 1; the three sevens are
  // variable 2, which ends in 0 / 0.
  const Real32 values[] = {1, 2, 3, 7, 7, 7};
  for (long k = 1; k <= 6; ++k) ws.dataMatrix(k) = values[k - 1];
  EXPECT_EQ(faultOf([&] { standardiseVariables(ws); }), FaultCode::Overflow);
}

}  // namespace
}  // namespace grovan
