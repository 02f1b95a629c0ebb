#include "core/workspace.h"

#include <gtest/gtest.h>

#include "core/fault.h"

namespace grovan {
namespace {

TEST(Workspace, SizesFollowTheCaseAndVariableCounts) {
  Workspace ws(5, 3);
  EXPECT_EQ(ws.CASE_COUNT, 5);
  EXPECT_EQ(ws.VARIABLE_COUNT, 3);
  EXPECT_EQ(ws.PAIR_COUNT, 10);
  // Every cell from the first to the last exists and starts at zero.
  EXPECT_EQ(ws.mergeLevel(1), 0.0f);
  EXPECT_EQ(ws.mergeLevel(5), 0.0f);
  EXPECT_EQ(ws.dissimilarity(10), 0.0f);
  EXPECT_EQ(ws.dataMatrix(15), 0.0f);
  EXPECT_EQ(ws.movedItems(6), 0.0f);
  EXPECT_EQ(ws.movedEnds(6), 0.0f);
  EXPECT_EQ(ws.columnSd(3), 0.0f);
  EXPECT_EQ(ws.glyphGrid(25 * 5), 0.0f);
  EXPECT_EQ(ws.caseName(5), "");
  EXPECT_EQ(ws.methodCode, 0.0f);
  EXPECT_EQ(ws.ALPHA, 0.0f);
}

TEST(Workspace, RowOrderIsTheStorageOfClusterSize) {
  Workspace ws(4, 1);
  ws.clusterSize(3) = 7;
  EXPECT_EQ(ws.rowOrder(3), 7.0f);
  ws.rowOrder(1) = 2;
  EXPECT_EQ(ws.clusterSize(1), 2.0f);
}

TEST(Workspace, ArraysThatCannotBeCreatedAreOutOfMemory) {
  try {
    Workspace ws(-3, 4);
    FAIL() << "created";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.code(), FaultCode::OutOfMemory);
  }
}

}  // namespace
}  // namespace grovan
