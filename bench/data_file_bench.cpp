// Loading a data file: reading, checking and standardising it, for files
// of growing size up to the largest one allowed, 32,767 cases of four
// variables (about 1 MB), and that largest file in every form a file may
// take.  The reading is linear in the file's size: the bytes per second
// stay the same as the files grow.  And the workspace of
// as many cases, whose triangle comes from the system already zeroed: its
// creation costs next to nothing at any size, since no page of the
// triangle is touched until the dissimilarities write it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

#include "cluster/standardise.h"
#include "driver/data_file.h"

namespace grovan {
namespace {

// The forms a file may take: the plain comma file, and the same data as a
// European spreadsheet writes it (semicolons, decimal commas, CR LF), as
// old spreadsheets do (CR alone), as "Unicode text" (UTF-16 with tabs),
// and with UTF-8 names.
enum Form { COMMAS, SEMICOLONS, CR_ONLY, UTF16_TABS, UTF8_NAMES };
constexpr const char* FORM_NAMES[] = {"commas", "semicolons", "cr_only", "utf16_tabs",
                                      "utf8_names"};

// A file of `cases` cases with a header and four values each, written
// once per size and form into the temporary folder.
std::string dataFile(long cases, Form form = COMMAS) {
  const char* folder = std::getenv("TMPDIR");
  const std::string path = std::string(folder && *folder ? folder : "/tmp") + "/grovan-bench-" +
                           std::to_string(cases) + "-" + FORM_NAMES[form] + ".csv";
  std::mt19937 random(static_cast<unsigned>(cases));
  std::uniform_real_distribution<double> value(0, 1000);
  const char* separator = form == SEMICOLONS ? ";" : form == UTF16_TABS ? "\t" : ",";
  const char* lineEnd = form == SEMICOLONS ? "\r\n" : form == CR_ONLY ? "\r" : "\n";
  std::string text = std::string("name") + separator + "a" + separator + "b" + separator + "c" +
                     separator + "d" + lineEnd;
  char line[160];
  for (long i = 1; i <= cases; ++i) {
    const char* name = form == UTF8_NAMES ? "Z\xC3\xBCrich %ld" : "case %ld";
    int n = std::snprintf(line, sizeof line, name, i);
    n += std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n),
                       "%s%.2f%s%.2f%s%.3f%s%.1f%s", separator, value(random), separator,
                       value(random), separator, value(random), separator, value(random), lineEnd);
    std::string_view written(line, static_cast<std::size_t>(n));
    if (form == SEMICOLONS) {
      std::string decimalCommas(written);
      std::replace(decimalCommas.begin(), decimalCommas.end(), '.', ',');
      text += decimalCommas;
    } else {
      text += written;
    }
  }
  if (form == UTF16_TABS) {
    std::string utf16 = "\xFF\xFE";
    for (const char c : text) {
      utf16 += c;
      utf16 += '\0';
    }
    text = std::move(utf16);
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  return path;
}

long fileSize(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  return size;
}

// readDataFile: read, split, convert, and check every variable by
// standardising a copy of it.
void BM_ReadDataFile(benchmark::State& state) {
  const std::string path = dataFile(state.range(0));
  for (auto _ : state) {
    DataTable table = readDataFile(path);
    benchmark::DoNotOptimize(table.values.data());
  }
  state.SetBytesProcessed(state.iterations() * fileSize(path));
  std::remove(path.c_str());
}
BENCHMARK(BM_ReadDataFile)
    ->Arg(1024)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(32767)
    ->ArgName("cases")
    ->Unit(benchmark::kMillisecond);

// The largest file in each form: each loads as fast as the comma file.
void BM_ReadDataFileForm(benchmark::State& state) {
  const auto form = static_cast<Form>(state.range(0));
  const std::string path = dataFile(DATA_CASE_LIMIT, form);
  for (auto _ : state) {
    DataTable table = readDataFile(path);
    benchmark::DoNotOptimize(table.values.data());
  }
  state.SetLabel(FORM_NAMES[form]);
  state.SetBytesProcessed(state.iterations() * fileSize(path));
  std::remove(path.c_str());
}
BENCHMARK(BM_ReadDataFileForm)
    ->DenseRange(COMMAS, UTF8_NAMES)
    ->ArgName("form")
    ->Unit(benchmark::kMillisecond);

// What start-up does with a data file before the first menu, the
// workspace's creation aside: read and check the file, load it into the
// workspace and standardise it there.  The workspace of 32,767 cases
// (2 GiB of dissimilarities) is created once, outside the timing.
void BM_LoadAndStandardise(benchmark::State& state) {
  const long cases = state.range(0);
  const std::string path = dataFile(cases);
  Workspace ws(static_cast<int>(cases), 4);
  for (auto _ : state) {
    const DataTable table = readDataFile(path);
    loadDataTable(ws, table);
    standardiseVariables(ws);
    benchmark::DoNotOptimize(ws.dataMatrix(1));
  }
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadAndStandardise)->Arg(32767)->ArgName("cases")->Unit(benchmark::kMillisecond);

// Creating and destroying the workspace of a data file of four variables:
// 8 MB of triangle at 2,000 cases, 200 MB at 10,000, 2 GiB at 32,767.
void BM_CreateWorkspace(benchmark::State& state) {
  for (auto _ : state) {
    Workspace ws(static_cast<int>(state.range(0)), 4);
    benchmark::DoNotOptimize(ws.dissimilarity(1));
  }
}
BENCHMARK(BM_CreateWorkspace)
    ->Arg(2000)
    ->Arg(10000)
    ->Arg(32767)
    ->ArgName("cases")
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace grovan
