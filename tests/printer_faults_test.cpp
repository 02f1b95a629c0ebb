// The real program with a printer that fails: full, a reader that goes
// away, a file that cannot be written, a folder that does not exist.  The
// console names the fault, the exit code is 1, the printer holds every
// byte before the failing one and none after, and on a terminal the
// settings come back.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/dialogue_script.h"
#include "support/piped_session.h"
#include "support/pty_runner.h"
#include "support/run_binary.h"
#include "support/slow_fifo.h"

namespace grovan::testing {
namespace {

using namespace std::chrono_literals;

// Single link, Euclidean metric: the worked example.
const std::string ANSWERS = "1\n2\nN\n";
const char CURSOR_DEFAULT[] = "\x1b[0 q\x1b[?25h";

std::string example(const std::string& name) {
  return readFile(std::string(GROVAN_EXAMPLES_DIR) + "/" + name);
}

std::string exampleReport() { return example("method1_metric2.prn"); }

// The screen of the example up to the moment its report is printed: the
// dialogue and the empty line after the last answer.
std::string dialogueBeforeReport() {
  const std::string screen = example("method1_metric2.screen");
  return screen.substr(0, screen.find("ANOTHER CASE"));
}

std::string faultLine(const std::string& message) {
  return message + " in module GROVAN   at address hhhh:hhhh\n";
}

struct Folder {
  std::string path = makeTempFolder();
  std::vector<std::string> files;
  ~Folder() {
    for (const std::string& file : files) std::remove(file.c_str());
    rmdir(path.c_str());
  }
  std::string file(const std::string& name) {
    files.push_back(path + "/" + name);
    return files.back();
  }
};

struct SetupRun {
  std::optional<ExitStatus> status;
  std::string screen;
  std::string errors;
};

SetupRun runWith(const ChildSetup& setup, const std::string& printer, const std::string& input) {
  PipedSession session(GROVAN_BINARY, {"--printer", printer}, setup);
  session.send(input);
  session.closeInput();
  SetupRun run;
  run.status = session.waitForExit(20s);
  run.screen = session.screen();
  run.errors = session.errors();
  return run;
}

TEST(PrinterFaults, FullDeviceIsOutOfPaperAtTheFirstByte) {
  const BinaryRun run = runGrovan({"--printer", "/dev/full"}, ANSWERS);
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(maskAddresses(run.screen), dialogueBeforeReport() + "\n" + faultLine("Out of paper"));
  EXPECT_EQ(run.errors, "grovan: Out of paper: /dev/full: No space left on device\n");
}

// A spool file on a disk that fills up in the middle of the report: the
// file keeps what it had, then exactly the bytes that fitted.
TEST(PrinterFaults, SpoolFileThatFillsUpKeepsEveryByteBeforeTheFailingOne) {
  const std::string earlier = "AN EARLIER REPORT\r\n\f\r\n";
  for (long fitted : {0L, 1L, 700L, 1500L}) {
    Folder folder;
    const std::string printer = folder.file("spool");
    writeFile(printer, earlier);
    ChildSetup setup;
    setup.fileSizeLimit = static_cast<long>(earlier.size()) + fitted;
    const SetupRun run = runWith(setup, printer, ANSWERS);
    ASSERT_TRUE(run.status.has_value()) << "fitted " << fitted;
    EXPECT_EQ(*run.status, exitedWith(1)) << describe(*run.status) << ", fitted " << fitted;
    EXPECT_EQ(maskAddresses(run.screen), dialogueBeforeReport() + "\n" + faultLine("Out of paper"))
        << "fitted " << fitted;
    EXPECT_EQ(readFile(printer),
              earlier + exampleReport().substr(0, static_cast<std::size_t>(fitted)))
        << "fitted " << fitted;
  }
}

// A tmpfs of `bytes` mounted on a folder in a mount namespace of this test
// process's own, so that nothing outside sees it; unmounted at the end.
class SmallFilesystem {
 public:
  SmallFilesystem(const std::string& folder, long bytes) : folder_(folder) {
    if (unshare(CLONE_NEWNS) != 0) {
      reason_ = std::string("no mount namespace: ") + strerror(errno);
      return;
    }
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV,
              ("size=" + std::to_string(bytes)).c_str()) != 0) {
      reason_ = std::string("no tmpfs: ") + strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~SmallFilesystem() {
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallFilesystem(const SmallFilesystem&) = delete;
  SmallFilesystem& operator=(const SmallFilesystem&) = delete;
  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string folder_;
  bool mounted_ = false;
  std::string reason_;
};

// A spool file that fills up in a session of many reports, by its size
// limit or on a full filesystem: whichever report the first refused byte
// falls in, the run ends as it would with each statement written at once.
// The screen is the whole run's up to that report's dialogue and the fault;
// the file keeps what it held and the bytes before the refused one.
TEST(PrinterFaults, SpoolFileThatFillsUpInALongSessionEndsAtTheReportOfTheRefusedByte) {
  const std::string session = sessionFor(allChoices());
  Folder good;
  const BinaryRun whole = runGrovan({"--printer", good.file("printer")}, session);
  ASSERT_EQ(whole.exitCode, 0);
  const std::string printed = readFile(good.files.back());
  ASSERT_GT(printed.size(), 20000u);
  // The screen up to the report of the given printer byte, and the fault.
  const auto screenAt = [&](std::size_t byte) {
    std::size_t reports = 0;
    for (std::size_t end = printed.find("\f\r\n"); end != std::string::npos && end + 3 <= byte;
         end = printed.find("\f\r\n", end + 3))
      ++reports;
    std::size_t question = 0;
    for (std::size_t k = 0; k <= reports; ++k)
      question = whole.screen.find("ANOTHER CASE", question + 1);
    return maskAddresses(whole.screen.substr(0, question)) + "\n" + faultLine("Out of paper");
  };

  constexpr long FILESYSTEM = 16384;  // four pages
  const struct {
    const char* name;
    bool fullFilesystem;
    long earlier;  // bytes the spool file held before the run
    const char* reason;
  } cases[] = {
      {"size limit, at the first byte", false, 16384, "File too large"},
      {"size limit, inside the first report", false, 15700, "File too large"},
      {"size limit, in a later report", false, 3, "File too large"},
      {"size limit, an empty file before", false, 0, "File too large"},
      {"full filesystem, at the first byte", true, 16384, "No space left on device"},
      {"full filesystem, inside the first report", true, 16000, "No space left on device"},
      {"full filesystem, in a later report", true, 1, "No space left on device"},
      {"full filesystem, an empty file before", true, 0, "No space left on device"},
  };
  std::string skipped;
  for (const auto& c : cases) {
    Folder folder;
    std::optional<SmallFilesystem> filesystem;
    if (c.fullFilesystem) {
      filesystem.emplace(folder.path, FILESYSTEM);
      if (!filesystem->mounted()) {
        skipped = filesystem->reason();
        continue;
      }
    }
    const std::string printer = folder.file("spool");
    // What the file held before moves the first refused byte about.
    const std::string earlier = std::string(static_cast<std::size_t>(c.earlier), 'E');
    writeFile(printer, earlier);
    ChildSetup setup;
    if (!c.fullFilesystem) setup.fileSizeLimit = FILESYSTEM;
    const SetupRun run = runWith(setup, printer, session);
    const std::size_t fitted = static_cast<std::size_t>(FILESYSTEM - c.earlier);
    ASSERT_TRUE(run.status.has_value()) << c.name;
    EXPECT_EQ(*run.status, exitedWith(1)) << describe(*run.status) << ", " << c.name;
    EXPECT_EQ(maskAddresses(run.screen), screenAt(fitted)) << c.name;
    EXPECT_EQ(run.errors, "grovan: Out of paper: " + printer + ": " + c.reason + "\n") << c.name;
    EXPECT_EQ(readFile(printer), earlier + printed.substr(0, fitted)) << c.name;
  }
  if (!skipped.empty()) GTEST_SKIP() << "the full filesystem's cases: " << skipped;
}

// The reader of a FIFO takes 500 bytes and goes away while the program
// waits to write more: the next write is refused.  The FIFO holds one
// page, so with several reports in a row the program is writing when the
// reader leaves.
TEST(PrinterFaults, FifoWhoseReaderLeavesMidReportIsDeviceUnavailable) {
  Folder folder;
  SlowFifo fifo(folder.file("fifo"), false);
  ASSERT_TRUE(fifo.ok());
  std::string session;
  for (int i = 0; i < 8; ++i) session += "1\n2\nY\n";
  session += "1\n2\nN\n";
  std::string taken;
  std::thread reader([&] {
    taken = fifo.read(500, 10s);
    fifo.closeReader();
  });
  const BinaryRun run = runGrovan({"--printer", fifo.path()}, session);
  reader.join();
  EXPECT_FALSE(run.timedOut);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(taken, exampleReport().substr(0, 500));
  EXPECT_EQ(run.errors, "grovan: Device unavailable: " + fifo.path() + ": Broken pipe\n");

  const std::string screen = maskAddresses(run.screen);
  const std::string ending = "? 2\n\n\n" + faultLine("Device unavailable");
  ASSERT_GE(screen.size(), ending.size());
  EXPECT_EQ(screen.substr(screen.size() - ending.size()), ending) << screen;
  // Everything before the report is what the same answers show with a
  // printer that works.
  Folder good;
  const BinaryRun whole = runGrovan({"--printer", good.file("printer")}, session);
  const std::string before =
      screen.substr(0, screen.size() - faultLine("Device unavailable").size() - 1);
  EXPECT_EQ(maskAddresses(whole.screen).substr(0, before.size()), before);
  EXPECT_LT(countOf(screen, "ANOTHER CASE"), 9u) << "the reader's end was never noticed";
}

// Printers that cannot be opened for writing: nothing is written, nothing
// is created, a file keeps what it held.
TEST(PrinterFaults, PrinterThatCannotBeOpenedIsDeviceUnavailable) {
  struct Case {
    const char* name;
    std::string (*make)(Folder&);
    bool dropRoot;
    const char* reason;  // on standard error
  };
  const Case cases[] = {
      {"read-only file",
       [](Folder& folder) {
         chmod(folder.path.c_str(), 0755);  // the program runs as nobody when the tests run as root
         const std::string path = folder.file("readonly");
         writeFile(path, "KEPT\r\n");
         chmod(path.c_str(), 0444);
         return path;
       },
       true, "Permission denied"},
      {"folder", [](Folder& folder) { return folder.path; }, false, "Is a directory"},
      // The open must not wait for a reader that never comes.
      {"FIFO without a reader",
       [](Folder& folder) {
         const std::string path = folder.file("fifo");
         mkfifo(path.c_str(), 0600);
         return path;
       },
       false, "No such device or address"},
      {"path in a missing folder", [](Folder& folder) { return folder.path + "/missing/printer"; },
       false, "No such file or directory"},
  };
  for (const Case& c : cases) {
    Folder folder;
    const std::string printer = c.make(folder);
    ChildSetup setup;
    setup.dropRoot = c.dropRoot;
    const SetupRun run = runWith(setup, printer, ANSWERS);
    ASSERT_TRUE(run.status.has_value()) << c.name;
    EXPECT_EQ(*run.status, exitedWith(1)) << c.name << ": " << describe(*run.status) << "\n"
                                          << run.errors;
    EXPECT_EQ(maskAddresses(run.screen),
              dialogueBeforeReport() + "\n" + faultLine("Device unavailable"))
        << c.name;
    EXPECT_EQ(run.errors,
              "grovan: Device unavailable: " + printer + ": " + std::string(c.reason) + "\n");
    struct stat info {};
    if (stat(printer.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
      EXPECT_EQ(readFile(printer), "KEPT\r\n") << c.name;
    }
    EXPECT_NE(access((folder.path + "/missing").c_str(), F_OK), 0)
        << c.name << ": a folder was created";
  }
}

// On a terminal: the fault report, the exit pause answered with a key,
// the exit code 1 and the terminal's settings as they were; then, with the
// terminal back, the cause on standard error (the same terminal here).
TEST(PrinterFaults, OnATerminalTheReportAndThePauseComeAndTheSettingsAreRestored) {
  struct Case {
    std::string printer;
    std::string message;
    std::string reason;
  };
  Folder folder;
  const Case cases[] = {
      {"/dev/full", "Out of paper", "No space left on device"},
      {folder.path + "/missing/printer", "Device unavailable", "No such file or directory"}};
  for (const Case& c : cases) {
    PtyRunner run(GROVAN_BINARY, {"--printer", c.printer});
    ASSERT_TRUE(run.started());
    ASSERT_TRUE(run.waitFor("(8) FLEXIBLE STRATEGY")) << run.output();
    ASSERT_TRUE(run.waitFor("? ")) << run.output();
    run.type("1\r");
    ASSERT_TRUE(run.waitFor("(3) L-inf METRIC")) << run.output();
    run.type("2\r");
    ASSERT_TRUE(run.waitFor(c.message + " in module GROVAN   at address ")) << run.output();
    ASSERT_TRUE(run.waitFor("Hit any key to return to system")) << run.output();
    EXPECT_FALSE(run.waitForExit(300ms).has_value()) << "did not wait for a key";
    run.type("x");
    const std::optional<ExitStatus> status = run.waitForExit(5s);
    ASSERT_TRUE(status.has_value()) << c.message;
    EXPECT_EQ(*status, exitedWith(1)) << describe(*status);
    EXPECT_TRUE(sameSettings(run.settingsBefore(), run.settingsNow())) << c.message;
    EXPECT_EQ(countOf(run.output(), "ANOTHER CASE"), 0u);
    const std::string output = run.output();
    const std::size_t pause = output.rfind("Hit any key to return to system\r\n");
    ASSERT_NE(pause, std::string::npos) << output;
    EXPECT_EQ(output.substr(pause + 33), std::string(CURSOR_DEFAULT) + "grovan: " + c.message +
                                             ": " + c.printer + ": " + c.reason + "\r\n")
        << "the cause comes last, once the terminal is back";
  }
}

}  // namespace
}  // namespace grovan::testing
