// The cost of a large report: the IER line, the link table and the
// dendrogram of N random cases (the body a whole run prints after the
// agglomeration), through the print statements into four printers:
//   printer 0: one that takes the bytes and keeps none, the text alone;
//   printer 1: /dev/null, a device: a write(2) for every print statement;
//   printer 2: a file in TMPDIR (or /tmp), as a whole run prints it: the
//              statements gathered into writes of up to 64 KiB;
//   printer 3: the same file given each statement in its own write(2).
// The difference between 0 and 3 is what one write(2) per statement
// costs; between 0 and 2, what is left of it once gathered.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "cluster/agglomeration.h"
#include "cluster/dissimilarity.h"
#include "devices/file_printer.h"
#include "io/print_statement.h"
#include "memory_devices.h"
#include "random_workspace.h"
#include "report/report.h"

namespace grovan {
namespace {

// A fresh file for the report, taken away when the benchmark ends.
class ScratchFile {
 public:
  ScratchFile() {
    const char* base = std::getenv("TMPDIR");
    path_ = std::string(base && *base ? base : "/tmp") + "/grovan-report-XXXXXX";
    const int fd = mkstemp(path_.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    ::close(fd);
  }
  ~ScratchFile() { ::unlink(path_.c_str()); }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  const std::string& path() const { return path_; }
  void empty() const {
    if (::truncate(path_.c_str(), 0) != 0) throw std::runtime_error("truncate failed");
  }

 private:
  std::string path_;
};

// The analysis is made once; each iteration prints the body of a copy of
// it (printing divides Ward's levels), the copy made with the timer
// stopped, and the file emptied likewise.
void BM_ReportBody(benchmark::State& state) {
  const auto analysed = randomCases(state.range(0), static_cast<Real32>(state.range(1)));
  computeDissimilarities(*analysed);
  agglomerate(*analysed);
  std::unique_ptr<ScratchFile> file;
  std::unique_ptr<Printer> printer;
  switch (state.range(2)) {
    case 0:
      printer = std::make_unique<DiscardingPrinter>();
      break;
    case 1:
      printer = std::make_unique<FilePrinter>("/dev/null", true);
      break;
    case 2:
      file = std::make_unique<ScratchFile>();
      printer = std::make_unique<FilePrinter>(file->path(), true);
      break;
    default:  // a file given each statement on its own, as a device is
      file = std::make_unique<ScratchFile>();
      printer = std::make_unique<FilePrinter>(file->path(), true, ::write, PrinterGathering::Never);
      break;
  }
  NullConsole console;
  PrintStatements out(console, *printer);
  DendrogramState dendrogram(analysed->CASE_COUNT);
  for (auto _ : state) {
    state.PauseTiming();
    auto ws = std::make_unique<Workspace>(*analysed);
    if (file) file->empty();
    state.ResumeTiming();
    printReportBody(*ws, dendrogram, out);
    out.flushPrinter();  // what a spool file holds goes out, as before the next question
    state.PauseTiming();
    ws.reset();
    state.ResumeTiming();
  }
  state.counters["IER"] = static_cast<double>(analysed->IER);
}
// Single link of these 10,000 cases meets a tie that shares a case, so
// its report ends at the IER line: only Ward's is printed whole there.
BENCHMARK(BM_ReportBody)
    ->ArgsProduct({{2000}, {1, 7}, {0, 1, 2, 3}})
    ->ArgsProduct({{10000}, {7}, {0, 1, 2, 3}})
    ->ArgNames({"cases", "method", "printer"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace grovan
