#include "devices/file_printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cluster/standardise.h"
#include "core/workspace.h"
#include "devices/signals.h"
#include "driver/case_table.h"
#include "driver/dialogue.h"
#include "driver/fatal_report.h"
#include "io/print_statement.h"
#include "support/dialogue_script.h"
#include "support/fake_devices.h"
#include "text/number_format.h"

namespace grovan {
namespace {

namespace fs = std::filesystem;

// One byte in one call.
PrinterStatus writeByte(Printer& printer, unsigned char byte) {
  std::size_t taken = 0;
  return printer.write(std::string_view(reinterpret_cast<const char*>(&byte), 1), taken);
}

class FilePrinterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/grovan-printer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  static void writeFile(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
  }
  static void print(FilePrinter& printer, const std::string& bytes) {
    for (char c : bytes)
      ASSERT_EQ(writeByte(printer, static_cast<unsigned char>(c)), PrinterStatus::Ok);
  }

  fs::path dir_;
};

TEST_F(FilePrinterTest, AppendsToAnExistingFileAndKeepsWhatWasThere) {
  const std::string spool = path("spool.prn");
  writeFile(spool, "EARLIER REPORT\r\n\f");
  FilePrinter first(spool, true);
  ASSERT_EQ(first.open(), PrinterStatus::Ok);
  print(first, "A\r\n");
  first.close();
  FilePrinter second(spool, true);
  ASSERT_EQ(second.open(), PrinterStatus::Ok);
  print(second, std::string("B\0\xff", 3));
  second.close();
  EXPECT_EQ(contents(spool), std::string("EARLIER REPORT\r\n\fA\r\nB\0\xff", 23));
}

TEST_F(FilePrinterTest, EachByteIsInTheFileAsSoonAsItIsWritten) {
  const std::string spool = path("spool.prn");
  FilePrinter printer(spool, true);
  ASSERT_EQ(printer.open(), PrinterStatus::Ok);
  print(printer, "X");
  EXPECT_EQ(contents(spool), "X");  // no buffer between the call and the file
}

// Only a regular file that may gather says so, once open.
TEST_F(FilePrinterTest, OnlyARegularFileGathers) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const struct {
    std::string path;
    PrinterGathering gathering;
    std::size_t limit;
  } cases[] = {
      {path("spool.prn"), PrinterGathering::RegularFiles, PRINTER_GATHER_LIMIT},
      {path("spool.prn"), PrinterGathering::Never, 0},
      {fifo, PrinterGathering::RegularFiles, 0},
      {"/dev/null", PrinterGathering::RegularFiles, 0},
  };
  for (const auto& c : cases) {
    FilePrinter printer(c.path, true, ::write, c.gathering);
    EXPECT_EQ(printer.gatherLimit(), 0u) << c.path << " before the open";
    ASSERT_EQ(printer.open(), PrinterStatus::Ok) << c.path;
    EXPECT_EQ(printer.gatherLimit(), c.limit) << c.path;
    printer.close();
    EXPECT_EQ(printer.gatherLimit(), 0u) << c.path << " once closed";
  }
  ::close(reader);
}

