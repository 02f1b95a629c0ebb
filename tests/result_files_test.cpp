/*
 * Checks how ResultFiles opens its files, adds one JSON line and one tree line per analysis, and
 * puts each picture after the first into a numbered file. The writing tests construct it with the
 * paths, give the case names, write results, then compare failures() or the bytes left behind with
 * what jsonRecord and svgPicture return. Tests that lower the file size limit or end the writer by
 * a signal fork a child, and the parent inspects the folder afterwards.
 */
#include "report/result_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "report/result_json.h"
#include "report/result_svg.h"
#include "support/result_fixtures.h"
#include "support/run_binary.h"

namespace grovan {
namespace {

using testing::FIVE_NAMES;
using testing::fiveCaseResult;
using testing::makeTempFolder;
using testing::readFile;
using testing::writeFile;

// Directory iteration has no fixed order, so the names are sorted. Byte order puts "tree-2.svg"
// before "tree.svg", since '-' is below '.', and the expected lists follow that.
std::vector<std::string> folderEntries(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string openingError(const ResultPaths& paths) {
  try {
    ResultFiles files(paths);
  } catch (const ResultFileError& error) {
    return error.what();
  }
  return "";
}

// Runs `body` in a child process (for limits that must not touch the test
// program) and gives its exit status; the body's failed expectations make
// the status 1.
int inChild(const std::function<void()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    body();
    // _exit keeps the child from going on into the rest of the test program, and skips exit
    // handlers and the flushing of stdio buffers inherited from the parent.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal can never look like status 0: signal 11, for example, gives 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(NumberedPath, TheNumberGoesBeforeTheExtension) {
  // The number goes before the last dot of the last path component, unless that dot begins the
  // name. So "a.b.svg" splits at ".svg", and the dot in "dir.d/tree" does not count.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"tree.svg", "tree-3.svg"},
      {"tree", "tree-3"},
      {"out/tree.svg", "out/tree-3.svg"},
      {"dir.d/tree", "dir.d/tree-3"},
      {".tree", ".tree-3"},
      {"a.b.svg", "a.b-3.svg"},
      {"/tmp/x.y/.svg", "/tmp/x.y/.svg-3"},
  };
  for (const auto& [path, numbered] : cases) EXPECT_EQ(numberedPath(path, 3), numbered) << path;
}

TEST(ResultFiles, APathThatCannotBeOpenedIsRefusedBeforeAnyFileIsTouched) {
  const std::string folder = makeTempFolder();
  const std::string kept = folder + "/kept.jsonl";
  writeFile(kept, "an earlier run\n");
  const std::string fifo = folder + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    ResultPaths paths;
    std::string error;
  };
  // The path at fault follows one that can be opened, so a constructor that emptied or created
  // files as it went would spoil kept.jsonl or leave a new file behind. For a FIFO without a
  // reader, only a non-blocking open for writing gives this error; a blocking one would wait and
  // hang the test.
  const std::vector<Case> cases = {
      {{kept, folder + "/new.nwk", folder + "/missing/tree.svg", {}},
       folder + "/missing/tree.svg: No such file or directory"},
      {{kept, folder, "", {}}, folder + ": Is a directory"},
      {{folder + "/new.jsonl", fifo, "", {}}, fifo + ": No such device or address"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(openingError(c.paths), c.error);
    EXPECT_EQ(readFile(kept), "an earlier run\n");
    EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"fifo", "kept.jsonl"}));
  }
}

