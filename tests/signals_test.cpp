// Signals that reach the real program on a terminal: SIGTERM, SIGHUP and
// SIGQUIT while it waits at a question or while it waits for a slow
// printer end it by that signal with the terminal put back; during the
// exit pause they end the pause instead, and the run ends as after a key.
// Ctrl+C typed while it prints takes effect at the next question, once the
// report is out.  A signal ignored at start stays ignored, and SIGINT ends
// the reading of a data file that never ends.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "devices/signals.h"
#include "support/piped_session.h"
#include "support/pty_runner.h"
#include "support/run_binary.h"
#include "support/slow_fifo.h"

namespace grovan::testing {
namespace {

using namespace std::chrono_literals;

const int ENDING_SIGNALS[] = {SIGTERM, SIGHUP, SIGQUIT};

std::string exampleReport() {
  return readFile(std::string(GROVAN_EXAMPLES_DIR) + "/method1_metric2.prn");
}

struct Folder {
  std::string path = makeTempFolder();
  ~Folder() {
    std::remove((path + "/printer").c_str());
    rmdir(path.c_str());
  }
  std::string printer() const { return path + "/printer"; }
};

// The terminal is as it was, and after `mark` the cursor was given back
// its default shape and made visible, and not hidden again.
void expectTerminalPutBack(const PtyRunner& run, std::size_t mark, const std::string& what) {
  EXPECT_TRUE(sameSettings(run.settingsBefore(), run.settingsNow())) << what;
  const std::string after = run.output().substr(mark);
  const std::size_t restored = after.rfind(CURSOR_DEFAULT_SEQUENCE);
  ASSERT_NE(restored, std::string::npos) << what << ": no visible cursor after the signal";
  EXPECT_EQ(after.find("\x1b[?25l", restored), std::string::npos) << what << ": hidden again";
}

// Waits until the process sleeps in the kernel (blocked in a read or a
// write); true when it does.
bool blockedInTheKernel(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidField, name, state;
    stat >> pidField >> name >> state;
    if (state == "S") return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// Reads until `text` has come after the first `mark` bytes of output.
bool waitAfter(PtyRunner& run, std::size_t mark, std::string_view text,
               std::chrono::milliseconds timeout = 5s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (run.output().find(text, mark) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    run.readFor(10ms);
  }
  return true;
}

// Types the answer and Enter, and reads until the answer's line and the
// empty line after it are shown.
void answer(PtyRunner& run, const std::string& text) {
  const std::size_t mark = run.output().size();
  run.type(text + "\r");
  ASSERT_TRUE(waitAfter(run, mark, "\r\n\r\n")) << run.output();
}

// The screen's text without the cursor moves that the line editor writes
// around it: the sequences ESC [ ... final byte, and a CR that does not
// begin a line end.
std::string withoutControlSequences(const std::string& screen) {
  std::string text;
  for (std::size_t i = 0; i < screen.size(); ++i) {
    if (screen[i] == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
      i += 2;
      while (i < screen.size() && !(screen[i] >= 0x40 && screen[i] <= 0x7e)) ++i;
      continue;
    }
    if (screen[i] == '\r' && (i + 1 == screen.size() || screen[i + 1] != '\n')) continue;
    text.push_back(screen[i]);
  }
  return text;
}

int writeOutFd = -1;
void writeOutMark() { (void)!::write(writeOutFd, "written out;", 12); }

// An ending signal that comes while it is deferred waits until the
// deferral ends; then its handler calls the ending write-out first, and the
// program ends by that signal.
TEST(Signals, EndingSignalDeferredThenWritesOutBeforeTheEnd) {
  for (int signal : ENDING_SIGNALS) {
    int marks[2];
    ASSERT_EQ(pipe(marks), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(marks[0]);
      writeOutFd = marks[1];
      installSignalHandlers();
      setEndingWriteOut(writeOutMark);
      {
        EndingSignalsDeferred deferred;
        raise(signal);
        (void)!::write(marks[1], "deferred;", 9);
      }
      (void)!::write(marks[1], "not ended;", 10);
      _exit(0);
    }
    close(marks[1]);
    std::string seen;
    char bytes[64];
    for (ssize_t n; (n = read(marks[0], bytes, sizeof bytes)) > 0;) seen.append(bytes, n);
    close(marks[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(seen, "deferred;written out;") << strsignal(signal);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal);
  }
}

// A pseudo-terminal run at the method question.
void startAtMethodQuestion(PtyRunner& run) {
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.waitFor("(8) FLEXIBLE STRATEGY")) << run.output();
  ASSERT_TRUE(run.waitFor("? ")) << run.output();
}

TEST(Signals, EndingSignalAtAQuestionEndsTheProgramAndPutsTheTerminalBack) {
  for (int signal : ENDING_SIGNALS) {
    for (bool halfTyped : {false, true}) {
      const std::string what =
          std::string(strsignal(signal)) + (halfTyped ? ", answer half typed" : "");
      Folder folder;
      PtyRunner run(GROVAN_BINARY, {"--printer", folder.printer()});
      startAtMethodQuestion(run);
      if (halfTyped) {
        const std::size_t typed = run.output().size();
        run.type("2");
        ASSERT_TRUE(waitAfter(run, typed, "2")) << run.output();
      }
      ASSERT_TRUE(blockedInTheKernel(run.pid())) << what;
      const std::size_t mark = run.output().size();
      run.sendSignal(signal);
      const std::optional<ExitStatus> status = run.waitForExit(5s);
      ASSERT_TRUE(status.has_value()) << what << ": still running";
      EXPECT_EQ(*status, killedBy(signal)) << what << ": " << describe(*status);
      expectTerminalPutBack(run, mark, what);
      EXPECT_NE(access(folder.printer().c_str(), F_OK), 0) << what << ": the printer was opened";
    }
  }
}

TEST(Signals, EndingSignalWhileWaitingForASlowPrinterEndsTheProgramAndPutsTheTerminalBack) {
  for (int signal : ENDING_SIGNALS) {
    const std::string what = strsignal(signal);
    Folder folder;
    SlowFifo fifo(folder.printer(), true);
    ASSERT_TRUE(fifo.ok());
    ASSERT_GT(fifo.fillerSize(), 0u);
    PtyRunner run(GROVAN_BINARY, {"--printer", fifo.path()});
    startAtMethodQuestion(run);
    answer(run, "1");
    ASSERT_TRUE(run.waitFor("(3) L-inf METRIC")) << run.output();
    answer(run, "2");
    run.readFor(200ms);
    ASSERT_TRUE(blockedInTheKernel(run.pid())) << what;
    ASSERT_EQ(run.output().find("ANOTHER CASE"), std::string::npos) << "the FIFO did not stall it";
    const std::size_t mark = run.output().size();
    run.sendSignal(signal);
    const std::optional<ExitStatus> status = run.waitForExit(5s);
    ASSERT_TRUE(status.has_value()) << what << ": still running";
    EXPECT_EQ(*status, killedBy(signal)) << what << ": " << describe(*status);
    expectTerminalPutBack(run, mark, what);
  }
}

// Ctrl+C is a key: typed while the report waits for the printer it is
// read at the closing question, after the whole report is out.
TEST(Signals, CtrlCWhilePrintingTakesEffectAtTheNextQuestion) {
  Folder folder;
  SlowFifo fifo(folder.printer(), true);
  ASSERT_TRUE(fifo.ok());
  PtyRunner run(GROVAN_BINARY, {"--printer", fifo.path()});
  startAtMethodQuestion(run);
  answer(run, "1");
  ASSERT_TRUE(run.waitFor("(3) L-inf METRIC")) << run.output();
  answer(run, "2");
  ASSERT_TRUE(blockedInTheKernel(run.pid()));
  run.type("\x03");
  run.readFor(400ms);
  EXPECT_EQ(run.output().find("*Break*"), std::string::npos) << "the break cut the report short";
  EXPECT_FALSE(run.waitForExit(0ms).has_value());

  std::string printed;
  std::thread reader([&] { printed = fifo.readToEnd(15s); });
  const bool broke = run.waitFor("Hit any key to return to system", 10s);
  if (broke) {
    run.readFor(300ms);  // the pause drops keys typed ahead for a moment
    run.type("x");
  }
  const std::optional<ExitStatus> status = run.waitForExit(5s);
  if (!status) run.sendSignal(SIGKILL);
  reader.join();
  EXPECT_TRUE(broke) << run.output();
  const std::string text = withoutControlSequences(run.output());
  EXPECT_NE(text.find("ANOTHER CASE (Y/N)? *Break*\r\nHit any key to return to system"),
            std::string::npos)
      << text;
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, exitedWith(130)) << describe(*status);
  EXPECT_EQ(printed, exampleReport());
  EXPECT_TRUE(sameSettings(run.settingsBefore(), run.settingsNow()));
}

// Redirected, a SIGINT is the break key: the report is finished first,
// then the next read of an answer breaks off, and the program ends by
// SIGINT so that a calling shell sees it.
TEST(Signals, SigintWhileRedirectedAndPrintingTakesEffectAtTheNextAnswer) {
  Folder folder;
  SlowFifo fifo(folder.printer(), true);
  ASSERT_TRUE(fifo.ok());
  PipedSession session(GROVAN_BINARY, {"--printer", fifo.path()});
  ASSERT_TRUE(session.send("1\n2\nN\n"));
  ASSERT_TRUE(session.waitFor("? 2\n\n")) << session.screen();
  ASSERT_TRUE(blockedInTheKernel(session.pid()));
  session.sendSignal(SIGINT);
  EXPECT_FALSE(session.waitFor("*Break*", 300ms)) << "the break cut the report short";
  const std::string printed = fifo.readToEnd(10s);
  const std::optional<ExitStatus> status = session.waitForExit(5s);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, killedBy(SIGINT)) << describe(*status);
  EXPECT_EQ(printed, exampleReport());
  const std::string ending = "? 2\n\nANOTHER CASE (Y/N)? *Break*";
  const std::string& screen = session.screen();
  ASSERT_GE(screen.size(), ending.size()) << screen;
  EXPECT_EQ(screen.substr(screen.size() - ending.size()), ending);
  EXPECT_EQ(session.errors(), "") << "a break writes nothing to standard error";
}

// Under nohup, or as a background job of a shell without job control, the
// program starts with some of these signals ignored: they stay ignored, and
// the run ends with the same report and exit code as without them.
TEST(Signals, ASignalIgnoredAtStartStaysIgnored) {
  const std::string screen =
      maskAddresses(readFile(std::string(GROVAN_EXAMPLES_DIR) + "/method1_metric2.screen"));
  for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGTERM}) {
    const std::string what = strsignal(signal);
    Folder folder;
    ChildSetup setup;
    setup.ignoredSignals = {signal};
    PipedSession session(GROVAN_BINARY, {"--printer", folder.printer()}, setup);
    ASSERT_TRUE(session.send("1\n"));
    ASSERT_TRUE(session.waitFor("(3) L-inf METRIC \n? ")) << what << ": " << session.screen();
    ASSERT_TRUE(blockedInTheKernel(session.pid())) << what;
    session.sendSignal(signal);
    std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(session.send("2\nN\n")) << what << ": the signal ended it";
    session.closeInput();
    const std::optional<ExitStatus> status = session.waitForExit(10s);
    ASSERT_TRUE(status.has_value()) << what << ": still running";
    EXPECT_EQ(*status, exitedWith(0)) << what << ": " << describe(*status);
    EXPECT_EQ(maskAddresses(session.screen()), screen) << what;
    EXPECT_EQ(readFile(folder.printer()), exampleReport()) << what;
  }
}

