#include "devices/file_printer.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "cluster/standardise.h"
#include "core/workspace.h"
#include "driver/case_table.h"
#include "driver/dialogue.h"
#include "io/print_statement.h"
#include "support/fake_devices.h"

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

// The worked example's report (single link, Euclidean metric), as the
// program prints it, into a printer; the fault it ends with, if any.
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
  } catch (const Fault& fault) {
    return output.abandonStatement(fault).code();
  }
  return std::nullopt;
}

// At byte k of a report, exactly the first k bytes are printed and the
// fault is the one the errno names, however few bytes each call takes.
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
    script = WriteScript{};
    script.perCall = perCall;
    script.failAfter = k;
    script.error = error;
    script.interruptEvery = 11;
    const std::string spool = path("report.prn");
    std::remove(spool.c_str());
    FilePrinter printer(spool, true, scriptedWrite);
    const std::optional<FaultCode> raised = printReport(printer);
    printer.close();
    const std::string what = "k " + std::to_string(k) + ", " + std::to_string(perCall) +
                             " a call, errno " + std::to_string(error);
    EXPECT_EQ(raised, fault) << what;
    EXPECT_EQ(printer.failureErrno(), error) << what;
    ASSERT_EQ(contents(spool), report.substr(0, k)) << what;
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
