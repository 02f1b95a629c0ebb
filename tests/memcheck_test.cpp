// Whole sessions of the real program under valgrind's memcheck: no invalid
// read or write, no use of an undefined value, no leak, on the orderly
// stop and on the ways out through a fault.  Skipped when valgrind is not
// installed, in the sanitizer build and in a cross build (whose binaries
// valgrind cannot run).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "support/argument_vector.h"
#include "support/run_binary.h"
#include "support/sanitizer_build.h"

namespace grovan::testing {
namespace {

std::string findValgrind() {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/valgrind";
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

constexpr int MEMCHECK_ERROR = 99;

TEST(Memcheck, WholeSessionsHaveNoMemoryErrorAndNoLeak) {
  if (SANITIZED_BUILD) GTEST_SKIP() << "valgrind does not run a sanitized binary";
  if (EMULATED_BUILD) GTEST_SKIP() << "valgrind does not run the binary of a cross build";
  const std::string valgrind = findValgrind();
  if (valgrind.empty()) GTEST_SKIP() << "valgrind is not installed";

  struct Case {
    const char* name;
    std::string input;
    bool printerFull;
    int exitCode;
  };
  const Case cases[] = {
      // Every menu, refusals, a retried ALPHA and metric, Ward's method, the stop.
      {"stop after three analyses", "9\nabc\n8\n0.59\n0.65\n4\n1\nyes\nY\n7\ny\n2.5\n3\nN\n", false,
       0},
      {"printer out of paper", "1\n2\nN\n", true, 1},
      {"input past end", "1\n2\nY\n5\n", false, 1},
  };
  for (const Case& c : cases) {
    const std::string folder = makeTempFolder();
    const std::string printer = c.printerFull ? "/dev/full" : folder + "/printer";
    const BinaryRun run = runProgram(
        valgrind,
        {"--error-exitcode=" + std::to_string(MEMCHECK_ERROR), "--leak-check=full",
         "--errors-for-leak-kinds=definite,indirect", GROVAN_BINARY, "--printer", printer},
        c.input, 120);
    std::remove((folder + "/printer").c_str());
    rmdir(folder.c_str());
    ASSERT_FALSE(run.timedOut) << c.name;
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.errors;
    EXPECT_NE(run.errors.find("ERROR SUMMARY: 0 errors"), std::string::npos) << c.name << "\n"
                                                                             << run.errors;
    EXPECT_FALSE(std::regex_search(run.errors, std::regex("(definitely|indirectly) lost: [1-9]")))
        << c.name << "\n"
        << run.errors;
  }
}

}  // namespace
}  // namespace grovan::testing
