// End-to-end runs of the real binary with redirected input: the screen
// bytes and the printer bytes of whole sessions.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/argument_vector.h"
#include "support/run_binary.h"

namespace grovan {
namespace {

using testing::BinaryRun;
using testing::maskAddresses;
using testing::readFile;
using testing::runGrovan;

struct Session {
  BinaryRun run;
  std::string printer;
};

Session runSession(const std::string& input) {
  const std::string folder = testing::makeTempFolder();
  const std::string printerPath = folder + "/printer.prn";
  Session session{runGrovan({"--printer", printerPath}, input), ""};
  session.printer = readFile(printerPath);
  session.run.screen = maskAddresses(session.run.screen);
  return session;
}

// The two worked examples, computed independently of this code.
TEST(MainProgram, WorkedExamplesByteForByte) {
  for (const std::string name : {"method1_metric2", "method7"}) {
    const std::string base = std::string(GROVAN_EXAMPLES_DIR) + "/" + name;
    const Session session = runSession(readFile(base + ".in"));
    EXPECT_EQ(session.run.exitCode, 0) << name;
    EXPECT_EQ(session.run.screen, readFile(base + ".screen")) << name;
    EXPECT_EQ(session.printer, readFile(base + ".prn")) << name;
    EXPECT_EQ(session.run.errors, "") << name;
  }
}

// The worked examples on data files, computed independently of this code.
TEST(MainProgram, DataFileExamplesByteForByte) {
  for (const std::string name : {"data_seven", "data_two"}) {
    const std::string base = std::string(GROVAN_EXAMPLES_DIR) + "/" + name;
    const std::string folder = testing::makeTempFolder();
    const std::string printerPath = folder + "/printer.prn";
    const BinaryRun run =
        runGrovan({"--printer", printerPath, "--data", base + ".data"}, readFile(base + ".in"));
    EXPECT_EQ(run.exitCode, 0) << name;
    EXPECT_EQ(maskAddresses(run.screen), readFile(base + ".screen")) << name;
    EXPECT_EQ(readFile(printerPath), readFile(base + ".prn")) << name;
    EXPECT_EQ(run.errors, "") << name;
  }
}

// Sessions recorded once from this program and checked by eye; the files
// are tests/golden/sessions/NAME.{in,screen,prn}.
TEST(MainProgram, GoldenSessions) {
  struct Case {
    const char* name;
    int exitCode;
  };
  const Case cases[] = {
      {"method8_alpha065_metric1", 0},
      {"three_analyses", 0},
      {"out_of_range_answers", 0},
      {"refused_answer", 0},
      {"closing_answers", 0},
      {"fractional_answers", 0},
      {"method_7_5_never_set_alpha", 0},
      {"input_ends_early", 1},
  };
  for (const Case& c : cases) {
    const std::string base = std::string(GROVAN_GOLDEN_DIR) + "/sessions/" + c.name;
    const Session session = runSession(readFile(base + ".in"));
    EXPECT_EQ(session.run.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(session.run.screen, readFile(base + ".screen")) << c.name;
    EXPECT_EQ(session.printer, readFile(base + ".prn")) << c.name;
  }
}

TEST(MainProgram, CommandLine) {
  struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    bool toStdout;  // the text goes to standard output (else standard error)
    const char* starts;
  };
  const Case cases[] = {
      {{"--help"}, 0, true, "usage: grovan [--printer PATH] [--data FILE [--header]"},
      {{"--version"}, 0, true, "grovan 1.0.0\n"},
      {{"--bogus"}, 2, false, "grovan: unknown argument '--bogus'"},
      {{"--printer"}, 2, false, "grovan: option '--printer' needs a path"},
      {{"report.prn"}, 2, false, "grovan: unknown argument 'report.prn'"},
      {{"--printer=x.prn", "--printer", "y.prn"},
       2,
       false,
       "grovan: option '--printer' given twice"},
      {{"--data="}, 2, false, "grovan: option '--data' needs a file"},
  };
  for (const Case& c : cases) {
    const BinaryRun run = runGrovan(c.arguments, "1\n2\nN\n");
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments[0];
    const std::string& text = c.toStdout ? run.screen : run.errors;
    EXPECT_EQ(text.rfind(c.starts, 0), 0u) << c.arguments[0] << ": " << text;
    EXPECT_EQ((c.toStdout ? run.errors : run.screen), "")
        << "nothing else happens: " << c.arguments[0];
  }
}

TEST(MainProgram, MissingDefaultPrinterIsDeviceUnavailableAfterTheDialogue) {
  struct stat info {};
  if (stat("/dev/lp0", &info) == 0) GTEST_SKIP() << "this machine has /dev/lp0";
  const BinaryRun run = runGrovan({}, "1\n2\nN\n");
  EXPECT_EQ(run.exitCode, 1);
  const std::string screen = maskAddresses(run.screen);
  EXPECT_NE(screen.find("? 2\n\n\nDevice unavailable in module GROVAN   at address hhhh:hhhh\n"),
            std::string::npos)
      << screen;
  EXPECT_EQ(screen.find("ANOTHER CASE"), std::string::npos);
  EXPECT_EQ(run.errors, "grovan: Device unavailable: /dev/lp0: No such file or directory\n");
}

// After a fault one line on standard error names it, and for a printer
// condition the printer's path and the system's reason; the stop writes
// nothing there.
TEST(MainProgram, StandardErrorNamesTheCauseOfAFault) {
  const std::string folder = testing::makeTempFolder();
  const std::string missing = folder + "/missing/report.prn";
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    std::string input;
    int exitCode;
    std::string errors;
  } cases[] = {
      {"stop", {"--printer", folder + "/report.prn"}, "1\n2\nN\n", 0, ""},
      {"input past end",
       {"--printer", folder + "/report.prn"},
       "1\n",
       1,
       "grovan: Input past end\n"},
      {"printer in a missing folder",
       {"--printer", missing},
       "1\n2\nN\n",
       1,
       "grovan: Device unavailable: " + missing + ": No such file or directory\n"},
      {"printer out of paper",
       {"--printer", "/dev/full"},
       "1\n2\nN\n",
       1,
       "grovan: Out of paper: /dev/full: No space left on device\n"},
  };
  for (const auto& c : cases) {
    const BinaryRun run = runGrovan(c.arguments, c.input);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
    EXPECT_EQ(run.errors, c.errors) << c.name;
  }
}

// The line on standard error never kills the program: with standard error a
// pipe whose reader has gone, a fault still ends with its exit code, not
// with SIGPIPE.
TEST(MainProgram, AClosedStandardErrorDoesNotKillTheProgram) {
  const std::string folder = testing::makeTempFolder();
  const std::string input = folder + "/stdin";
  testing::writeFile(input, "1\n");  // input past end at the second question
  testing::CommandLine command(GROVAN_BINARY, {"--printer", folder + "/report.prn"});
  int errorPipe[2];
  ASSERT_EQ(pipe(errorPipe), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it, whatever the test runner ignores
    close(errorPipe[0]);       // no reader
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(errorPipe[1], 2);
    command.exec();
    _exit(127);
  }
  close(errorPipe[0]);
  close(errorPipe[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST(MainProgram, PrinterFileIsAppendedTo) {
  const std::string folder = testing::makeTempFolder();
  const std::string printerPath = folder + "/printer.prn";
  testing::writeFile(printerPath, "EARLIER REPORT\r\n");
  const BinaryRun run = runGrovan({"--printer", printerPath}, "7\nN\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(readFile(printerPath),
            "EARLIER REPORT\r\n" + readFile(std::string(GROVAN_EXAMPLES_DIR) + "/method7.prn"));
}

// A standard descriptor closed at start is taken as /dev/null: a closed
// input is an empty one ("Input past end", not a wait for ever on a
// descriptor of the program's own), a closed output or error loses its
// bytes and nothing else: the printer gets the whole report.
TEST(MainProgram, AClosedStandardDescriptorIsTakenAsNullDevice) {
  if (testing::EMULATED_BUILD) GTEST_SKIP() << "the emulator's own files would take the number";
  struct Case {
    const char* name;
    int closed;
    int exitCode;
    const char* screenEnd;  // the end of standard output, when it is open
    const char* errors;     // standard error, when it is open
  };
  const Case cases[] = {
      {"input", 0, 1, "? \nInput past end in module GROVAN   at address hhhh:hhhh\n",
       "grovan: Input past end\n"},
      {"output", 1, 0, nullptr, ""},
      {"error", 2, 0, "STOP in module GROVAN   at address hhhh:hhhh\n", nullptr},
  };
  const std::string report = readFile(std::string(GROVAN_EXAMPLES_DIR) + "/method1_metric2.prn");
  for (const Case& c : cases) {
    const std::string folder = testing::makeTempFolder();
    const std::string in = folder + "/stdin", out = folder + "/stdout", err = folder + "/stderr";
    const std::string printer = folder + "/report.prn";
    testing::writeFile(in, "1\n2\nN\n");
    testing::CommandLine command(GROVAN_BINARY, {"--printer", printer});
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      const int fds[] = {open(in.c_str(), O_RDONLY),
                         open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                         open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600)};
      for (int fd = 0; fd < 3; ++fd) {
        if (fds[fd] < 0) _exit(127);
        dup2(fds[fd], fd);
        close(fds[fd]);
      }
      close(c.closed);
      setsid();
      alarm(20);  // a hang ends as SIGALRM
      command.exec();
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << c.name << ": ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.exitCode) << c.name;
    const std::string screen = maskAddresses(readFile(out));
    if (c.screenEnd) {
      const std::string end = c.screenEnd;
      ASSERT_GE(screen.size(), end.size()) << c.name << ": " << screen;
      EXPECT_EQ(screen.substr(screen.size() - end.size()), end) << c.name;
    } else {
      EXPECT_EQ(screen, "") << c.name;
    }
    if (c.errors) {
      EXPECT_EQ(readFile(err), c.errors) << c.name;
    }
    EXPECT_EQ(readFile(printer), c.closed == 0 ? "" : report) << c.name;
  }
}

}  // namespace
}  // namespace grovan
