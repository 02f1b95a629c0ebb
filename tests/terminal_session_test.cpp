// The real binary on a pseudo-terminal: the dialogue typed with the line
// editor, the report on a printer file, the stop and the exit pause; the
// window changing its size under a long answer, a stop and a continue from
// outside, the screen piped on, the function-key line and the Tab at the
// limit.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "devices/terminal_console.h"
#include "support/pty_runner.h"
#include "support/run_binary.h"
#include "support/screen_model.h"

namespace grovan {
namespace {

using namespace std::chrono_literals;
using testing::exitedWith;
using testing::PtyOptions;
using testing::PtyRunner;
using testing::ScreenModel;
using Rows = std::vector<std::string>;

const std::string CURSOR_HIDDEN = "\x1b[?25l";
const std::string CURSOR_UNDERLINE = "\x1b[4 q\x1b[?25h";
const std::string CURSOR_DEFAULT = "\x1b[0 q\x1b[?25h";
const std::string METHOD_PROMPT = "  (8) FLEXIBLE STRATEGY\r\n? ";

std::string printerFile() { return testing::makeTempFolder() + "/report.prn"; }

// Reads until nothing more has come for a while: the program waits for a
// key and everything it drew is in output().
void settle(PtyRunner& run) {
  for (std::size_t before = run.output().size();;) {
    run.readFor(150ms);
    if (run.output().size() == before) return;
    before = run.output().size();
  }
}

// Reads until `text` has come after the first `mark` bytes.
bool waitAfter(PtyRunner& run, std::size_t mark, std::string_view text) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (run.output().find(text, mark) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    run.readFor(10ms);
  }
  return true;
}

// The state letter of a process in /proc (R, S, T for stopped, ...).
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

bool waitForState(pid_t pid, char state) {
  for (int i = 0; i < 500; ++i) {
    if (processState(pid) == state) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// The index of the first row that starts with `start`, or -1.
int rowStarting(const Rows& rows, const std::string& start) {
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (rows[i].starts_with(start)) return static_cast<int>(i);
  return -1;
}

Rows rowsFrom(const Rows& rows, int start) { return Rows(rows.begin() + start, rows.end()); }

// Breaks off the run with Ctrl+C and answers the exit pause.
void breakOff(PtyRunner& run) {
  run.type("\x03");
  ASSERT_TRUE(run.waitFor("Hit any key to return to system")) << run.output();
  run.readFor(300ms);
  run.type(" ");
  const auto status = run.waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, exitedWith(130)) << testing::describe(*status);
  EXPECT_TRUE(testing::sameSettings(run.settingsBefore(), run.settingsNow()));
  EXPECT_EQ(run.output().find("grovan:"), std::string::npos)
      << "a break writes nothing to standard error";
}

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

// The first bytes of a run hide the cursor, before the first menu is
// drawn; it shows again only inside the answer line.
TEST(TerminalSession, TheCursorIsHiddenFromTheStart) {
  PtyRunner grovan(GROVAN_BINARY, {"--printer", printerFile()});
  ASSERT_TRUE(grovan.started());
  ASSERT_TRUE(grovan.waitFor(METHOD_PROMPT)) << grovan.output();
  settle(grovan);
  const std::string& shown = grovan.output();
  EXPECT_TRUE(shown.starts_with(CURSOR_HIDDEN + "\x1b[H\x1b[2J")) << shown;
  const std::size_t menu = shown.find(METHOD_PROMPT);
  EXPECT_EQ(shown.find("\x1b[?25h"), shown.find(CURSOR_UNDERLINE, menu) + 5)
      << "shown first at the answer line";
  breakOff(grovan);
}

// 150 characters typed on a window 100 columns wide, which then becomes 60
// columns wide and then 80: the line is drawn again at each width, once,
// with nothing stale below it, and later keys edit where the cursor shows.
TEST(TerminalSession, AResizeInTheMiddleOfALongAnswerDrawsTheLineAgainAtTheNewWidth) {
  PtyOptions options;
  options.columns = 100;
  options.rows = 30;
  PtyRunner grovan(GROVAN_BINARY, {"--printer", printerFile()}, options);
  ASSERT_TRUE(grovan.started());
  ASSERT_TRUE(grovan.waitFor(METHOD_PROMPT)) << grovan.output();
  const std::string ones(150, '1');
  grovan.type(ones);
  settle(grovan);
  ScreenModel screen(100, 30);
  screen.play(grovan.output());

  std::size_t mark = grovan.output().size();
  grovan.resize(60, 30);
  ASSERT_TRUE(waitAfter(grovan, mark, "\x1b[0J")) << "not drawn again";
  settle(grovan);
  grovan.type("2");
  settle(grovan);
  screen.resize(60, 30);
  screen.play(grovan.output().substr(mark));
  Rows rows = screen.rows();
  int start = rowStarting(rows, "? 1");
  ASSERT_GE(start, 0);
  EXPECT_EQ(rowsFrom(rows, start),
            (Rows{"? " + ones.substr(0, 58), ones.substr(58, 60), ones.substr(118) + "2"}));
  EXPECT_EQ(screen.cursorRow(), start + 2);
  EXPECT_EQ(screen.cursorColumn(), 33);

  mark = grovan.output().size();
  grovan.resize(80, 30);
  ASSERT_TRUE(waitAfter(grovan, mark, "\x1b[0J")) << "not drawn again";
  settle(grovan);
  grovan.type("\x1b[HX");  // Home, then X over the first character
  settle(grovan);
  screen.resize(80, 30);
  screen.play(grovan.output().substr(mark));
  rows = screen.rows();
  EXPECT_EQ(rowStarting(rows, "? 1"), -1) << "no stale copy of the line";
  start = rowStarting(rows, "? X");
  ASSERT_GE(start, 0);
  EXPECT_EQ(rowsFrom(rows, start), (Rows{"? X" + ones.substr(1, 77), ones.substr(78) + "2"}));
  EXPECT_EQ(screen.cursorRow(), start);
  EXPECT_EQ(screen.cursorColumn(), 3);
  breakOff(grovan);
}

// A window of 6 rows of 20 columns, smaller than the line: Home shows the
// line's first row at the top with the cursor on it, End its last row at
// the bottom.
// tmux re-wraps the rows of a long line when its window changes width,
// and carries the cursor along, where xterm keeps its rows: a 150-character
// answer after a shrink from 100 to 60 columns and a widening back shows
// once, whole, with no stale rows (the menu's "(1)" is the 151st "1").
class Tmux {
 public:
  Tmux() : socket_("grovan-test-" + std::to_string(getpid())) {}
  ~Tmux() { (void)run("kill-server"); }
  static bool available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }
  bool run(const std::string& arguments) const {
    return std::system(("tmux -L " + socket_ + " -f /dev/null " + arguments + " >/dev/null 2>&1")
                           .c_str()) == 0;
  }
  std::string pane() const {
    const std::string command = "tmux -L " + socket_ + " capture-pane -p -t grovan 2>/dev/null";
    std::string shown;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char bytes[4096];
      for (std::size_t got; (got = std::fread(bytes, 1, sizeof bytes, pipe)) > 0;)
        shown.append(bytes, got);
      pclose(pipe);
    }
    return shown;
  }
  // Waits until the pane shows `ones` characters "1"; what it shows then.
  std::string waitForOnes(std::size_t ones) const {
    std::string shown;
    for (int i = 0; i < 100; ++i) {
      shown = pane();
      if (static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '1')) == ones) break;
      std::this_thread::sleep_for(30ms);
    }
    return shown;
  }

 private:
  std::string socket_;
};

