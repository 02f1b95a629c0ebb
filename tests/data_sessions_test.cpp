// The real binary on data files: the built-in data set written as a data
// file gives the reports of a run without one; every refused file is one
// line on standard error, exit code 2, nothing on standard output and no
// printer file; hostile files end in bounded time and memory.
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "support/argument_vector.h"
#include "support/data_files.h"
#include "support/dialogue_script.h"
#include "support/piped_session.h"
#include "support/run_binary.h"
#include "support/sanitizer_build.h"

namespace grovan::testing {
namespace {

struct DataRun {
  BinaryRun run;
  std::string printer;
  bool printerExists = false;
};

// A run with the printer in a fresh folder; `data` empty: no --data;
// `options` after it.
DataRun runWith(const std::string& data, const std::string& input, double seconds = 60,
                const std::vector<std::string>& options = {}) {
  const std::string printerPath = makeTempFolder() + "/printer.prn";
  std::vector<std::string> arguments = {"--printer", printerPath};
  if (!data.empty()) {
    arguments.push_back("--data");
    arguments.push_back(data);
  }
  arguments.insert(arguments.end(), options.begin(), options.end());
  DataRun result{runGrovan(arguments, input, seconds), "", false};
  struct stat info {};
  result.printerExists = ::stat(printerPath.c_str(), &info) == 0;
  result.printer = readFile(printerPath);
  result.run.screen = maskAddresses(result.run.screen);
  return result;
}

// All 24 choices the menus allow, in one session, with and without the
// built-in data set as a data file: the same screen and printer bytes.
TEST(DataSessions, TheBuiltInDataSetAsADataFileGivesTheSameReports) {
  const std::string session = sessionFor(allChoices());
  const DataRun builtIn = runWith("", session);
  ASSERT_EQ(builtIn.run.exitCode, 0);
  ASSERT_EQ(countOf(builtIn.printer, "HIERARCHIAL CLUSTER ANALYSIS"), 24u);
  for (const DataFileText& file : builtInDataFiles()) {
    const DataRun run = runWith(writeDataFile(file.text), session);
    EXPECT_EQ(run.run.exitCode, 0) << file.spelling;
    EXPECT_EQ(run.run.errors, "") << file.spelling;
    EXPECT_EQ(run.run.screen, builtIn.run.screen) << file.spelling;
    EXPECT_EQ(run.printer, builtIn.printer) << file.spelling;
  }
}

TEST(DataSessions, TheExampleFileIsTheBuiltInDataSet) {
  const DataRun builtIn = runWith("", "7\nN\n");
  const DataRun example =
      runWith(std::string(GROVAN_SOURCE_DIR) + "/examples/builtin.csv", "7\nN\n");
  EXPECT_EQ(example.printer, builtIn.printer);
  EXPECT_EQ(example.run.screen, builtIn.run.screen);
}

// The worked examples of data files as other tools write them, computed
// independently of this code: semicolons with decimal commas and CR LF,
// UTF-8 names, and no column of names (--no-names).
TEST(DataSessions, ExamplesOfEachFormByteForByte) {
  const struct {
    const char* name;
    std::vector<std::string> options;
  } examples[] = {
      {"data_semicolon", {}},
      {"data_utf8_names", {}},
      {"data_no_names", {"--no-names"}},
  };
  for (const auto& example : examples) {
    const std::string base = std::string(GROVAN_EXAMPLES_DIR) + "/" + example.name;
    const DataRun run = runWith(base + ".data", readFile(base + ".in"), 60, example.options);
    EXPECT_EQ(run.run.exitCode, 0) << example.name;
    EXPECT_EQ(run.run.errors, "") << example.name;
    EXPECT_EQ(run.run.screen, readFile(base + ".screen")) << example.name;
    EXPECT_EQ(run.printer, readFile(base + ".prn")) << example.name;
  }
}

// Every part works for the file's sizes: 150 cases of 3 variables, all 24
// choices.  Each report with IER 0 has a table line for cases 2 to 150 and
// a dendrogram row for each case; no printed line is longer than 80.
TEST(DataSessions, AFileOfManyCasesGivesWholeReports) {
  std::mt19937 random(150);
  std::uniform_real_distribution<double> value(-50, 50);
  std::string text = "# 150 random cases\nname,x,y,z\n";
  for (int i = 1; i <= 150; ++i) {
    text += "case number " + std::to_string(i);
    for (int j = 0; j < 3; ++j) text += "," + std::to_string(value(random));
    text += "\n";
  }
  const DataRun run = runWith(writeDataFile(text), sessionFor(allChoices()));
  ASSERT_EQ(run.run.exitCode, 0) << run.run.errors;
  std::size_t start = 0;
  int reports = 0, drawn = 0;
  const std::string title = "HIERARCHIAL CLUSTER ANALYSIS";
  while ((start = run.printer.find(title, start)) != std::string::npos) {
    const std::size_t end = std::min(run.printer.find(title, start + 1), run.printer.size());
    const std::string report = run.printer.substr(start, end - start);
    ++reports;
    std::size_t lineStart = 0;
    for (std::size_t at; (at = report.find("\r\n", lineStart)) != std::string::npos;
         lineStart = at + 2)
      EXPECT_LE(at - lineStart, 80u) << "report " << reports;
    if (report.find("  IER =  0 \r\n") != std::string::npos) {
      ++drawn;
      EXPECT_EQ(countOf(report, "case num      case num"), 149u) << "report " << reports;
      // The 149 table lines and the 150 dendrogram rows begin with a name.
      EXPECT_EQ(countOf(report, "\r\ncase num"), 149u + 150u) << "report " << reports;
    }
    start = end;
  }
  EXPECT_EQ(reports, 24);
  EXPECT_GT(drawn, 0);
}

std::string manyCases(long count) {
  std::string text;
  for (long i = 1; i <= count; ++i)
    text += "C" + std::to_string(i) + "," + std::to_string(i) + "\n";
  return text;
}

// UTF-8 text as UTF-16, little-endian, with its byte-order mark.
std::string asUtf16(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// One row per rule.  `message` follows "grovan: PATH"; the run must end
// with exit code 2 before anything is shown or printed.
TEST(DataSessions, RefusedFiles) {
  const std::string notUtf8 = "): save the file as UTF-8, or as UTF-16 with its byte-order mark";
  struct Case {
    const char* rule;
    std::string text;  // the file's bytes
    std::string message;
    std::vector<std::string> options = {};
  };
  const std::vector<Case> cases = {
      {"empty file", "", ": no cases"},
      {"one case", "A,1\n", ": only one case; at least 2 are needed"},
      {"header only", "name,x\n", ": a header but no cases"},
      {"ragged line", "A,1,2\nB,3\n", ":2: 2 fields, but the first case (line 1) has 3"},
      {"not a number", "A,1\nB,one\n", ":2: field 2 is not a number: \"one\""},
      {"NA", "x\nA 1\nB NA\n", ":3: field 2 is NA: there are no missing values"},
      {"empty field", "A,,1\nB,2,3\n", ":1: field 2 is empty"},
      {"trailing comma", "A,1,\nB,2,\n", ":1: field 3 is empty"},
      {"trailing semicolon", "A;1;\nB;2;\n", ":1: field 3 is empty"},
      {"control character in a name", "A,1\nB\x1B[2J,2\n",
       ":2: field 1 (the name) holds the control character U+001B; a name holds no control "
       "characters"},
      {"C1 control character in a name",
       "A,1\nB\xC2\x9B"
       "2J,2\n",
       ":2: field 1 (the name) holds the control character U+009B; a name holds no control "
       "characters"},
      {"a name of more than 4096 bytes", "A,1\n" + std::string(4097, 'N') + ",2\n",
       ":2: field 1 (the name) is longer than 4096 bytes"},
      {"Latin-1", "A,1\nZ\xFCrich,2\n", ":2: not UTF-8 text (byte 0xFC" + notUtf8},
      {"Latin-1 in a comment", "# Gen\xE8ve\nA,1\nB,2\n",
       ":1: not UTF-8 text (byte 0xE8" + notUtf8},
      {"one field", "A;1\nB,2\n",
       ":2: one field only, but a case is a name and its values: the fields here are split by "
       "semicolons (the first line decides: a semicolon, else a comma, else a tab, else blanks)"},
      {"text after a closing quote", "\"A\" B,1\nC,2\n",
       ":1: field 1 has text after its closing quote"},
      {"constant variable", "town,rain,alt\nA,1,7\nB,2,7\n",
       ": variable 2 (alt) has the same value in every case: no spread to standardise by"},
      {"constant variable named in UTF-8", "Stadt;Regen;H\xC3\xB6he\nA;1;7\nB;2;7\n",
       ": variable 2 (H\xC3\xB6he) has the same value in every case: no spread to standardise by"},
      {"NUL byte", std::string("A,1\nB,2\0\n", 9), ":2: a NUL byte: this is not a text file"},
      {"UTF-16 without its byte-order mark", asUtf16("A,1\nB,2\n").substr(2),
       ":1: a NUL byte: this is not a text file"},
      {"UTF-16 surrogate alone", asUtf16("A,1\nB,2\n") + std::string("\x00\xDC", 2),
       ":3: not UTF-16 text: a surrogate without its partner"},
      {"UTF-16 cut short", asUtf16("A,1\nB,2\n") + "x",
       ":3: not UTF-16 text: it ends inside a character"},
      {"unclosed quote", "A,1\n\"B,2\n", ":2: field 1 opens a quote that its line does not close"},
      {"1E39", "A,1\nB,1E39\n", ":2: field 2 is beyond the range of a stored value: \"1E39\""},
      {"4,097 digits on line 1", "A," + std::string(4097, '1') + "\nB,1\nC,2\n",
       ":1: field 2 is beyond the range of a stored value: \"" + std::string(24, '1') + "...\""},
      {"a decimal comma with a thousands point", "A;1\nB;1.234,5\n",
       ":2: field 2 is not a number: \"1.234,5\""},
      {"standardisation overflows", "A,1e20\nB,-1e20\nC,0\n",
       ": variable 1 cannot be standardised: its values are too large"},
      {"32,768 cases", manyCases(32768), ":32768: more than 32767 cases"},
      {"a first line half numbers", "A,NA,1\nB,2,3\n",
       ":1: neither a header nor a case: field 3 is a number and field 2 is not (--header reads "
       "the first line as a header)"},
      {"a header of too many fields", "a,b,c,d\nA,1\nB,2\n",
       ":1: the header has 4 fields; the cases (from line 2) have 2, and a header has as many or "
       "one fewer"},
      {"names that are all numbers", "x,y\n1,5.1\n2,4.9\n",
       ": every name in field 1 is a number, so the file most likely has no column of names; give "
       "--no-names to read field 1 as a variable, or --names to keep the numbers as names"},
      {"--no-names on a file with names",
       "A,1\nB,2\n",
       ":1: neither a header nor a case: field 2 is a number and field 1 is not (--header reads "
       "the first line as a header)",
       {"--no-names"}},
      {"--header on a file without one",
       "A,1\nB,2\n",
       ": only one case; at least 2 are needed",
       {"--header"}},
  };
  for (const Case& c : cases) {
    const std::string path = writeDataFile(c.text);
    const DataRun run = runWith(path, "1\n2\nN\n", 60, c.options);
    EXPECT_EQ(run.run.exitCode, 2) << c.rule;
    EXPECT_EQ(run.run.errors, "grovan: " + path + c.message + "\n") << c.rule;
    EXPECT_EQ(run.run.screen, "") << c.rule;
    EXPECT_FALSE(run.printerExists) << c.rule;
  }

  // Files that cannot be opened or read: the system's reason.
  const std::string folder = makeTempFolder();
  const struct {
    std::string path;
    std::string message;
  } unreadable[] = {
      {folder + "/missing.csv", folder + "/missing.csv: No such file or directory"},
      {folder, folder + ": Is a directory"},
  };
  for (const auto& c : unreadable) {
    const DataRun run = runWith(c.path, "1\n2\nN\n");
    EXPECT_EQ(run.run.exitCode, 2) << c.path;
    EXPECT_EQ(run.run.errors, "grovan: " + c.message + "\n");
    EXPECT_EQ(run.run.screen, "");
    EXPECT_FALSE(run.printerExists);
  }
}

// A printer or result file that is the data file, or the same file as
// another output, and the data options without a data file: one line, exit
// code 2, nothing shown, nothing written, the data file as it was.
TEST(DataSessions, OutputsOnTheDataFileAndDataOptionsWithoutOneAreUsageErrors) {
  const std::string dir = makeTempFolder();
  const std::string data = dir + "/s.csv";
  const std::string text = "town,x\nA,1\nB,2\n";
  writeFile(data, text);
  ASSERT_EQ(::symlink(data.c_str(), (dir + "/link.csv").c_str()), 0);
  struct Case {
    std::vector<std::string> arguments;
    std::string error;  // after "grovan: "
  };
  const Case cases[] = {
      {{"--data", data, "--printer", data},
       "--printer '" + data + "' is the data file --data '" + data + "'"},
      {{"--data", data, "--printer", dir + "/./link.csv"}, "is the data file"},
      {{"--data", data, "--printer", dir + "/r.prn", "--json", dir + "/s.csv"},
       "--json '" + dir + "/s.csv' is the data file"},
      {{"--data", data, "--printer", dir + "/r.prn", "--svg", dir + "/r.prn"},
       "--printer '" + dir + "/r.prn' and --svg '" + dir + "/r.prn' are the same file"},
      {{"--printer", dir + "/r.prn", "--header"}, "option '--header' needs --data"},
      {{"--printer", dir + "/r.prn", "--data", data, "--no-names", "--names"},
       "options '--names' and '--no-names' cannot be given together"},
  };
  for (const Case& c : cases) {
    const BinaryRun run = runGrovan(c.arguments, "1\n2\nN\n");
    EXPECT_EQ(run.exitCode, 2) << c.error;
    EXPECT_EQ(run.errors.rfind("grovan: ", 0), 0u) << run.errors;
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find('\n'), run.errors.size() - 1) << run.errors;
    EXPECT_EQ(run.screen, "") << c.error;
    EXPECT_EQ(readFile(data), text) << c.error;
    struct stat info {};
    EXPECT_NE(::stat((dir + "/r.prn").c_str(), &info), 0) << c.error;
  }
}

// The largest resident size of the children this test has waited for, in
// kilobytes.  Each test runs in a process of its own.
long childPeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss;
}

// A file of `prefix`, `count` times `fill` and `suffix`, written in pieces
// so that this process never holds it: the run's peak memory (which
// counts this process's pages until the program starts) stays its own.
std::string writeLongFile(const std::string& prefix, char fill, std::size_t count,
                          const std::string& suffix) {
  const std::string path = makeTempFolder() + "/long.data";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fwrite(prefix.data(), 1, prefix.size(), file);
  const std::string piece(1 << 16, fill);
  for (std::size_t left = count; left > 0;) {
    const std::size_t n = std::min(left, piece.size());
    std::fwrite(piece.data(), 1, n, file);
    left -= n;
  }
  std::fwrite(suffix.data(), 1, suffix.size(), file);
  std::fclose(file);
  return path;
}

// Hostile files end through a refusal or a run, within the time limit of
// the run, and the program's memory stays far below their size: it keeps
// values and names of at most 4096 bytes, never a line or a long field.
// The engine's team starts while a large file is read, whatever the file
// turns out to hold: its threads are a cost of the processors, not of the
// file, and under an emulator each one carries the emulator's state of a
// processor too (about 380 kB under qemu-aarch64).
long teamKilobytes() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const long processors = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  return processors * (EMULATED_BUILD ? 512 : 64);
}

