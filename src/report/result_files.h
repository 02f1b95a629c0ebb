// The result files of a run: --json, --newick and --svg.
//
// Each is opened when the run starts, before anything is shown: created,
// or emptied, so that it holds this run's analyses and nothing else.  None
// is emptied or created unless all of them can be opened: a path that
// cannot be is refused before any file is touched (a file created for
// the others on the way is removed again).  A FIFO without a reader
// cannot be opened; the open never waits for one.
//
// Each analysis is written whole or not at all; a file never holds part of
// a record:
//   - the JSON and Newick files get one line an analysis.  A write that
//     fails takes the file back to its last whole line; the file then takes
//     no more lines, so that its n-th line is always the run's n-th
//     analysis.
//   - the first picture goes into FILE itself, and is taken back to empty
//     when its write fails.  The n-th, from the second on, goes to FILE
//     with "-n" put before its extension ("tree.svg", "tree-2.svg"),
//     written to a new file beside it and renamed onto that name once
//     whole, so that it replaces any file of that name only by a whole
//     picture.  A numbered name that is another file of the run (the data
//     file, the printer, the other result files) is not written.  Where
//     FILE is no regular file (a device, a FIFO), every picture goes to it.
//     A picture that fails leaves the others alone.
// SIGTERM, SIGHUP and SIGQUIT wait while a regular file is written, so
// that they too find every record whole and no new picture half made.
// A failure is kept as one line, "grovan: FILE: REASON", for the end of
// the run; the run goes on.
#pragma once

#include <sys/types.h>

#include <exception>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "report/result_record.h"

namespace grovan {

// A result file that cannot be opened: "FILE: REASON", for the usage
// error's line after "grovan: ".
class ResultFileError : public std::exception {
 public:
  explicit ResultFileError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

struct ResultPaths {
  std::string json, newick, svg;  // empty: not asked for
  // The run's other files, which no numbered picture may replace: the data
  // file and the printer.
  std::vector<std::string> others;
};

// "tree.svg" -> "tree-2.svg", "tree" -> "tree-2", "dir.d/tree" ->
// "dir.d/tree-2", ".tree" -> ".tree-2": the number goes before the last
// dot of the file's own name, unless that dot begins the name.
std::string numberedPath(const std::string& path, long n);

class ResultFiles {
 public:
  // No file asked for: writing does nothing.
  ResultFiles() = default;
  // Opens every path given; throws ResultFileError when one cannot be.
  explicit ResultFiles(const ResultPaths& paths);
  ResultFiles(const ResultFiles&) = delete;
  ResultFiles& operator=(const ResultFiles&) = delete;
  ~ResultFiles();

  bool wanted() const { return !json_.path.empty() || !newick_.path.empty() || !svg_.path.empty(); }

  // The cases' whole names, in input order, for every analysis to come.
  void setCaseNames(std::vector<std::string> names) { names_ = std::move(names); }

  // One analysis into every file.
  void write(const AnalysisResult& result);

  // What failed so far, one "grovan: FILE: REASON\n" line a failure.
  const std::vector<std::string>& failures() const { return failures_; }

 private:
  struct File {
    std::string path;
    int fd = -1;
    bool regular = false;
    bool created = false;  // by this run's open
    bool failed = false;
    off_t whole = 0;  // the length of the file's whole records
  };

  void appendRecord(File& file, const std::string& record);
  void writePicture(const std::string& picture);
  void writeNumberedPicture(const std::string& path, const std::string& picture);
  bool isOtherFile(const std::string& path) const;
  void fail(const std::string& path, int error);
  void fail(const std::string& path, const std::string& reason);

  File json_, newick_, svg_;
  std::vector<std::string> protected_;  // paths no numbered picture may replace
  mode_t createMode_ = 0666;
  long analyses_ = 0;
  std::vector<std::string> names_;
  std::vector<std::string> failures_;
};

}  // namespace grovan
