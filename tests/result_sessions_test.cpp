// End-to-end runs of the real binary with --json, --newick and --svg: the
// screen and the printer get exactly what they get without them, the files
// are opened before anything is shown, and a file that cannot be written
// makes the stop end with exit code 1.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace grovan {
namespace {

using testing::BinaryRun;
using testing::makeTempFolder;
using testing::maskAddresses;
using testing::readFile;
using testing::runGrovan;
using testing::writeFile;

// True for a directory as well as for a file; every failure of stat counts as absent.
bool exists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

// The search goes on one character after each hit, so overlapping matches would count too. The
// markers used here cannot overlap themselves.
long countOf(const std::string& text, const std::string& what) {
  long count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

struct Example {
  std::string base;  // the path without its extension
  // When this is empty, runExample leaves out --data and the program works on its built-in cases.
  std::string data;  // the data file, or empty
  int exitCode;
};

std::vector<Example> examples() {
  const std::string examples = GROVAN_EXAMPLES_DIR;
  const std::string sessions = std::string(GROVAN_GOLDEN_DIR) + "/sessions/";
  std::vector<Example> all = {
      {examples + "/method1_metric2", "", 0},
      {examples + "/method7", "", 0},
      {examples + "/data_seven", examples + "/data_seven.data", 0},
      {examples + "/data_two", examples + "/data_two.data", 0},
      {examples + "/data_semicolon", examples + "/data_semicolon.data", 0},
      {examples + "/data_utf8_names", examples + "/data_utf8_names.data", 0},
  };
  for (const char* name : {"three_analyses", "fractional_answers", "method_7_5_never_set_alpha",
                           "out_of_range_answers"})
    all.push_back({sessions + name, "", 0});
  // This session is expected to exit with 1 even without result files, so the comparison also
  // covers a run that does not end normally.
  all.push_back({sessions + "input_ends_early", "", 1});
  return all;
}

// The run of an example with the printer in `folder` and the extra arguments.
BinaryRun runExample(const Example& example, const std::string& folder,
                     std::vector<std::string> extra) {
  // The printer path differs between the two runs of an example, which is why each gets a folder
  // of its own and the printed bytes are compared through the files.
  std::vector<std::string> arguments = {"--printer", folder + "/p.prn"};
  if (!example.data.empty()) arguments.insert(arguments.end(), {"--data", example.data});
  arguments.insert(arguments.end(), extra.begin(), extra.end());
  return runGrovan(arguments, readFile(example.base + ".in"));
}

TEST(ResultSessions, ScreenAndPrinterGetTheSameBytesWithEveryResultFile) {
  // Each example runs twice, once plain and once with all three result options. Everything a user
  // would see has to match: the exit code, the screen, the printed bytes and standard error.
  for (const Example& example : examples()) {
    const std::string plainFolder = makeTempFolder(), folder = makeTempFolder();
    const BinaryRun plain = runExample(example, plainFolder, {});
    const BinaryRun run = runExample(example, folder,
                                     {"--json", folder + "/r.jsonl", "--newick", folder + "/r.nwk",
                                      "--svg", folder + "/tree.svg"});
    const std::string printer = readFile(folder + "/p.prn");
    EXPECT_EQ(run.exitCode, example.exitCode) << example.base;
    EXPECT_EQ(plain.exitCode, example.exitCode) << example.base;
    // Addresses are masked on both sides before comparing, so only the rest of the screen text has
    // to agree.
    EXPECT_EQ(maskAddresses(run.screen), maskAddresses(plain.screen)) << example.base;
    EXPECT_EQ(printer, readFile(plainFolder + "/p.prn")) << example.base;
    EXPECT_EQ(run.errors, plain.errors) << example.base;
    // One record for every report printed, and a picture for each.
    const long reports = countOf(printer, "  IER = ");
    // Guards the counts below: with no report at all, empty result files would pass them.
    EXPECT_GT(reports, 0) << example.base;
    // A JSON record is one line, so line ends count records; a tree ends in a semicolon and a line
    // end, so that pair counts trees.
    EXPECT_EQ(countOf(readFile(folder + "/r.jsonl"), "\n"), reports) << example.base;
    EXPECT_EQ(countOf(readFile(folder + "/r.nwk"), ";\n"), reports) << example.base;
    // The loop goes one past the number of reports to prove that no extra picture is made. With
    // three reports it expects tree.svg, tree-2.svg and tree-3.svg, and expects tree-4.svg to be
    // absent.
    for (long n = 1; n <= reports + 1; ++n) {
      const std::string picture =
          folder + (n == 1 ? "/tree.svg" : "/tree-" + std::to_string(n) + ".svg");
      // The existence test comes first, so a missing picture is never read. The closing tag shows
      // that the picture was written to its end.
      EXPECT_EQ(exists(picture) && readFile(picture).ends_with("</svg>\n"), n <= reports)
          << example.base << " " << picture;
    }
  }
}

TEST(ResultSessions, TheNamesAreWholeInEveryFile) {
  const std::string examples = GROVAN_EXAMPLES_DIR;
  const Example utf8{examples + "/data_utf8_names", examples + "/data_utf8_names.data", 0};
  const std::string folder = makeTempFolder();
  ASSERT_EQ(runExample(utf8, folder,
                       {"--json", folder + "/r.jsonl", "--newick", folder + "/r.nwk", "--svg",
                        folder + "/tree.svg"})
                .exitCode,
            0);
  const std::string json = readFile(folder + "/r.jsonl");
  EXPECT_NE(json.find("\"cases\":[\"Z\xC3\xBCrich\",\"Gen\xC3\xA8ve\",\"Besan\xC3\xA7on\","
                      "\"D\xC3\xBCsseldorf\",\"Krak\xC3\xB3w\",\"S\xC3\xA3o Paulo\","
                      "\"\xE6\x9D\xB1\xE4\xBA\xAC\"]"),
            std::string::npos)
      << json;
  const std::string trees = readFile(folder + "/r.nwk");
  // The colon after the name shows that it was not cut short. The name with a blank needs quotes
  // in the tree, while accented letters alone do not.
  EXPECT_NE(trees.find("D\xC3\xBCsseldorf:"), std::string::npos) << trees;
  EXPECT_NE(trees.find("'S\xC3\xA3o Paulo':"), std::string::npos) << trees;
  const std::string picture = readFile(folder + "/tree.svg");
  EXPECT_NE(picture.find(">D\xC3\xBCsseldorf</text>"), std::string::npos);
  EXPECT_NE(picture.find(">S\xC3\xA3o Paulo</text>"), std::string::npos);
}

TEST(ResultSessions, WardsLevelsAreTheStoredOnesThatTheLinkTablePrintsNotTheTenths) {
  const std::string method7 = std::string(GROVAN_EXAMPLES_DIR) + "/method7";
  const std::string folder = makeTempFolder();
  ASSERT_EQ(runGrovan({"--printer", folder + "/p.prn", "--json", folder + "/r.jsonl"},
                      readFile(method7 + ".in"))
                .exitCode,
            0);
  // The last step: ROMANS's cluster and PHILIP's, printed as 40.39269 and
  // drawn at 4.039269.
  EXPECT_NE(readFile(folder + "/p.prn").find("PHILIP        ROMANS         40.39269 \r\n"),
            std::string::npos);
  // The JSON number is the stored single-precision level written with more digits; rounded to five
  // decimals it is the printed 40.39269. The two closing brackets in the pattern tie it to the
  // last step of the list.
  EXPECT_NE(readFile(folder + "/r.jsonl").find(",[13,17,40.3926887512207,10]],"), std::string::npos)
      << readFile(folder + "/r.jsonl");
}

TEST(ResultSessions, AResultFileThatCannotBeOpenedIsAUsageErrorBeforeAnythingIsShown) {
  const std::string folder = makeTempFolder();
  const std::string missing = folder + "/missing/r.jsonl";
  struct Case {
    std::vector<std::string> arguments;
    std::string error;
  };
  // The second case gives a good tree path before the bad picture path, so it also shows that the
  // good one leaves no file behind when a later one is refused.
  const std::vector<Case> cases = {
      {{"--json", missing}, "grovan: " + missing + ": No such file or directory\n"},
      {{"--newick", folder + "/r.nwk", "--svg", folder},
       "grovan: " + folder + ": Is a directory\n"},
      // A refused data file is told first, and no result file is made.
      {{"--json", folder + "/r.jsonl", "--data", folder + "/none.data"},
       "grovan: " + folder + "/none.data: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--printer", folder + "/p.prn"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    // The input holds answers, so an empty screen shows that the run ended before its first
    // question and not for want of input.
    const BinaryRun run = runGrovan(arguments, "7\nN\n");
    EXPECT_EQ(run.exitCode, 2) << c.error;
    EXPECT_EQ(run.screen, "") << c.error;
    EXPECT_EQ(run.errors, c.error);
    // All cases share one folder, so a file left by one case would make the following ones fail
    // too.
    EXPECT_FALSE(exists(folder + "/p.prn"));
    EXPECT_FALSE(exists(folder + "/r.jsonl"));
    EXPECT_FALSE(exists(folder + "/r.nwk"));
  }
}

// On Linux /dev/full opens normally and refuses every write with "no space left", so the error can
// only appear once output is written, not in the check at the start.
TEST(ResultSessions, AFileThatCannotBeWrittenIsToldAtTheEndAndTheStopEndsWithOne) {
  const std::string method7 = std::string(GROVAN_EXAMPLES_DIR) + "/method7";
  const std::string early = std::string(GROVAN_GOLDEN_DIR) + "/sessions/input_ends_early";
  struct Case {
    std::string base;
    int exitCode;
  };
  // The first session exits with 0 when its files can be written, so the failed write alone raises
  // it to 1. The second already ends with 1 and stays there.
  for (const Case& c : {Case{method7, 1}, Case{early, 1}}) {
    const std::string folder = makeTempFolder();
    const BinaryRun run = runGrovan(
        {"--printer", folder + "/p.prn", "--json", "/dev/full", "--newick", folder + "/r.nwk"},
        readFile(c.base + ".in"));
    EXPECT_EQ(run.exitCode, c.exitCode) << c.base;
    // The screen and the printer are compared with the stored session, so a failing result file
    // must not disturb either of them.
    EXPECT_EQ(maskAddresses(run.screen), readFile(c.base + ".screen")) << c.base;
    EXPECT_EQ(readFile(folder + "/p.prn"), readFile(c.base + ".prn")) << c.base;
    // Only the end is compared, which leaves room for messages that the session itself writes
    // before this one.
    EXPECT_TRUE(run.errors.ends_with("grovan: /dev/full: No space left on device\n")) << run.errors;
    // One failing result file does not stop the other: the tree file still has one tree for every
    // report in the stored printout.
    EXPECT_EQ(countOf(readFile(folder + "/r.nwk"), ";\n"),
              countOf(readFile(c.base + ".prn"), "  IER = "));
  }
}

TEST(ResultSessions, EachRunEmptiesItsFilesAndReplacesItsNumberedPictures) {
  const std::string folder = makeTempFolder();
  const std::string input =
      readFile(std::string(GROVAN_GOLDEN_DIR) + "/sessions/three_analyses.in");
  // The session makes three reports, so its pictures are tree.svg, tree-2.svg and tree-3.svg. The
  // old tree-3.svg must be replaced, while tree-4.svg lies beyond this run's numbers and must keep
  // its text.
  writeFile(folder + "/r.jsonl", "an earlier run\n");
  writeFile(folder + "/tree-3.svg", "an earlier picture\n");
  writeFile(folder + "/tree-4.svg", "a picture of another run\n");
  const std::vector<std::string> arguments = {
      "--printer", "/dev/null", "--json", folder + "/r.jsonl", "--svg", folder + "/tree.svg"};
  ASSERT_EQ(runGrovan(arguments, input).exitCode, 0);
  const std::string first = readFile(folder + "/r.jsonl");
  EXPECT_EQ(countOf(first, "\n"), 3);
  EXPECT_EQ(first.find("an earlier run"), std::string::npos);
  EXPECT_TRUE(readFile(folder + "/tree-3.svg").ends_with("</svg>\n"));
  EXPECT_EQ(readFile(folder + "/tree-4.svg"), "a picture of another run\n");
  ASSERT_EQ(runGrovan(arguments, input).exitCode, 0);
  // A second run over the same files gives the same bytes: appending would have left six records
  // instead of three.
  EXPECT_EQ(readFile(folder + "/r.jsonl"), first);
}

}  // namespace
}  // namespace grovan