TEST(ResultFiles, AnOpenedFileHoldsThisRunsAnalysesOnly) {
  const std::string folder = makeTempFolder();
  const ResultPaths paths{folder + "/r.jsonl", folder + "/r.nwk", folder + "/tree.svg", {}};
  for (const std::string* path : {&paths.json, &paths.newick, &paths.svg})
    writeFile(*path, "an earlier run\n");
  writeFile(folder + "/tree-2.svg", "an earlier picture\n");
  ResultFiles files(paths);
  for (const std::string* path : {&paths.json, &paths.newick, &paths.svg})
    EXPECT_EQ(readFile(*path), "");
  files.setCaseNames(FIVE_NAMES);
  const AnalysisResult result = fiveCaseResult();
  const std::string picture = svgPicture(result, FIVE_NAMES);
  for (int k = 0; k < 3; ++k) files.write(result);
  EXPECT_TRUE(files.failures().empty());
  const std::string line = jsonRecord(result, FIVE_NAMES);
  // Read while `files` is still open, so the records must have reached the file by the time write
  // returns.
  EXPECT_EQ(readFile(paths.json), line + line + line);
  const std::string trees = readFile(paths.newick);
  EXPECT_EQ(std::count(trees.begin(), trees.end(), '\n'), 3);
  for (const char* name : {"/tree.svg", "/tree-2.svg", "/tree-3.svg"})
    EXPECT_EQ(readFile(folder + name), picture) << name;
  // Nothing else is left beside them, and a new picture has the usual mode.
  EXPECT_EQ(folderEntries(folder),
            (std::vector<std::string>{"r.jsonl", "r.nwk", "tree-2.svg", "tree-3.svg", "tree.svg"}));
  struct stat info {};
  ASSERT_EQ(stat((folder + "/tree-3.svg").c_str(), &info), 0);
  // umask can be read only by setting it, so it is put back at once. A mask of 022 gives an
  // expected mode of 0644.
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(ResultFiles, AFullDeviceIsOneFailureAndTheRunGoesOn) {
  // /dev/full can be opened but refuses every write, while /dev/null takes the trees. The empty
  // picture path asks for no picture. Two writes must leave one entry, not two.
  ResultFiles files(ResultPaths{"/dev/full", "/dev/null", "", {}});
  files.setCaseNames(FIVE_NAMES);
  files.write(fiveCaseResult());
  files.write(fiveCaseResult());
  EXPECT_EQ(files.failures(),
            (std::vector<std::string>{"grovan: /dev/full: No space left on device\n"}));
}

// In a child process, no file may grow past `limit` bytes; a write past it
// fails part of the way with EFBIG.
void limitFileSize(std::size_t limit) {
  // By default SIGXFSZ ends the process; once it is ignored, the write returns an error that can
  // be reported.
  signal(SIGXFSZ, SIG_IGN);
  // The hard limit goes down too, and an unprivileged process cannot raise it again, hence the
  // child process.
  const rlimit bytes{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &bytes), 0);
}

