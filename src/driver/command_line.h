// The command line:
//   grovan [--printer PATH] [--data FILE [--header] [--names | --no-names]]
//          [--json FILE] [--newick FILE] [--svg FILE]
//   grovan --help | --version
//
// The options follow the GNU forms: "--printer PATH" and "--printer=PATH"
// are the same, "--" ends the options, and an option given twice, an
// option without its value or with an empty one, and any other argument
// are usage errors.  So are --header, --names and --no-names without
// --data, and --names with --no-names.  Parsing looks at no file: whether
// two paths name the same file is checked apart (distinct_files.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/data_text.h"

namespace grovan {

inline constexpr const char* DEFAULT_PRINTER = "/dev/lp0";

struct CommandLine {
  enum class Action { Run, Help, Version, UsageError };
  Action action = Action::Run;
  std::string printerPath = DEFAULT_PRINTER;
  bool printerGiven = false;  // a given path is created when missing
  std::string dataPath;       // the data file; empty: the built-in data set
  bool header = false;        // --header: the data file's first line is a header
  bool names = false;         // --names: its first column holds names, numbers or not
  bool noNames = false;       // --no-names: it has no column of names
  // The result files; empty where not asked for.
  std::string jsonPath;
  std::string newickPath;
  std::string svgPath;
  std::string error;  // for UsageError: what was wrong
};

// The arguments after the program name.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments);

// How --header, --names and --no-names say to read the data file.
DataTextOptions dataTextOptions(const CommandLine& commandLine);

// The texts of --help, --version and the usage error (each with its line end).
std::string usageText();
std::string versionText();
std::string usageErrorText(const CommandLine& commandLine);

}  // namespace grovan
