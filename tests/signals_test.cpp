// Signals that reach the real program on a terminal: SIGTERM, SIGHUP and
// SIGQUIT while it waits at a question or while it waits for a slow
// printer end it by that signal with the terminal put back; Ctrl+C typed
// while it prints takes effect at the next question, once the report is
// out.
#include <signal.h>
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

}  // namespace
}  // namespace grovan::testing