std::size_t onesIn(const std::string& shown) {
  return static_cast<std::size_t>(std::count(shown.begin(), shown.end(), '1'));
}

TEST(TerminalSession, AResizeUnderATerminalThatRewrapsItsRowsLeavesNoStaleRows) {
  if (!Tmux::available()) GTEST_SKIP() << "tmux is not installed";
  Tmux tmux;
  const std::string printer = printerFile();
  ASSERT_TRUE(tmux.run("new-session -d -s grovan -x 100 -y 30 '" + std::string(GROVAN_BINARY) +
                       " --printer " + printer + "'"));
  std::string shown;
  for (int i = 0; i < 200 && shown.find("(8) FLEXIBLE STRATEGY\n?") == std::string::npos; ++i) {
    std::this_thread::sleep_for(20ms);
    shown = tmux.pane();
  }
  ASSERT_NE(shown.find("(8) FLEXIBLE STRATEGY\n?"), std::string::npos) << shown;
  ASSERT_TRUE(tmux.run("send-keys -t grovan -l " + std::string(150, '1')));
  shown = tmux.waitForOnes(151);
  ASSERT_EQ(onesIn(shown), 151u) << shown;
  for (int width : {60, 100, 37, 80}) {
    ASSERT_TRUE(tmux.run("resize-window -t grovan -x " + std::to_string(width) + " -y 30"));
    std::this_thread::sleep_for(300ms);  // the redraw comes after the window's change
    shown = tmux.waitForOnes(151);
    const std::size_t start = shown.find("? 1");
    ASSERT_NE(start, std::string::npos) << width << " columns:\n" << shown;
    EXPECT_EQ(shown.find("? 1", start + 1), std::string::npos) << width << " columns:\n" << shown;
    // At 37 columns tmux keeps the cursor's row and the menu's first rows
    // go into its history: the answer's 150 are all on the screen.
    EXPECT_EQ(onesIn(shown.substr(start)), 150u) << width << " columns:\n" << shown;
  }
}