TEST(DataSessions, HostileFilesAreBoundedInTimeAndMemory) {
  constexpr std::size_t HUNDRED_MB = 100u << 20;
  const long limitKilobytes = (SANITIZED_BUILD ? 96 * 1024 : 24 * 1024) + teamKilobytes();
  std::string millionFields = "A";
  for (int k = 0; k < 1000000; ++k) millionFields += ",1";
  std::string millionBlanks = "A";  // only a comma at the end decides the separator
  for (int k = 0; k < 1000000; ++k) millionBlanks += " 1";
  struct Case {
    const char* what;
    std::string path;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {"a name of 100 MB", writeLongFile("", 'N', HUNDRED_MB, ",1\nB,2\n"), 2},
      {"a value of 100 MB of zeros and a 7, on the first line",
       writeLongFile("A,", '0', HUNDRED_MB, "7\nB,2\n"), 0},
      {"a comment of 100 MB", writeLongFile("#", 'c', HUNDRED_MB, "\nA,1\nB,2\n"), 0},
      {"a blank line of 100 MB", writeLongFile("", ' ', HUNDRED_MB, "\nA,1\nB,2\n"), 0},
      {"a value of 100 MB", writeLongFile("A,1\nB,", '7', HUNDRED_MB, "\n"), 2},
      {"a million fields in a line", writeDataFile(millionFields + "\nB,1\n"), 2},
      {"a million blank-separated fields, then a comma (a name of 2 MB)",
       writeDataFile(millionBlanks + ",2\nB,3\n"), 2},
  };
  millionFields = std::string();
  millionBlanks = std::string();
  for (const Case& c : cases) {
    const DataRun run = runWith(c.path, "1\n2\nN\n", 120);
    EXPECT_FALSE(run.run.timedOut) << c.what;
    EXPECT_EQ(run.run.exitCode, c.exitCode) << c.what << ": " << run.run.errors;
    std::remove(c.path.c_str());  // 100 MB each: not left behind
  }
  EXPECT_LT(childPeakKilobytes(), limitKilobytes);
}

