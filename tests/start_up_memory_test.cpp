// Memory that runs out at start-up: under every address-space limit at
// which the program starts at all, it either runs or ends with the fault
// "Out of memory" (exit code 1), never with the runtime's own abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>

#include "support/run_binary.h"
#include "support/sanitizer_build.h"

namespace grovan {
namespace {

using testing::BinaryRun;

// The run of one analysis and the stop, under a limit of `kilobytes` of
// address space set in the child, before the program is started.
BinaryRun runUnderLimit(long kilobytes) {
  const std::string script =
      "ulimit -c 0; ulimit -v " + std::to_string(kilobytes) + "; exec \"$0\" --printer /dev/null";
  return testing::runProgram("/bin/sh", {"-c", script, GROVAN_BINARY}, "1\n1\nN\n");
}

// The refusal of the loader, or of the kernel: the program never began.
// Where even the program's own segments do not fit, exec has already let
// the old image go and the kernel ends the process with SIGSEGV, before
// any code of it runs; the statically linked C++ runtime makes those
// segments larger, so this happens up to some 2 MiB.
bool neverStarted(const BinaryRun& run) {
  if (!run.screen.empty()) return false;
  if (run.exitCode == 128 + SIGSEGV) return run.errors.empty();
  return run.exitCode == 127 && run.errors.rfind("grovan: ", 0) != 0;
}

TEST(StartUpMemory, EveryLimitFromWhereItStartsToWhereItRunsEndsInOutOfMemory) {
#if defined(GROVAN_TEST_EMULATOR)
  GTEST_SKIP() << "the emulator keeps address space of its own";
#endif
  if (testing::SANITIZED_BUILD) GTEST_SKIP() << "a sanitizer keeps address space of its own";
  const std::string outOfMemory = "\nOut of memory in module GROVAN   at address hhhh:hhhh\n";
  constexpr long MOST = 256 * 1024;  // KiB
  // Coarsely from far below what the loader needs to where the program
  // starts; then finely from one coarse step below that to a whole run.
  long limit = 1024;
  while (limit < MOST && neverStarted(runUnderLimit(limit))) limit += 256;
  ASSERT_LT(limit, MOST) << "never started";
  bool started = false;
  int faults = 0;
  for (limit -= 256; limit < MOST; limit += 16) {
    const BinaryRun run = runUnderLimit(limit);
    ASSERT_FALSE(run.timedOut) << limit << " KiB";
    if (neverStarted(run)) {
      ASSERT_FALSE(started) << limit << " KiB: it started under a lower limit";
      continue;
    }
    started = true;
    if (run.exitCode == 0) {
      EXPECT_NE(run.screen.find("STOP in module GROVAN"), std::string::npos) << run.screen;
      break;
    }
    ++faults;
    EXPECT_EQ(run.exitCode, 1) << limit << " KiB: " << run.errors;
    const std::string screen = testing::maskAddresses(run.screen);
    EXPECT_EQ(screen.substr(screen.size() - std::min(screen.size(), outOfMemory.size())),
              outOfMemory)
        << limit << " KiB: " << run.screen << run.errors;
    EXPECT_EQ(run.errors, "grovan: Out of memory\n") << limit << " KiB";
  }
  EXPECT_LT(limit, MOST) << "never ran";
  EXPECT_GT(faults, 0) << "no limit between the start and a whole run";
}

}  // namespace
}  // namespace grovan