// The exit pause after a fault and after the stop: a SIGTERM, SIGHUP or
// SIGQUIT ends the pause as a key would.  The terminal comes back, the
// fault's cause still reaches standard error and the exit code is the
// end's, not the signal's.
TEST(Signals, EndingSignalDuringTheExitPauseEndsThePauseAsAKey) {
  struct End {
    const char* name;
    bool fault;  // the printer cannot be opened; otherwise the stop after "N"
  };
  for (const End end : {End{"fault", true}, End{"stop", false}}) {
    for (int signal : ENDING_SIGNALS) {
      const std::string what = std::string(end.name) + ", " + strsignal(signal);
      Folder folder;
      const std::string printer = end.fault ? folder.path + "/no/such/folder" : folder.printer();
      PtyRunner run(GROVAN_BINARY, {"--printer", printer});
      startAtMethodQuestion(run);
      answer(run, "1");
      ASSERT_TRUE(run.waitFor("(3) L-inf METRIC")) << run.output();
      if (end.fault) {
        run.type("2\r");
      } else {
        answer(run, "2");
        ASSERT_TRUE(run.waitFor("ANOTHER CASE (Y/N)? ")) << run.output();
        run.type("N\r");
      }
      ASSERT_TRUE(run.waitFor("Hit any key to return to system")) << what << ": " << run.output();
      run.readFor(200ms);  // past the pause's first moment, in the wait for a key
      ASSERT_TRUE(blockedInTheKernel(run.pid())) << what;
      const std::size_t mark = run.output().size();
      run.sendSignal(signal);
      const std::optional<ExitStatus> status = run.waitForExit(5s);
      ASSERT_TRUE(status.has_value()) << what << ": still running";
      EXPECT_EQ(*status, exitedWith(end.fault ? 1 : 0)) << what << ": " << describe(*status);
      expectTerminalPutBack(run, mark, what);
      const std::string after = run.output().substr(mark);
      if (end.fault)
        EXPECT_NE(after.find("grovan: Device unavailable: " + printer +
                             ": No such file or directory\r\n"),
                  std::string::npos)
            << what << ": " << after;
      else
        EXPECT_EQ(after.find("grovan:"), std::string::npos) << what << ": " << after;
    }
  }
}

