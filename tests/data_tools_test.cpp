// Data files as other tools write them give the reports of the same data
// written as a plain comma file: R's write.csv, write.csv2 and write.table,
// pandas' to_csv with and without its index, with sep=";" and
// decimal=",", as UTF-16 with tabs and with CR line ends, and
// numpy.savetxt (with --no-names, against the plain file without names).
// tests/golden/tools keeps the files the tools wrote; where the tools are
// at hand they write them afresh, and those give the same reports too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_binary.h"

namespace grovan::testing {
namespace {

const std::string TOOLS = std::string(GROVAN_GOLDEN_DIR) + "/tools/";
// The analyses of the seven towns' worked example: three methods, three
// metrics, ALPHA 0.62.
const std::string SESSION = "4\n2\nY\n2\n1\nY\n8\n0.62\n3\nN\n";

struct Report {
  int exitCode;
  std::string errors, screen, printer;
};

Report runOn(const std::string& data, const std::vector<std::string>& options) {
  const std::string printer = makeTempFolder() + "/printer.prn";
  std::vector<std::string> arguments = {"--printer", printer, "--data", data};
  arguments.insert(arguments.end(), options.begin(), options.end());
  const BinaryRun run = runGrovan(arguments, SESSION);
  return {run.exitCode, run.errors, maskAddresses(run.screen), readFile(printer)};
}

struct ToolFile {
  const char* name;
  std::vector<std::string> options;
  const char* plain;  // the plain comma file of the same data
};
const std::vector<ToolFile> TOOL_FILES = {
    {"r_write_csv.csv", {}, "towns.csv"},
    {"r_write_csv2.csv", {}, "towns.csv"},
    {"r_write_table.txt", {}, "towns.csv"},
    {"r_no_row_names.csv", {"--no-names"}, "towns_no_names.csv"},
    {"pandas_index.csv", {}, "towns.csv"},
    {"pandas_no_index.csv", {}, "towns.csv"},
    {"pandas_semicolon.csv", {}, "towns.csv"},
    {"pandas_utf16_tabs.txt", {}, "towns.csv"},
    {"pandas_cr_only.csv", {}, "towns.csv"},
    {"numpy_savetxt.txt", {"--no-names"}, "towns_no_names.csv"},
};

void expectTheReportsOfThePlainFiles(const std::string& folder, bool allThere) {
  const Report withNames = runOn(TOOLS + "towns.csv", {});
  const Report withoutNames = runOn(TOOLS + "towns_no_names.csv", {"--no-names"});
  ASSERT_EQ(withNames.exitCode, 0) << withNames.errors;
  ASSERT_EQ(withoutNames.exitCode, 0) << withoutNames.errors;
  ASSERT_NE(withNames.printer.find("AVON"), std::string::npos);
  int compared = 0;
  for (const ToolFile& file : TOOL_FILES) {
    const std::string path = folder + file.name;
    if (!allThere && readFile(path).empty()) continue;  // its tool is not at hand
    const Report& plain = std::string(file.plain) == "towns.csv" ? withNames : withoutNames;
    const Report report = runOn(path, file.options);
    EXPECT_EQ(report.exitCode, 0) << file.name << ": " << report.errors;
    EXPECT_EQ(report.errors, "") << file.name;
    EXPECT_EQ(report.screen, plain.screen) << file.name;
    EXPECT_EQ(report.printer, plain.printer) << file.name;
    ++compared;
  }
  if (compared == 0) GTEST_SKIP() << "neither R nor pandas and numpy are at hand";
}

TEST(DataTools, TheFilesToolsWroteGiveThePlainFilesReports) {
  expectTheReportsOfThePlainFiles(TOOLS, true);
}

TEST(DataTools, TheToolsAtHandWriteFilesThatGiveThePlainFilesReports) {
  const std::string folder = makeTempFolder() + "/";
  const BinaryRun run = runProgram("/bin/bash", {TOOLS + "make_fixtures.sh", folder}, "", 120);
  ASSERT_EQ(run.exitCode, 0) << run.errors;
  expectTheReportsOfThePlainFiles(folder, false);
}

}  // namespace
}  // namespace grovan::testing