TEST(ResultFiles, ALineThatFailsMidwayIsTakenBackAndTheFileTakesNoMore) {
  const std::string folder = makeTempFolder();
  const std::string path = folder + "/r.jsonl";
  const std::string line = jsonRecord(fiveCaseResult(), FIVE_NAMES);
  const int status = inChild([&] {
    ResultFiles files(ResultPaths{path, "", "", {}});
    files.setCaseNames(FIVE_NAMES);
    // Room for one and a half lines: with a line of 400 bytes the limit is 600, so the second
    // write stops at 600 and the file must be cut back to 400. The third must add neither bytes
    // nor a second failure.
    limitFileSize(line.size() + line.size() / 2);
    for (int k = 0; k < 3; ++k) files.write(fiveCaseResult());
    EXPECT_EQ(files.failures(),
              (std::vector<std::string>{"grovan: " + path + ": File too large\n"}));
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(path), line);
}

TEST(ResultFiles, APictureThatFailsMidwayLeavesNoFileAndTheNextIsWritten) {
  const std::string folder = makeTempFolder();
  const std::string path = folder + "/tree.svg";
  writeFile(folder + "/tree-2.svg", "an earlier picture\n");
  const AnalysisResult notValid =
      testing::handMadeResult(5, {{2, 1, 2}, {3, 1, 1}, {4, 1, 3}, {5, 1, 4}}, {}, 6, 2, 1000);
  const std::string small = svgPicture(notValid, FIVE_NAMES);
  const std::string large = svgPicture(fiveCaseResult(), FIVE_NAMES);
  // The limit below is the mean of the two sizes, so this gap keeps it at least 50 bytes away from
  // both: sizes 1000 and 3000 would give 2000.
  ASSERT_LT(small.size() + 100, large.size());
  const int status = inChild([&] {
    ResultFiles files(ResultPaths{"", "", path, {}});
    files.setCaseNames(FIVE_NAMES);
    limitFileSize((small.size() + large.size()) / 2);
    files.write(notValid);
    // The failed picture uses up number 2, so the next one goes to tree-3.svg. The old tree-2.svg
    // must survive, which means a picture may take its name only when whole.
    files.write(fiveCaseResult());
    files.write(notValid);
    EXPECT_EQ(files.failures(),
              (std::vector<std::string>{"grovan: " + folder + "/tree-2.svg: File too large\n"}));
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(path), small);
  EXPECT_EQ(readFile(folder + "/tree-2.svg"), "an earlier picture\n");
  EXPECT_EQ(readFile(folder + "/tree-3.svg"), small);
  EXPECT_EQ(folderEntries(folder),
            (std::vector<std::string>{"tree-2.svg", "tree-3.svg", "tree.svg"}));
}

TEST(ResultFiles, TheFirstPictureThatFailsMidwayLeavesItsFileEmpty) {
  const std::string folder = makeTempFolder();
  const std::string path = folder + "/tree.svg";
  const std::string picture = svgPicture(fiveCaseResult(), FIVE_NAMES);
  const int status = inChild([&] {
    ResultFiles files(ResultPaths{"", "", path, {}});
    files.setCaseNames(FIVE_NAMES);
    // The first write is sure to fail midway. Opening has already emptied tree.svg, so no earlier
    // content can be kept, but no partial picture may remain.
    limitFileSize(picture.size() / 2);
    files.write(fiveCaseResult());
    EXPECT_EQ(files.failures().size(), 1u);
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(readFile(path), "");
}

TEST(ResultFiles, ANumberedPictureNeverReplacesAnotherFileOfTheRun) {
  const std::string folder = makeTempFolder();
  const std::string path = folder + "/tree.svg";
  const std::string data = folder + "/tree-2.svg";            // the data file, by name
  // The folder "sub" is never made, so this name cannot be matched by opening it; it has to be
  // reduced to tree-3.svg in the test's folder first.
  const std::string printer = folder + "/sub/../tree-3.svg";  // not there yet
  writeFile(data, "ROMANS, 1, 2\n");
  ResultFiles files(ResultPaths{"", "", path, {data, printer}});
  files.setCaseNames(FIVE_NAMES);
  // The pictures try tree.svg and then numbers 2, 3 and 4. A refused picture is dropped, not moved
  // to the next free number, and each refusal gets its own message.
  for (int k = 0; k < 4; ++k) files.write(fiveCaseResult());
  EXPECT_EQ(
      files.failures(),
      (std::vector<std::string>{
          "grovan: " + data + ": is another file of this run; the picture is not written there\n",
          "grovan: " + folder +
              "/tree-3.svg: is another file of this run; the picture is not "
              "written there\n"}));
  EXPECT_EQ(readFile(data), "ROMANS, 1, 2\n");
  EXPECT_EQ(folderEntries(folder),
            (std::vector<std::string>{"tree-2.svg", "tree-4.svg", "tree.svg"}));
}

TEST(ResultFiles, ANumberedPictureThatCannotTakeItsNameLeavesNothingBehind) {
  const std::string folder = makeTempFolder();
  ASSERT_EQ(mkdir((folder + "/tree-2.svg").c_str(), 0700), 0);
  ResultFiles files(ResultPaths{"", "", folder + "/tree.svg", {}});
  files.setCaseNames(FIVE_NAMES);
  for (int k = 0; k < 3; ++k) files.write(fiveCaseResult());
  EXPECT_EQ(files.failures(),
            (std::vector<std::string>{"grovan: " + folder + "/tree-2.svg: Is a directory\n"}));
  EXPECT_EQ(folderEntries(folder),
            (std::vector<std::string>{"tree-2.svg", "tree-3.svg", "tree.svg"}));
  EXPECT_TRUE(std::filesystem::is_empty(folder + "/tree-2.svg"));
}

TEST(ResultFiles, EveryPictureGoesToAFileThatIsNoRegularFile) {
  const std::string folder = makeTempFolder();
  const std::string fifo = folder + "/pictures";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The reader must exist before the FIFO can be opened for writing without blocking, and
  // O_NONBLOCK lets this open return without a writer. Nothing is read until both pictures are
  // written, so together they must fit in the pipe's buffer.
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    ResultFiles files(ResultPaths{"", "", fifo, {}});
    files.setCaseNames(FIVE_NAMES);
    files.write(fiveCaseResult());
    files.write(fiveCaseResult());
    EXPECT_TRUE(files.failures().empty());
  }
  // One read takes what waits in the pipe. A failed read gives -1, which max turns into an empty
  // text and so a plain mismatch.
  std::string received(65536, '\0');
  const ssize_t got = read(reader, received.data(), received.size());
  close(reader);
  const std::string picture = svgPicture(fiveCaseResult(), FIVE_NAMES);
  EXPECT_EQ(received.substr(0, static_cast<std::size_t>(std::max<ssize_t>(got, 0))),
            picture + picture);
  EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"pictures"}));
}