TEST(TerminalSession, HomeOnAWindowSmallerThanTheLineShowsTheCursorOnTheFirstRow) {
  PtyOptions options;
  options.columns = 20;
  options.rows = 6;
  PtyRunner grovan(GROVAN_BINARY, {"--printer", printerFile()}, options);
  ASSERT_TRUE(grovan.started());
  ASSERT_TRUE(grovan.waitFor(METHOD_PROMPT)) << grovan.output();
  const std::string text = std::string(100, '1') + std::string(50, '2');
  grovan.type(text);
  settle(grovan);
  grovan.type("\x1b[H");
  settle(grovan);
  ScreenModel screen(20, 6);
  screen.play(grovan.output());
  EXPECT_EQ(screen.screenRows()[0], "? " + text.substr(0, 18));
  EXPECT_EQ(screen.cursorScreenRow(), 0);
  EXPECT_EQ(screen.cursorColumn(), 2);

  const std::size_t mark = grovan.output().size();
  grovan.type("\x1b[F");  // End
  settle(grovan);
  screen.play(grovan.output().substr(mark));
  EXPECT_EQ(screen.screenRows(),
            (Rows{text.substr(38, 20), text.substr(58, 20), text.substr(78, 20),
                  text.substr(98, 20), text.substr(118, 20), text.substr(138)}));
  EXPECT_EQ(screen.cursorScreenRow(), 5);
  EXPECT_EQ(screen.cursorColumn(), 12);
  breakOff(grovan);
}

// SIGTSTP, SIGTTIN and SIGTTOU from outside while an answer is typed: the
// terminal is as it was while the program is stopped; after SIGCONT it is
// raw again, the cursor shaped again, the line drawn again, and the answer
// goes on from where it was.
TEST(TerminalSession, StopAndContinueAroundAQuestion) {
  PtyOptions options;
  options.asShellJob = true;
  PtyRunner grovan(GROVAN_BINARY, {"--printer", printerFile()}, options);
  ASSERT_TRUE(grovan.started());
  ASSERT_TRUE(grovan.waitFor(METHOD_PROMPT)) << grovan.output();
  grovan.type("12");
  settle(grovan);
  const termios raw = rawSettings(grovan.settingsBefore());
  EXPECT_TRUE(testing::sameSettings(grovan.settingsNow(), raw));
  for (int signal : {SIGTSTP, SIGTTIN, SIGTTOU}) {
    const std::size_t mark = grovan.output().size();
    grovan.sendSignal(signal);
    ASSERT_TRUE(waitForState(grovan.pid(), 'T')) << strsignal(signal) << ": not stopped";
    grovan.readFor(100ms);
    EXPECT_TRUE(testing::sameSettings(grovan.settingsNow(), grovan.settingsBefore()))
        << strsignal(signal) << ": the terminal is not back while stopped";
    EXPECT_EQ(grovan.output().substr(mark), CURSOR_DEFAULT) << strsignal(signal);

    const std::size_t stopped = grovan.output().size();
    grovan.sendSignal(SIGCONT);
    ASSERT_TRUE(waitAfter(grovan, stopped, "? 12")) << grovan.output().substr(stopped);
    settle(grovan);
    EXPECT_NE(processState(grovan.pid()), 'T');
    EXPECT_TRUE(testing::sameSettings(grovan.settingsNow(), raw)) << strsignal(signal);
    EXPECT_NE(grovan.output().find(CURSOR_UNDERLINE, stopped), std::string::npos)
        << strsignal(signal) << ": the cursor is not shaped again";
    ScreenModel screen;
    screen.play(grovan.output());
    EXPECT_EQ(screen.rows().back(), "? 12") << strsignal(signal);
    EXPECT_EQ(screen.cursorColumn(), 4);
  }
  grovan.type("\x7f\r");  // the answer is 1
  ASSERT_TRUE(grovan.waitFor("  (3) L-inf METRIC \r\n? ")) << grovan.output();
  breakOff(grovan);
}