// A FIFO whose writer never ends its line: the data file is read for ever,
// and a SIGINT (Ctrl+C at the terminal, which is not raw yet) ends the
// program at once, with nothing shown and no printer opened: exit code
// 130 on a terminal, the SIGINT itself when standard input is redirected.
class EndlessDataFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkfifo(data().c_str(), 0600), 0);
    writer_ = ::open(data().c_str(), O_RDWR);  // the program's open does not wait for a writer
    ASSERT_GE(writer_, 0);
    ASSERT_EQ(::write(writer_, "a,1,2", 5), 5);
  }
  void TearDown() override {
    if (writer_ >= 0) ::close(writer_);
    std::remove(data().c_str());
  }
  std::string data() const { return folder_.path + "/endless.data"; }
  std::string printer() const { return folder_.printer(); }
  bool printerMade() const { return access(printer().c_str(), F_OK) == 0; }

 private:
  Folder folder_;
  int writer_ = -1;
};

TEST_F(EndlessDataFile, CtrlCOnTheTerminalEndsTheReadingWithExitCode130) {
  PtyRunner run(GROVAN_BINARY, {"--data", data(), "--printer", printer()});
  ASSERT_TRUE(run.started());
  run.readFor(100ms);
  ASSERT_TRUE(blockedInTheKernel(run.pid()));
  run.type("\x03");
  const std::optional<ExitStatus> status = run.waitForExit(2s);
  ASSERT_TRUE(status.has_value()) << "still reading";
  EXPECT_EQ(*status, exitedWith(130)) << describe(*status);
  EXPECT_EQ(run.output().find("\x1b"), std::string::npos)
      << "something was shown: " << run.output();
  EXPECT_TRUE(sameSettings(run.settingsBefore(), run.settingsNow()));
  EXPECT_FALSE(printerMade());
}

TEST_F(EndlessDataFile, ASigintWithRedirectedInputEndsTheReadingAsASigint) {
  PipedSession session(GROVAN_BINARY, {"--data", data(), "--printer", printer()});
  ASSERT_TRUE(session.send("1\n2\nN\n"));
  ASSERT_TRUE(blockedInTheKernel(session.pid()));
  session.sendSignal(SIGINT);
  const std::optional<ExitStatus> status = session.waitForExit(2s);
  ASSERT_TRUE(status.has_value()) << "still reading";
  EXPECT_EQ(*status, killedBy(SIGINT)) << describe(*status);
  EXPECT_EQ(session.screen(), "");
  EXPECT_EQ(session.errors(), "");
  EXPECT_FALSE(printerMade());
}

}  // namespace
}  // namespace grovan::testing
