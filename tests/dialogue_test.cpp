/*
 * Runs the menu dialogue on scripted answers over the loaded case table and checks what it leaves
 * on the screen, on the printer and in the workspace. The answers are queued before the dialogue
 * starts, and the fault that ends it tells a chosen stop from answers that ran out. Screen and
 * printer text pile up over a whole run, so the counts cover every analysis in it.
 */
#include "driver/dialogue.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cluster/standardise.h"
#include "driver/case_table.h"
#include "support/dialogue_script.h"
#include "support/fake_devices.h"
#include "support/report_fixtures.h"

namespace grovan {
namespace {

using testing::FakeConsole;
using testing::FakePrinter;

struct Dialogue {
  Workspace ws{CASE_TABLE_CASES, CASE_TABLE_VARIABLES};
  FakeConsole console = FakeConsole::redirected();
  FakePrinter printer;
  // Must stay declared after console and printer: members are built in declaration order, and this
  // one is built from both.
  PrintStatements output{console, printer};

  Dialogue() {
    loadCaseTable(ws);
    standardiseVariables(ws);
  }

  // Runs the answers; returns the fault that ended the dialogue.
  FaultCode run(std::initializer_list<const char*> answers) {
    for (const char* answer : answers) console.lines.emplace_back(answer);
    try {
      runAnalyses(ws, console, output);
    } catch (const Fault& fault) {
      return fault.code();
    }
  }

  int count(const std::string& text) const {
    int n = 0;
    for (std::size_t at = console.screen.find(text); at != std::string::npos;
         at = console.screen.find(text, at + 1))
      ++n;
    return n;
  }
  int formFeeds() const {
    // Each analysis in these tests puts one form feed on the printer, so this counts the reports.
    return static_cast<int>(std::count(printer.bytes.begin(), printer.bytes.end(), '\f'));
  }
};

TEST(Dialogue, StopsOnNAndOnlyThere) {
  Dialogue d;
  EXPECT_EQ(d.run({"1", "2", "N"}), FaultCode::Stop);
  EXPECT_EQ(d.formFeeds(), 1);
  Dialogue lower;
  // The last "n" answers the method question of the second round, not ANOTHER CASE, so it cannot
  // stop the dialogue and the input runs out.
  EXPECT_EQ(lower.run({"1", "2", "no", "", "Y ", "n"}), FaultCode::InputPastEnd)
      << "\"no\" and the empty answer ask again; \"Y \" loses its blank and starts over";
  EXPECT_EQ(lower.count("ANOTHER CASE (Y/N)"), 3);
  EXPECT_EQ(lower.count("ENTER CLUSTERING METHOD"), 2);
}

TEST(Dialogue, OutOfRangeMethodClearsTheScreenAndAsksAgain) {
  Dialogue d;
  EXPECT_EQ(d.run({"0", "9", "-1", "8.5", "1", "1", "N"}), FaultCode::Stop);
  // One clear for the first menu and one after each of the four refused answers; 8.5 is refused
  // before ALPHA is asked for.
  EXPECT_EQ(d.count("\x1b[H\x1b[2J"), 5);
  EXPECT_EQ(d.count("ENTER DISTANCE FUNCTION"), 1);
  EXPECT_EQ(d.count("ALPHA"), 0);
  EXPECT_EQ(d.ws.methodCode, 1.0f);
}

TEST(Dialogue, AlphaIsAskedOnlyForMethodEightAndKept) {
  Dialogue d;
  EXPECT_EQ(d.run({"8", "0.59", "0.71", "0.7", "1", "Y", "3", "2", "N"}), FaultCode::Stop);
  // 0.59 and 0.71 are refused and 0.7 is taken, which makes three prompts; the second analysis, by
  // method 3, adds none.
  EXPECT_EQ(d.count(" FOR FLEXIBLE STRATEGY, ENTER ALPHA"), 3);
  EXPECT_EQ(d.ws.ALPHA, 0.7f) << "the second analysis keeps ALPHA";
  EXPECT_EQ(d.formFeeds(), 2);
}

TEST(Dialogue, MedianCentroidAndWardUseTheEuclideanMetricWithoutAsking) {
  for (const char* method : {"5", "6", "7", "7.5"}) {
    Dialogue d;
    // Starts from another metric, so the 2 found afterwards must have been set by the dialogue.
    d.ws.metricCode = 3;
    EXPECT_EQ(d.run({method, "N"}), FaultCode::Stop) << method;
    EXPECT_EQ(d.ws.metricCode, 2.0f) << method;
    EXPECT_EQ(d.count("ENTER DISTANCE FUNCTION"), 0) << method;
  }
}

TEST(Dialogue, OutOfRangeMetricShowsTheWholeMenuAgainBelow) {
  Dialogue d;
  EXPECT_EQ(d.run({"2", "0", "4", "3", "N"}), FaultCode::Stop);
  // Shown once at first and again after 0 and after 4; the screen is cleared only for the method
  // menu.
  EXPECT_EQ(d.count("\n\n\nENTER DISTANCE FUNCTION\n"), 3);
  EXPECT_EQ(d.count("\x1b[H\x1b[2J"), 1);
}

TEST(Dialogue, NothingIsShownWhileTheReportPrints) {
  Dialogue d;
  EXPECT_EQ(d.run({"1", "2", "N"}), FaultCode::Stop);
  // The echoed metric answer and the next question must be one unbroken stretch of text, so
  // anything shown in between fails the search.
  EXPECT_NE(d.console.screen.find("? 2\n\nANOTHER CASE (Y/N)? N\n"), std::string::npos);
}

// The session of bench/session.sh is a file, for the real binary; it holds
// the answers of the menu choices the tests and the benchmarks share.
TEST(Dialogue, TheBenchmarkSessionFileAnswersEveryMenuChoice) {
  EXPECT_EQ(testing::readWholeFile(GROVAN_SOURCE_DIR "/bench/session_input.txt"),
            testing::sessionFor(testing::allChoices()));
}

}  // namespace
}  // namespace grovan
