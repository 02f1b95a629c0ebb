// The real binary on a data set large enough that the dissimilarities and
// the agglomeration take seconds: the progress line on a terminal's
// standard error, gone without a trace, and the break that ends the work
// at once, typed on the terminal or sent as a SIGINT to a redirected run.
// The program is kept to one processor, so that the work stays long on a
// machine of many.
#include <sched.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "support/data_files.h"
#include "support/piped_session.h"
#include "support/pty_runner.h"
#include "support/run_binary.h"
#include "support/screen_model.h"

namespace grovan::testing {
namespace {

using namespace std::chrono_literals;

constexpr int CASES = 10000;
constexpr int VARIABLES = 100;  // the work takes over a second of one processor

// CASES random cases of VARIABLES variables, written once.
const std::string& largeDataFile() {
  static const std::string path = [] {
    std::mt19937 random(27);
    std::uniform_int_distribution<int> value(0, 9999);
    std::string text;
    for (int c = 0; c < CASES; ++c) {
      text += "C" + std::to_string(c);
      for (int v = 0; v < VARIABLES; ++v) text += "," + std::to_string(value(random));
      text += "\n";
    }
    return writeDataFile(text, "large.data");
  }();
  return path;
}

// The header, all that is printed between the dissimilarities and the
// agglomeration.
const std::string PRINTED_HEADER =
    "\r\n\r\nHIERARCHIAL CLUSTER ANALYSIS\r\n SINGLE LINK\r\n L1 METRIC\r\n";

class LongWork : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sched_getaffinity(0, sizeof before_, &before_), 0);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &before_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);  // the program inherits it
    (void)largeDataFile();
  }
  void TearDown() override { sched_setaffinity(0, sizeof before_, &before_); }

  std::string printer_ = makeTempFolder() + "/report.prn";

 private:
  cpu_set_t before_{};
};

bool waitAfter(PtyRunner& run, std::size_t mark, std::string_view text,
               std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (run.output().find(text, mark) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    run.readFor(5ms);
  }
  return true;
}

void answer(PtyRunner& run, const std::string& text) {
  const std::size_t mark = run.output().size();
  run.type(text + "\r");
  ASSERT_TRUE(waitAfter(run, mark, "\r\n")) << run.output();
}

// Standard output goes to a pipe, standard error stays the terminal: the
// progress line is all that the terminal shows, each drawing in place and
// the last one erased; standard output never gets it.
TEST_F(LongWork, TheProgressLineIsDrawnOnStandardErrorAndErased) {
  PtyOptions options;
  options.outputToPipe = true;
  PtyRunner run(GROVAN_BINARY, {"--data", largeDataFile(), "--printer", printer_}, options);
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.waitFor("(8) FLEXIBLE STRATEGY\r\n? ", 20s)) << run.output();
  run.type("1\r");
  ASSERT_TRUE(run.waitFor("(3) L-inf METRIC \r\n? ")) << run.output();
  run.type("1\r");
  ASSERT_TRUE(run.waitFor("ANOTHER CASE (Y/N)? ", 120s)) << run.output();
  run.type("N\r");
  const std::optional<ExitStatus> status = run.waitForExit(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, exitedWith(0)) << describe(*status);

  const std::string& line = run.terminalOutput();
  const std::regex drawings(
      "((\\rgrovan: (dissimilarities: [0-9,]+ of 49,995,000 pairs|"
      "merging clusters: [0-9,]+ of 9,999 steps)\\x1b\\[K)+\\r\\x1b\\[K)+");
  EXPECT_TRUE(std::regex_match(line, drawings)) << line;
  EXPECT_NE(line.find("merging clusters"), std::string::npos) << line;
  EXPECT_EQ(run.output().find("grovan:"), std::string::npos);
  EXPECT_EQ(run.output().find("\x1b[K"), std::string::npos);
}