// Started without a shell (a process group that no one could continue),
// the system drops the stop: the program takes the terminal back at once,
// raw, draws the line again and goes on.
TEST(TerminalSession, AStopTheSystemDropsLeavesTheProgramGoingOn) {
  PtyRunner grovan(GROVAN_BINARY, {"--printer", printerFile()});
  ASSERT_TRUE(grovan.started());
  ASSERT_TRUE(grovan.waitFor(METHOD_PROMPT)) << grovan.output();
  grovan.type("12");
  settle(grovan);
  const std::size_t mark = grovan.output().size();
  grovan.sendSignal(SIGTSTP);
  ASSERT_TRUE(waitAfter(grovan, mark, "? 12")) << grovan.output().substr(mark);
  settle(grovan);
  EXPECT_NE(processState(grovan.pid()), 'T');
  EXPECT_TRUE(testing::sameSettings(grovan.settingsNow(), rawSettings(grovan.settingsBefore())));
  grovan.type("\x7f\r");
  ASSERT_TRUE(grovan.waitFor("  (3) L-inf METRIC \r\n? ")) << grovan.output();
  breakOff(grovan);
}

// Standard input the terminal, standard output a pipe (grovan | tee log):
// the pipe gets the live dialogue, with CR LF line ends and every key shown
// as it is typed, and replays like the terminal session; no exit pause,
// since the screen is not a terminal.
TEST(TerminalSession, StandardOutputToAPipeGetsTheLiveDialogue) {
  PtyOptions options;
  options.outputToPipe = true;
  const std::string printerPath = printerFile();
  PtyRunner grovan(GROVAN_BINARY, {"--printer", printerPath}, options);
  ASSERT_TRUE(grovan.started());
  ASSERT_TRUE(grovan.waitFor(METHOD_PROMPT)) << grovan.output();
  EXPECT_TRUE(grovan.output().starts_with(CURSOR_HIDDEN + "\x1b[H\x1b[2J\r\n")) << grovan.output();
  const std::size_t mark = grovan.output().size();
  grovan.type("3");
  EXPECT_TRUE(waitAfter(grovan, mark, "3")) << "a typed key is shown before Enter";
  grovan.type("\x1b[D1\r");
  ASSERT_TRUE(grovan.waitFor("  (3) L-inf METRIC \r\n? ")) << grovan.output();
  grovan.type("2\r");
  ASSERT_TRUE(grovan.waitFor("ANOTHER CASE (Y/N)? ")) << grovan.output();
  grovan.type("N\r");
  const auto status = grovan.waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, exitedWith(0)) << testing::describe(*status);
  EXPECT_TRUE(testing::sameSettings(grovan.settingsBefore(), grovan.settingsNow()));
  EXPECT_EQ(grovan.output().find("Hit any key"), std::string::npos);
  EXPECT_TRUE(grovan.output().ends_with("\r\n" + CURSOR_DEFAULT)) << grovan.output();
  EXPECT_EQ(grovan.terminalOutput(), "") << "the stop writes nothing to standard error";
  ScreenModel screen;
  screen.play(grovan.output());
  Rows rows = screen.rows();
  rows.erase(rows.begin(), rows.begin() + rowStarting(rows, "  (8) FLEXIBLE STRATEGY") + 1);
  ASSERT_GE(rows.size(), 13u);
  EXPECT_EQ(Rows(rows.begin(), rows.begin() + 3), (Rows{"? 1", "", ""}));
  EXPECT_EQ(rows[7], "? 2");
  EXPECT_EQ(rows[9], "ANOTHER CASE (Y/N)? N");
  EXPECT_TRUE(rows[12].starts_with("STOP in module GROVAN   at address ")) << rows[12];
  EXPECT_EQ(testing::readFile(printerPath),
            testing::readFile(std::string(GROVAN_EXAMPLES_DIR) + "/method1_metric2.prn"));
}