TEST(ResultFiles, AnEndingSignalFindsEveryPictureWholeAndNoFileHalfMade) {
  // A chain of 4,000 cases: a picture of about half a megabyte.
  const int n = 4000;
  std::vector<MergeStep> steps;
  std::vector<std::int32_t> rows;
  std::vector<std::string> names;
  // The steps run from {4000, 3999, 1} to {2, 1, 3999}: each case is absorbed by the one before
  // it, at rising levels. Steps count cases from 1, rows from 0.
  for (int i = n; i >= 2; --i) steps.push_back({i, i - 1, static_cast<Real32>(n - i + 1)});
  for (int i = 0; i < n; ++i) rows.push_back(i), names.push_back("Case " + std::to_string(i));
  const AnalysisResult result = testing::handMadeResult(n, steps, rows);
  std::mt19937 random(26);
  for (int trial = 0; trial < 12; ++trial) {
    const std::string folder = makeTempFolder();
    const pid_t child = fork();
    if (child == 0) {
      ResultFiles files(ResultPaths{folder + "/r.jsonl", "", folder + "/tree.svg", {}});
      files.setCaseNames(names);
      for (;;) files.write(result);
    }
    // Once the second picture is there, the signal comes at some moment of
    // the writing of the later ones.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The deadline keeps a child that writes nothing from hanging the test; the picture count at
    // the end then fails.
    while (!std::filesystem::exists(folder + "/tree-2.svg") &&
           std::chrono::steady_clock::now() < giveUp)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 40)(random)));
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    // The child is already reaped here, so a failed assertion leaves no process running. The
    // signal itself must have ended it, not an ordinary exit.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    const std::string picture = svgPicture(result, names);
    const std::string line = jsonRecord(result, names);
    std::size_t pictures = 0;
    for (const std::string& entry : folderEntries(folder)) {
      const std::string bytes = readFile(folder + "/" + entry);
      if (entry == "r.jsonl") {
        std::string lines;
        // The division rounds down, so a file of two and a half lines is compared with two and
        // differs.
        for (std::size_t k = 0; k < bytes.size() / line.size(); ++k) lines += line;
        EXPECT_EQ(bytes, lines) << trial << ": a line cut";
        continue;
      }
      ++pictures;
      ASSERT_TRUE(entry == "tree.svg" || (entry.starts_with("tree-") && entry.ends_with(".svg")))
          << trial << ": " << entry << " left behind";
      // Opening makes tree.svg empty, so it alone may hold no bytes; a numbered file must be whole
      // from the moment its name exists.
      EXPECT_TRUE(bytes == picture || (entry == "tree.svg" && bytes.empty()))
          << trial << ": " << entry << " holds " << bytes.size() << " bytes";
    }
    EXPECT_GE(pictures, 2u) << trial;
  }
}

}  // namespace
}  // namespace grovan
