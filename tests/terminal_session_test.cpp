// The real binary on a pseudo-terminal: the dialogue typed with the line
// editor, the report on a printer file, the stop and the exit pause.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pty_runner.h"
#include "support/run_binary.h"
#include "support/screen_model.h"

namespace grovan {
namespace {

using testing::exitedWith;
using testing::PtyRunner;

TEST(TerminalSession, TypedAnswersWithAnEditStopAndExitPause) {
  const std::string folder = testing::makeTempFolder();
  const std::string printerPath = folder + "/report.prn";
  PtyRunner grovan(GROVAN_BINARY, {"--printer", printerPath});
  ASSERT_TRUE(grovan.started());

  ASSERT_TRUE(grovan.waitFor("  (8) FLEXIBLE STRATEGY\r\n? ")) << grovan.output();
  EXPECT_EQ(grovan.output().find("\x1b[?25l\x1b[H\x1b[2J"), 0u)
      << "the cursor is hidden first, then the menu stands on a cleared screen";
  // "3", Left, "1": overwrite mode replaces the 3, so the answer is 1.
  grovan.type("3\x1b[D1\r");
  ASSERT_TRUE(grovan.waitFor("  (3) L-inf METRIC \r\n? ")) << grovan.output();
  // "22", Backspace: the answer is 2.
  grovan.type("22\x7f\r");
  ASSERT_TRUE(grovan.waitFor("ANOTHER CASE (Y/N)? ")) << grovan.output();
  grovan.type("N\r");
  ASSERT_TRUE(grovan.waitFor("Hit any key to return to system")) << grovan.output();
  EXPECT_NE(grovan.output().find("\r\n\r\nSTOP in module GROVAN   at address "), std::string::npos)
      << grovan.output();
  EXPECT_FALSE(grovan.waitForExit(PtyRunner::Duration(300))) << "the pause waits for a key";
  grovan.type("x");
  const auto status = grovan.waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, exitedWith(0)) << testing::describe(*status);
  EXPECT_TRUE(testing::sameSettings(grovan.settingsBefore(), grovan.settingsNow()));
  EXPECT_EQ(testing::readFile(printerPath),
            testing::readFile(std::string(GROVAN_EXAMPLES_DIR) + "/method1_metric2.prn"));
}

TEST(TerminalSession, CtrlCAfterTheDigitBreaksOff) {
  PtyRunner grovan(GROVAN_BINARY, {"--printer", testing::makeTempFolder() + "/report.prn"});
  ASSERT_TRUE(grovan.started());
  ASSERT_TRUE(grovan.waitFor("  (8) FLEXIBLE STRATEGY\r\n? ")) << grovan.output();
  grovan.type("2\x03");
  ASSERT_TRUE(grovan.waitFor("Hit any key to return to system")) << grovan.output();
  testing::ScreenModel screen;
  screen.play(grovan.output());
  const std::vector<std::string> rows = screen.rows();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[rows.size() - 2], "? 2*Break*");
  EXPECT_EQ(rows.back(), "Hit any key to return to system");
  grovan.readFor(PtyRunner::Duration(300));  // keys typed during the pause's delay are dropped
  grovan.type(" ");
  const auto status = grovan.waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, exitedWith(130)) << testing::describe(*status);
  EXPECT_TRUE(testing::sameSettings(grovan.settingsBefore(), grovan.settingsNow()));
}

}  // namespace
}  // namespace grovan