// On a window of 12 rows the answer's second row is the bottom row; Ctrl+T
// scrolls the line up by one row so that the function-key line under it
// covers none of it, and typing goes on above the key line.
TEST(TerminalSession, TheFunctionKeyLineNeverCoversTheAnswer) {
  PtyOptions options;
  options.rows = 12;
  PtyRunner grovan(GROVAN_BINARY, {"--printer", printerFile()}, options);
  ASSERT_TRUE(grovan.started());
  ASSERT_TRUE(grovan.waitFor(METHOD_PROMPT)) << grovan.output();
  const std::string ones(150, '1');
  grovan.type(ones);
  settle(grovan);
  grovan.type("\x14");  // Ctrl+T
  settle(grovan);
  ScreenModel screen(80, 12);
  screen.play(grovan.output());
  Rows rows = screen.screenRows();
  EXPECT_EQ(rows[9], "? " + ones.substr(0, 78));
  EXPECT_EQ(rows[10], ones.substr(78));
  EXPECT_TRUE(rows[11].starts_with("1 ")) << rows[11];
  EXPECT_EQ(screen.cursorScreenRow(), 10);
  EXPECT_EQ(screen.cursorColumn(), 72);

  const std::size_t mark = grovan.output().size();
  grovan.type(std::string(9, '2'));  // to the end of the row and onto the next
  settle(grovan);
  screen.play(grovan.output().substr(mark));
  rows = screen.screenRows();
  EXPECT_EQ(rows[8], "? " + ones.substr(0, 78));
  EXPECT_EQ(rows[9], ones.substr(78) + "22222222");
  EXPECT_EQ(rows[10], "2");
  EXPECT_TRUE(rows[11].starts_with("1 ")) << rows[11];
  EXPECT_EQ(screen.cursorScreenRow(), 10);
  EXPECT_EQ(screen.cursorColumn(), 1);
  breakOff(grovan);
}

// A Tab in overwrite mode five characters before the end of a full line:
// its five blanks go in, the sixth beeps, and the screen shows the change
// at once.
TEST(TerminalSession, ATabThatFitsOnlyInPartAtTheLimitIsShown) {
  PtyRunner grovan(GROVAN_BINARY, {"--printer", printerFile()});
  ASSERT_TRUE(grovan.started());
  ASSERT_TRUE(grovan.waitFor(METHOD_PROMPT)) << grovan.output();
  const std::string full(255, 'x');
  grovan.type(full + "\x1b[H");
  for (int i = 0; i < 250; ++i) grovan.type("\x1b[C");
  settle(grovan);
  const std::size_t mark = grovan.output().size();
  grovan.type("\t");
  ASSERT_TRUE(waitAfter(grovan, mark, "\a"));
  settle(grovan);
  ScreenModel screen;
  screen.play(grovan.output());
  const Rows rows = screen.rows();
  const int start = rowStarting(rows, "? x");
  ASSERT_GE(start, 0);
  EXPECT_EQ(rowsFrom(rows, start), (Rows{"? " + full.substr(0, 78), full.substr(0, 80),
                                         full.substr(0, 80), full.substr(0, 12)}));
  EXPECT_EQ(screen.cursorRow(), start + 3);
  EXPECT_EQ(screen.cursorColumn(), 17);
  breakOff(grovan);
}

}  // namespace
}  // namespace grovan