// Random bytes: refused with one line naming the file, or (rarely) a run.
TEST(DataSessions, RandomBytesAreRefusedWithOneLine) {
  std::mt19937_64 random(0x64617461);
  for (int seed = 0; seed < 24; ++seed) {
    std::string bytes(std::uniform_int_distribution<std::size_t>(0, 70000)(random), '\0');
    // Half of the files are mostly printable, so that they get past the first bytes.
    const bool printable = seed % 2 == 1;
    for (char& b : bytes) {
      b = static_cast<char>(printable ? " ,\t\n\"#-.0123456789AEx"[random() % 20] : random());
    }
    const std::string path = writeDataFile(bytes);
    const DataRun run = runWith(path, "1\n2\nN\n");
    EXPECT_FALSE(run.run.timedOut) << seed;
    if (run.run.exitCode == 2) {
      EXPECT_EQ(run.run.errors.rfind("grovan: " + path, 0), 0u) << seed;
      EXPECT_EQ(run.run.errors.find('\n'), run.run.errors.size() - 1) << seed;
      EXPECT_EQ(run.run.screen, "") << seed;
      EXPECT_FALSE(run.printerExists) << seed;
    } else {
      EXPECT_EQ(run.run.exitCode, 0) << seed << ": " << run.run.errors;
    }
  }
}

}  // namespace
}  // namespace grovan::testing
