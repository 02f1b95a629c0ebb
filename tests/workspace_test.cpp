#include "core/workspace.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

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
  EXPECT_EQ(ws.columnSd(3), 0.0f);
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

// The largest workspace, 2 GiB of triangle, is created without writing
// its zeros: only the pages touched here are ever cleared.
TEST(Workspace, TheLargestWorkspaceIsCreatedAndReadsAsZeros) {
  Workspace ws(32767, 4);
  EXPECT_EQ(ws.PAIR_COUNT, 536821761L);
  EXPECT_EQ(ws.dissimilarity(1), 0.0f);
  EXPECT_EQ(ws.dissimilarity(ws.PAIR_COUNT / 2), 0.0f);
  EXPECT_EQ(ws.dissimilarity(ws.PAIR_COUNT), 0.0f);
  ws.dissimilarity(ws.PAIR_COUNT) = 3;
  EXPECT_EQ(ws.dissimilarity(ws.PAIR_COUNT), 3.0f);
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// With the address space held to 1 GiB (the sanitizers need more for
// themselves), the triangle of the largest workspace cannot be had: in a
// child, 7 for Out of memory, 5 where the limit does not hold (under an
// emulator, which keeps an address space of its own).
TEST(Workspace, ATriangleBeyondTheAddressSpaceIsOutOfMemory) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{std::uint64_t{1} << 30, std::uint64_t{1} << 30};
    if (setrlimit(RLIMIT_AS, &limit) != 0) std::_Exit(2);
    const std::size_t probe = std::size_t{3} << 29;
    void* const probed = mmap(nullptr, probe, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (probed != MAP_FAILED) std::_Exit(5);
    try {
      const Workspace ws(32767, 4);
    } catch (const Fault& fault) {
      std::_Exit(fault.code() == FaultCode::OutOfMemory ? 7 : 3);
    }
    std::_Exit(4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 5) GTEST_SKIP() << "the address-space limit does not hold here";
  EXPECT_EQ(WEXITSTATUS(status), 7);
}
#endif

// ---------------------------------------------------------------- bounds

TEST(Workspace, IsCellTakesTheFirstToTheLastCell) {
  struct Case {
    long index, first;
    std::size_t count;
    bool cell;
  };
  const Case cases[] = {
      {1, 1, 5, true},   {5, 1, 5, true},   {0, 1, 5, false},        {6, 1, 5, false},
      {-1, 1, 5, false}, {1, 1, 0, false},  {0, 0, 6, true},         {5, 0, 6, true},
      {6, 0, 6, false},  {-1, 0, 6, false}, {LONG_MAX, 1, 5, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isCell(c.index, c.first, c.count), c.cell)
        << c.index << " in " << c.count << " cells from " << c.first;
}

// One accessor of a workspace of 5 cases and 3 variables, with its first
// and last cell.
struct Accessor {
  const char* name;
  std::function<void(Workspace&, long)> touch;
  long first, last;
};

std::vector<Accessor> accessors() {
  return {
      {"mergeLevel", [](Workspace& ws, long i) { ws.mergeLevel(i) = 1; }, 1, 5},
      {"dissimilarity", [](Workspace& ws, long k) { ws.dissimilarity(k) = 1; }, 1, 10},
      {"dataMatrix", [](Workspace& ws, long k) { ws.dataMatrix(k) = 1; }, 1, 15},
      {"clusterSize", [](Workspace& ws, long i) { ws.clusterSize(i) = 1; }, 1, 5},
      {"rowOrder", [](Workspace& ws, long p) { ws.rowOrder(p) = 1; }, 1, 5},
      {"mergePartner", [](Workspace& ws, long i) { ws.mergePartner(i) = 1; }, 1, 5},
      {"columnMean", [](Workspace& ws, long j) { ws.columnMean(j) = 1; }, 1, 3},
      {"columnSd", [](Workspace& ws, long j) { ws.columnSd(j) = 1; }, 1, 3},
      {"caseName", [](Workspace& ws, long i) { ws.caseName(i) = "A"; }, 1, 5},
      {"absorbed", [](Workspace& ws, long i) { ws.absorbed(i) = 1; }, 1, 5},
      {"mergeOrder", [](Workspace& ws, long k) { ws.mergeOrder(k) = 1; }, 1, 4},
  };
}

// This test is built with the checks on (GROVAN_WORKSPACE_BOUNDS_CHECKS),
// whatever the build type, so the cell before the first and the cell after
// the last end the program with a message naming the index, and the
// first and the last cell are there.
TEST(WorkspaceDeathTest, AnIndexOutsideItsArrayAborts) {
  ASSERT_TRUE(WORKSPACE_BOUNDS_CHECKED);
  for (const Accessor& a : accessors()) {
    SCOPED_TRACE(a.name);
    Workspace ws(5, 3);
    a.touch(ws, a.first);
    a.touch(ws, a.last);
    const std::string range = std::to_string(a.first) + "\\.\\." + std::to_string(a.last);
    EXPECT_DEATH(a.touch(ws, a.first - 1),
                 "workspace: cell " + std::to_string(a.first - 1) + " outside " + range);
    EXPECT_DEATH(a.touch(ws, a.last + 1),
                 "workspace: cell " + std::to_string(a.last + 1) + " outside " + range);
  }
}

}  // namespace
}  // namespace grovan