TEST_F(FilePrinterTest, AGivenPathIsCreatedWithTheUmaskApplied) {
  const std::string spool = path("new.prn");
  const mode_t previous = umask(027);
  FilePrinter printer(spool, true);
  const PrinterStatus status = printer.open();
  umask(previous);
  ASSERT_EQ(status, PrinterStatus::Ok);
  struct stat info {};
  ASSERT_EQ(stat(spool.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST_F(FilePrinterTest, TheDefaultDeviceIsNeverCreated) {
  const std::string device = path("lp0");
  FilePrinter printer(device, false);
  EXPECT_NE(printer.open(), PrinterStatus::Ok);
  EXPECT_FALSE(fs::exists(device));
  EXPECT_EQ(writeByte(printer, 'A'), PrinterStatus::Refused);
}

TEST_F(FilePrinterTest, APathInAMissingFolderIsRefused) {
  FilePrinter printer(path("no/such/folder/report.prn"), true);
  EXPECT_EQ(printer.failureErrno(), 0);
  EXPECT_NE(printer.open(), PrinterStatus::Ok);
  EXPECT_FALSE(printer.isOpen());
  EXPECT_EQ(printer.failureErrno(), ENOENT);
  EXPECT_EQ(printer.path(), path("no/such/folder/report.prn"));
}

TEST_F(FilePrinterTest, AFolderIsRefused) {
  FilePrinter printer(dir_.string(), true);
  EXPECT_NE(printer.open(), PrinterStatus::Ok);
  EXPECT_EQ(printer.failureErrno(), EISDIR);
}

TEST_F(FilePrinterTest, DevFullIsOutOfPaper) {
  FilePrinter printer("/dev/full", true);
  ASSERT_EQ(printer.open(), PrinterStatus::Ok);
  EXPECT_EQ(printer.failureErrno(), 0);
  EXPECT_EQ(writeByte(printer, 'A'), PrinterStatus::OutOfPaper);
  EXPECT_EQ(printer.failureErrno(), ENOSPC);
}

TEST_F(FilePrinterTest, AFifoWithoutAReaderIsRefusedWithoutWaiting) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  FilePrinter printer(fifo, true);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(printer.open(), PrinterStatus::AbsentDevice);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(FilePrinterTest, AFifoWithAReaderGetsEveryByteAndAClosedOneIsRefused) {
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  FilePrinter printer(fifo, true);
  ASSERT_EQ(printer.open(), PrinterStatus::Ok);
  print(printer, "OK\r\n");
  char got[8] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 4);
  EXPECT_EQ(std::string(got, 4), "OK\r\n");
  ::close(reader);
  auto* previous = signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(writeByte(printer, 'X'), PrinterStatus::Refused);
  signal(SIGPIPE, previous);
}

TEST_F(FilePrinterTest, AFifoThatIsFullIsWaitedForNotRefused) {
  // The open does not wait, but the writes do: a slow reader loses nothing.
  const std::string fifo = path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  FilePrinter printer(fifo, true);
  ASSERT_EQ(printer.open(), PrinterStatus::Ok);
  constexpr std::size_t total = 200000;  // more than a pipe holds
  std::size_t received = 0;
  std::thread slowReader([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fcntl(reader, F_SETFL, 0);
    char block[4096];
    while (received < total) {
      const ssize_t got = ::read(reader, block, sizeof block);
      if (got <= 0) break;
      received += static_cast<std::size_t>(got);
    }
  });
  std::size_t refused = 0;
  for (std::size_t i = 0; i < total; ++i)
    if (writeByte(printer, 'x') != PrinterStatus::Ok) ++refused;
  printer.close();
  slowReader.join();
  ::close(reader);
  EXPECT_EQ(refused, 0u);
  EXPECT_EQ(received, total);
}

// Files of this process may grow to `bytes` while it lives, with SIGXFSZ
// ignored as the program ignores it; both are put back afterwards, also
// when an assertion ends the test early.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : previous_(signal(SIGXFSZ, SIG_IGN)) {
    if (getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
    rlimit small = saved_;
    small.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~FileSizeLimit() {
    if (set_) setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool set() const { return set_; }

 private:
  sighandler_t previous_;
  rlimit saved_{};
  bool set_ = false;
};

TEST_F(FilePrinterTest, AFullFileKeepsTheBytesBeforeTheOneThatFailed) {
  const std::string spool = path("spool.prn");
  writeFile(spool, "AB");
  FilePrinter printer(spool, true);
  ASSERT_EQ(printer.open(), PrinterStatus::Ok);
  PrinterStatus statuses[4];
  {
    const FileSizeLimit limit(5);  // until the bytes are written, not while the results are told
    ASSERT_TRUE(limit.set());
    for (int i = 0; i < 4; ++i)
      statuses[i] = writeByte(printer, static_cast<unsigned char>('c' + i));
  }
  EXPECT_EQ(statuses[0], PrinterStatus::Ok);
  EXPECT_EQ(statuses[2], PrinterStatus::Ok);
  EXPECT_EQ(statuses[3], PrinterStatus::OutOfPaper);
  EXPECT_EQ(contents(spool), "ABcde");
}

// A stand-in for write(2) that hands the bytes to the real call a few at a
// time, is interrupted now and then, and fails with an errno once the
// device has taken so many bytes.
struct WriteScript {
  std::size_t perCall = SIZE_MAX;
  std::size_t failAfter = SIZE_MAX;
  int error = 0;
  int interruptEvery = 0;  // every n-th call fails with EINTR, taking nothing
  std::size_t taken = 0;
  int calls = 0;
};
WriteScript script;

ssize_t scriptedWrite(int fd, const void* bytes, std::size_t count) {
  ++script.calls;
  if (script.interruptEvery > 0 && script.calls % script.interruptEvery == 0) {
    errno = EINTR;
    return -1;
  }
  if (script.taken >= script.failAfter) {
    errno = script.error;
    return -1;
  }
  const std::size_t size = std::min({count, script.perCall, script.failAfter - script.taken});
  const ssize_t written = ::write(fd, bytes, size);
  if (written > 0) script.taken += static_cast<std::size_t>(written);
  return written;
}

TEST_F(FilePrinterTest, ShortWritesGoOnFromTheFirstByteNotTaken) {
  for (std::size_t perCall : {std::size_t{1}, std::size_t{7}}) {
    script = WriteScript{};
    script.perCall = perCall;
    script.interruptEvery = 5;
    const std::string spool = path("short" + std::to_string(perCall));
    FilePrinter printer(spool, true, scriptedWrite);
    ASSERT_EQ(printer.open(), PrinterStatus::Ok);
    std::string all;
    for (const std::string& run : {std::string("HIERARCHIAL CLUSTER ANALYSIS\r\n"),
                                   std::string("\f\r\n"), std::string(80, '_') + "\r\n\r\n"}) {
      std::size_t taken = 0;
      EXPECT_EQ(printer.write(run, taken), PrinterStatus::Ok) << perCall;
      EXPECT_EQ(taken, run.size()) << perCall;
      all += run;
    }
    EXPECT_EQ(contents(spool), all) << perCall;
    const int needed = static_cast<int>((all.size() + perCall - 1) / perCall);
    EXPECT_GE(script.calls, needed) << perCall;
  }
}

// A file on a disk limited by RLIMIT_FSIZE: a run that crosses the limit is
// taken up to it (a short write), and the next call fails with EFBIG.
TEST_F(FilePrinterTest, ARunThatCrossesTheFileSizeLimitKeepsTheBytesThatFitted) {
  const std::string spool = path("spool.prn");
  writeFile(spool, "AB");
  FilePrinter printer(spool, true);
  ASSERT_EQ(printer.open(), PrinterStatus::Ok);
  std::size_t taken = 0;
  PrinterStatus status;
  {
    const FileSizeLimit limit(5);
    ASSERT_TRUE(limit.set());
    status = printer.write("cdefgh", taken);
  }
  EXPECT_EQ(status, PrinterStatus::OutOfPaper);
  EXPECT_EQ(taken, 3u);
  EXPECT_EQ(printer.failureErrno(), EFBIG);
  EXPECT_EQ(contents(spool), "ABcde");
}

const PrinterGathering BOTH_GATHERINGS[] = {PrinterGathering::Never,
                                            PrinterGathering::RegularFiles};

const char* describe(PrinterGathering gathering) {
  return gathering == PrinterGathering::Never ? "statement by statement" : "gathered";
}

// The calls of write(2) that the printer made, and the bytes of each.
std::vector<std::size_t> writeSizes;
ssize_t countedWrite(int fd, const void* bytes, std::size_t count) {
  writeSizes.push_back(count);
  return ::write(fd, bytes, count);
}

// Printer statements into a spool file are held until the gather limit,
// flushPrinter() or the close, and then given in calls of up to the limit;
// a statement larger than the limit goes out on its own, after the ones
// held before it.
TEST_F(FilePrinterTest, ASpoolFileIsGivenStatementsTogetherUpToTheGatherLimit) {
  const std::string spool = path("spool.prn");
  writeSizes.clear();
  testing::FakeConsole console = testing::FakeConsole::redirected();
  FilePrinter printer(spool, true, countedWrite);
  PrintStatements output(console, printer);
  std::string all;
  std::size_t longest = 0;
  for (int i = 0; i < 1000; ++i) {
    const std::string text = std::to_string(i) + std::string(50 + i % 23, '.');
    output.beginPrinterStatement();
    output.printText(text, LINE_END);
    all += text + "\r\n";
    longest = std::max(longest, text.size() + 2);
  }
  ASSERT_FALSE(writeSizes.empty());
  for (std::size_t size : writeSizes) {
    EXPECT_LE(size, PRINTER_GATHER_LIMIT);
    EXPECT_GT(size, PRINTER_GATHER_LIMIT - longest) << "given before the limit was reached";
  }
  EXPECT_LT(contents(spool).size(), all.size());
  output.flushPrinter();
  EXPECT_EQ(contents(spool), all);
  const std::size_t calls = writeSizes.size();
  output.flushPrinter();  // nothing held: no call
  EXPECT_EQ(writeSizes.size(), calls);

  output.beginPrinterStatement();
  output.printText("HELD", LINE_END);
  const std::string large(PRINTER_GATHER_LIMIT, 'L');
  output.beginPrinterStatement();
  output.printText(large, LINE_END);
  ASSERT_EQ(writeSizes.size(), calls + 2);
  EXPECT_EQ(writeSizes[calls], 6u);
  EXPECT_GT(writeSizes[calls + 1], PRINTER_GATHER_LIMIT);
  output.beginPrinterStatement();
  output.printText("LAST", LINE_END);
  output.closePrinter();  // what is held goes out
  std::string wrapped;
  for (std::size_t at = 0; at < large.size(); at += 80) wrapped += large.substr(at, 80) + "\r\n";
  EXPECT_EQ(contents(spool), all + "HELD\r\n" + wrapped + "LAST\r\n");
  EXPECT_EQ(writeSizes.size(), calls + 3);
}

// The worked example's report (single link, Euclidean metric), as the
// program prints it, into a printer, and written out as before the next
// question; the fault it ends with, if any.
std::optional<FaultCode> printReport(Printer& printer) {
  testing::FakeConsole console = testing::FakeConsole::redirected();
  PrintStatements output(console, printer);
  Workspace ws(CASE_TABLE_CASES, CASE_TABLE_VARIABLES);
  loadCaseTable(ws);
  standardiseVariables(ws);
  ws.methodCode = 1;
  ws.metricCode = 2;
  try {
    DendrogramState dendrogram(ws.CASE_COUNT);
    runAnalysis(ws, dendrogram, output);
    output.flushPrinter();
  } catch (const Fault& fault) {
    return output.abandonStatement(fault).code();
  }
  return std::nullopt;
}

// At byte k of a report, exactly the first k bytes are printed and the
// fault is the one the errno names, however few bytes each call takes,
// gathered or not.
TEST_F(FilePrinterTest, AtByteKOfAReportExactlyTheFirstKBytesArePrinted) {
  testing::FakePrinter reference;
  ASSERT_EQ(printReport(reference), std::nullopt);
  const std::string report = reference.bytes;
  ASSERT_EQ(report.size(), 1611u);

  const struct {
    int error;
    FaultCode fault;
  } errors[] = {
      {ENOSPC, FaultCode::OutOfPaper},       {EDQUOT, FaultCode::OutOfPaper},
      {EFBIG, FaultCode::OutOfPaper},        {EAGAIN, FaultCode::DeviceTimeout},
      {ETIMEDOUT, FaultCode::DeviceTimeout}, {EBUSY, FaultCode::DeviceTimeout},
      {EIO, FaultCode::DeviceFault},         {EPIPE, FaultCode::DeviceUnavailable},
      {EBADF, FaultCode::DeviceUnavailable}, {EINVAL, FaultCode::DeviceUnavailable},
      {ENXIO, FaultCode::DeviceUnavailable}, {ENODEV, FaultCode::DeviceUnavailable},
      {EACCES, FaultCode::DeviceIOError},    {EROFS, FaultCode::DeviceIOError},
  };
  const auto check = [&](std::size_t perCall, std::size_t k, int error, FaultCode fault) {
    for (PrinterGathering gathering : BOTH_GATHERINGS) {
      script = WriteScript{};
      script.perCall = perCall;
      script.failAfter = k;
      script.error = error;
      script.interruptEvery = 11;
      const std::string spool = path("report.prn");
      std::remove(spool.c_str());
      FilePrinter printer(spool, true, scriptedWrite, gathering);
      const std::optional<FaultCode> raised = printReport(printer);
      printer.close();
      const std::string what = "k " + std::to_string(k) + ", " + std::to_string(perCall) +
                               " a call, errno " + std::to_string(error) + ", " +
                               describe(gathering);
      EXPECT_EQ(raised, fault) << what;
      EXPECT_EQ(printer.failureErrno(), error) << what;
      ASSERT_EQ(contents(spool), report.substr(0, k)) << what;
    }
  };
  // Every byte of the report, 7 bytes a call.
  for (std::size_t k = 0; k < report.size(); ++k) check(7, k, ENOSPC, FaultCode::OutOfPaper);
  // Every condition, at the first byte, inside a line, at a line end and
  // near the end, one byte a call and the whole statement at once.
  for (const auto& e : errors)
    for (std::size_t perCall : {std::size_t{1}, SIZE_MAX})
      for (std::size_t k : {0, 1, 41, 80, 81, 82, 700, 1500, 1610})
        check(perCall, k, e.error, e.fault);
}

// What a whole run leaves: the printer file, the screen, the line for
// standard error and the exit code.
struct RunEnd {
  std::string printer;
  std::string screen;
  std::string errors;
  int exitCode = -1;
  friend bool operator==(const RunEnd&, const RunEnd&) = default;
};

// A redirected session on the built-in data as the program runs it, into
// a spool file that refuses the byte at `failAfter` with `error`.
RunEnd runSession(const std::string& spool, const std::string& answers, PrinterGathering gathering,
                  std::size_t perCall, std::size_t failAfter, int error) {
  script = WriteScript{};
  script.perCall = perCall;
  script.failAfter = failAfter;
  script.error = error;
  std::remove(spool.c_str());
  testing::FakeConsole console = testing::FakeConsole::redirected();
  std::istringstream lines(answers);
  for (std::string line; std::getline(lines, line);) console.lines.push_back(line);
  FilePrinter printer(spool, true, scriptedWrite, gathering);
  PrintStatements output(console, printer);
  const Fault end = [&] {
    try {
      Workspace ws(CASE_TABLE_CASES, CASE_TABLE_VARIABLES);
      loadCaseTable(ws);
      standardiseVariables(ws);
      runAnalyses(ws, console, output);
    } catch (const Fault& fault) {
      return fault;
    }
  }();
  RunEnd run;
  FaultCode reported = end.code();
  run.exitCode = reportFatal(end, console, output, &reported);
  run.errors = faultDiagnostic(reported, printer.path(), printer.failureErrno());
  printer.close();
  run.screen = console.screen;
  std::ifstream in(spool, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  run.printer = text.str();
  return run;
}

// Whichever byte of a session's printer output is refused, the gathered
// spool file ends the run exactly as one written statement by statement:
// the same printer bytes, screen, standard error and exit code.
TEST_F(FilePrinterTest, GatheredFailingAtAnyByteEndsTheRunAsOneWrittenStatementByStatement) {
  using testing::Choice;
  const std::string answers =
      testing::sessionFor({Choice{1, "", 0, 2}, Choice{8, "0.65", 0.65f, 1}});
  const std::string spool = path("session.prn");
  const RunEnd whole =
      runSession(spool, answers, PrinterGathering::RegularFiles, SIZE_MAX, SIZE_MAX, 0);
  ASSERT_EQ(whole.exitCode, 0);
  ASSERT_EQ(whole, runSession(spool, answers, PrinterGathering::Never, SIZE_MAX, SIZE_MAX, 0));
  ASSERT_GT(whole.printer.size(), 3000u);
  const auto compare = [&](std::size_t perCall, std::size_t k, int error) {
    const RunEnd gathered =
        runSession(spool, answers, PrinterGathering::RegularFiles, perCall, k, error);
    const RunEnd reference = runSession(spool, answers, PrinterGathering::Never, perCall, k, error);
    const std::string what = "byte " + std::to_string(k) + ", " + std::to_string(perCall) +
                             " a call, errno " + std::to_string(error);
    ASSERT_EQ(reference.printer, whole.printer.substr(0, k)) << what;
    ASSERT_EQ(gathered.printer, reference.printer) << what;
    ASSERT_EQ(gathered.screen, reference.screen) << what;
    ASSERT_EQ(gathered.errors, reference.errors) << what;
    ASSERT_EQ(gathered.exitCode, reference.exitCode) << what;
  };
  for (std::size_t k = 0; k <= whole.printer.size() && !HasFatalFailure(); ++k)
    compare(SIZE_MAX, k, ENOSPC);
  for (int error : {EFBIG, EAGAIN, EIO, EPIPE, EROFS})
    for (std::size_t k = 0; k <= whole.printer.size() && !HasFatalFailure(); k += 97)
      compare(5, k, error);
}

// Printer statements of a link table's form, as many as asked; the ending
// signal is raised once statement `raiseAfter` (counted from 0) has ended.
// Returns the bytes printed up to the end of each statement.
std::vector<std::size_t> printStatementsThenSignal(Printer& printer, int count, int raiseAfter,
                                                   int signal) {
  testing::FakeConsole console = testing::FakeConsole::redirected();
  PrintStatements output(console, printer);
  const std::string_view names[] = {"ROMANS", "1stCORR", "GALAT", "HEBRW"};
  std::vector<std::size_t> ends;
  std::size_t printed = 0;
  for (int i = 0; i < count; ++i) {
    output.beginPrinterStatement();
    output.printText(names[i % 4], NEXT_ZONE);
    output.printText(names[(i / 4) % 4], NEXT_ZONE);
    output.printNumber(static_cast<float>(i) * 0.37f, LINE_END);
    printed += 14 + 14 + formatNumber(static_cast<float>(i) * 0.37f).length + 1 + 2;
    ends.push_back(printed);
    if (i == raiseAfter) raise(signal);
  }
  return ends;
}

// SIGTERM, SIGHUP or SIGQUIT in the middle of a long report: the spool file
// holds every statement that ended before the signal, as one written
// statement by statement does, and the program ends by the signal.
TEST_F(FilePrinterTest, AnEndingSignalInTheMiddleOfAReportKeepsEveryStatementBeforeIt) {
  constexpr int COUNT = 5000;  // several times the gather limit
  testing::FakePrinter reference;
  reference.isOpen = true;
  const std::vector<std::size_t> ends = printStatementsThenSignal(reference, COUNT, -1, 0);
  ASSERT_EQ(ends.back(), reference.bytes.size());
  ASSERT_GT(reference.bytes.size(), 2 * PRINTER_GATHER_LIMIT);

  for (int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    for (int statement : {0, 7, COUNT / 2, COUNT - 1}) {
      for (PrinterGathering gathering : BOTH_GATHERINGS) {
        const std::string what = std::string(strsignal(signal)) + " after statement " +
                                 std::to_string(statement) + ", " + describe(gathering);
        const std::string spool = path("signalled.prn");
        std::remove(spool.c_str());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          installSignalHandlers();
          FilePrinter printer(spool, true, ::write, gathering);
          printStatementsThenSignal(printer, COUNT, statement, signal);
          _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << what;
        EXPECT_EQ(contents(spool), reference.bytes.substr(0, ends[statement])) << what;
      }
    }
  }
}

// A defect of the program in the middle of a report ends it as an ending
// signal does: the spool file holds every statement before it.
TEST_F(FilePrinterTest, ADefectInTheMiddleOfAReportKeepsEveryStatementBeforeIt) {
  constexpr int BEFORE = 2000;  // statements of a line each, some written out, some held
  const std::string spool = path("defect.prn");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    installSignalHandlers();
    FilePrinter printer(spool, true);
    testing::FakeConsole console = testing::FakeConsole::redirected();
    PrintStatements output(console, printer);
    for (int i = 0; i < BEFORE; ++i) {
      output.beginPrinterStatement();
      output.printText(std::to_string(i), LINE_END);
    }
    defect("a broken invariant");
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT);
  std::string expected;
  for (int i = 0; i < BEFORE; ++i) expected += std::to_string(i) + "\r\n";
  EXPECT_EQ(contents(spool), expected);
}

TEST_F(FilePrinterTest, AReportToDevFullIsOutOfPaperAtItsFirstByte) {
  FilePrinter printer("/dev/full", true);
  EXPECT_EQ(printReport(printer), FaultCode::OutOfPaper);
  EXPECT_EQ(printer.failureErrno(), ENOSPC);
}

TEST(PrinterStatusForWriteError, MapsEveryErrnoToItsCondition) {
  const struct {
    int error;
    PrinterStatus status;
  } table[] = {
      {ENOSPC, PrinterStatus::OutOfPaper},    {EDQUOT, PrinterStatus::OutOfPaper},
      {EFBIG, PrinterStatus::OutOfPaper},     {EAGAIN, PrinterStatus::NotReady},
      {EWOULDBLOCK, PrinterStatus::NotReady}, {ETIMEDOUT, PrinterStatus::NotReady},
      {EBUSY, PrinterStatus::NotReady},       {EIO, PrinterStatus::WriteFault},
      {EPIPE, PrinterStatus::Refused},        {EBADF, PrinterStatus::Refused},
      {EINVAL, PrinterStatus::Refused},       {ENXIO, PrinterStatus::Refused},
      {ENODEV, PrinterStatus::Refused},       {EACCES, PrinterStatus::Other},
      {EROFS, PrinterStatus::Other},          {ENOMEM, PrinterStatus::Other},
  };
  for (const auto& row : table)
    EXPECT_EQ(printerStatusForWriteError(row.error), row.status) << "errno " << row.error;
}

TEST(PrinterStatusForPortStatus, PaperOutThenNotSelectedThenWriteFault) {
  const struct {
    int bits;
    PrinterStatus status;
  } table[] = {
      {LP_POUTPA | LP_PSELECD, PrinterStatus::OutOfPaper},
      {LP_POUTPA, PrinterStatus::OutOfPaper},
      {0, PrinterStatus::NotReady},
      {LP_PBUSY | LP_PERRORP, PrinterStatus::NotReady},
      {LP_PSELECD, PrinterStatus::WriteFault},
      {LP_PSELECD | LP_PERRORP | LP_PBUSY, PrinterStatus::WriteFault},
  };
  for (const auto& row : table)
    EXPECT_EQ(printerStatusForPortStatus(row.bits), row.status) << "bits " << row.bits;
}

TEST(PrinterFaults, EachConditionEndsWithItsMessage) {
  // The whole road from errno to the report's message.
  const struct {
    int error;
    const char* message;
  } table[] = {
      {ENOSPC, "Out of paper"},      {ETIMEDOUT, "Device timeout"}, {EIO, "Device fault"},
      {EPIPE, "Device unavailable"}, {EACCES, "Device I/O error"},
  };
  for (const auto& row : table)
    EXPECT_EQ(faultMessage(faultForPrinterStatus(printerStatusForWriteError(row.error))),
              row.message);
}

}  // namespace
}  // namespace grovan