// Ctrl+C once the line shows: "*Break*" at once at the start of the row
// below the last answer, where the line was, the exit pause, exit code
// 130, and the printer keeps what it was given and nothing more.
TEST_F(LongWork, CtrlCOnTheTerminalEndsTheWorkAtOnce) {
  PtyRunner run(GROVAN_BINARY, {"--data", largeDataFile(), "--printer", printer_});
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.waitFor("(8) FLEXIBLE STRATEGY\r\n? ", 20s)) << run.output();
  answer(run, "1");
  ASSERT_TRUE(run.waitFor("(3) L-inf METRIC \r\n? ")) << run.output();
  const std::size_t mark = run.output().size();
  run.type("1\r");
  ASSERT_TRUE(waitAfter(run, mark, "\rgrovan: ", 60s)) << run.output().substr(mark);
  run.type("\x03");
  ASSERT_TRUE(waitAfter(run, mark, "*Break*")) << run.output().substr(mark);
  ASSERT_TRUE(waitAfter(run, mark, "Hit any key to return to system")) << run.output();
  run.readFor(300ms);
  run.type("x");
  const std::optional<ExitStatus> status = run.waitForExit(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, exitedWith(130)) << describe(*status);
  EXPECT_EQ(run.output().find("ANOTHER CASE"), std::string::npos) << "the break waited";
  EXPECT_TRUE(sameSettings(run.settingsBefore(), run.settingsNow()));

  ScreenModel screen(80, 24);
  screen.play(run.output());
  const std::vector<std::string> rows = screen.rows();
  const auto at = std::find(rows.begin(), rows.end(), "*Break*");
  ASSERT_NE(at, rows.end()) << run.output().substr(mark);
  ASSERT_GE(at - rows.begin(), 2);
  EXPECT_EQ(*(at - 1), "");
  EXPECT_EQ(*(at - 2), "? 1");
  for (const std::string& row : rows) EXPECT_EQ(row.find("grovan:"), std::string::npos) << row;
  // Broken off in the dissimilarities, before the header, nothing is
  // printed; in the merging, the header alone.
  const std::size_t lastLine = run.output().rfind("\rgrovan: ");
  const bool merging =
      std::string_view(run.output()).substr(lastLine).starts_with("\rgrovan: merging clusters");
  EXPECT_EQ(readFile(printer_), merging ? PRINTED_HEADER : "");
}

// Redirected, a SIGINT once the work has run for more than half a second
// ends it at once, and the program ends by the SIGINT.
TEST_F(LongWork, ASigintToARedirectedRunEndsTheWorkAtOnce) {
  PipedSession session(GROVAN_BINARY, {"--data", largeDataFile(), "--printer", printer_});
  // No answer after the metric: should the work end before the signal,
  // the program waits at the next question instead of ending, and the
  // test fails instead of waiting for ever.
  ASSERT_TRUE(session.send("1\n1\n"));
  ASSERT_TRUE(session.waitFor("L-inf METRIC \n? 1\n\n", 20s)) << session.screen();
  const double start = procCpuSeconds(session.pid());
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (procCpuSeconds(session.pid()) < start + 0.7) {
    ASSERT_FALSE(session.waitFor("ANOTHER CASE", 10ms)) << "the work was short";
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the work never ran";
  }
  session.sendSignal(SIGINT);
  const std::optional<ExitStatus> status = session.waitForExit(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, killedBy(SIGINT)) << describe(*status);
  const std::string& screen = session.screen();
  const std::string ending = "? 1\n\n*Break*";
  ASSERT_GE(screen.size(), ending.size()) << screen;
  EXPECT_EQ(screen.substr(screen.size() - ending.size()), ending);
  const std::string printed = readFile(printer_);
  EXPECT_TRUE(printed.empty() || printed == PRINTED_HEADER) << printed;
  EXPECT_EQ(session.errors(), "");
}

}  // namespace
}  // namespace grovan::testing
