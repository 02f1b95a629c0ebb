#include "driver/main_program.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "cluster/standardise.h"
#include "cluster/worker_team.h"
#include "core/memory_reserve.h"
#include "core/workspace.h"
#include "devices/file_printer.h"
#include "devices/open_console.h"
#include "devices/signals.h"
#include "devices/standard_descriptors.h"
#include "devices/write_all.h"
#include "driver/case_table.h"
#include "driver/command_line.h"
#include "driver/data_file.h"
#include "driver/dialogue.h"
#include "driver/distinct_files.h"
#include "driver/fatal_report.h"
#include "driver/work_progress.h"
#include "io/print_statement.h"
#include "report/result_files.h"

namespace grovan {

namespace {

// The names the built-in data set gives its cases, whole.
std::vector<std::string> builtInCaseNames(Workspace& ws) {
  std::vector<std::string> names;
  for (long i = 1; i <= ws.CASE_COUNT; ++i) names.push_back(ws.caseName(i));
  return names;
}

// A data file of this many bytes or more holds a hundred cases or more,
// whose dissimilarities are worth the team.
constexpr off_t TEAM_FILE_BYTES = 16 * 1024;

// The engine's team started while a large data file is read and the
// first question is asked, and the thread that starts it joined at the end
// of the run: a first job that comes before the team is made waits for it
// in sharedTeam().  Not where the process's address space is limited:
// there the workspace is made first, and the team takes what room is left,
// as without a data file.
class TeamStart {
 public:
  explicit TeamStart(const std::string& path) {
    struct stat file;
    struct rlimit room;
    if (stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || file.st_size < TEAM_FILE_BYTES)
      return;
    if (getrlimit(RLIMIT_AS, &room) != 0 || room.rlim_cur != RLIM_INFINITY) return;
    starter_ = startSharedTeamAside();
  }
  ~TeamStart() {
    if (starter_.joinable()) starter_.join();
  }
  TeamStart(const TeamStart&) = delete;
  TeamStart& operator=(const TeamStart&) = delete;

 private:
  std::thread starter_;
};

// Start-up and the analyses, on the data file's table when there is one
// (it is emptied once loaded); returns only through a fault (the stop
// after "N" included), which it hands back.
Fault runAnalysesUntilTheEnd(Console& console, PrintStatements& output, DataTable* data,
                             ResultFiles& results, WorkProgress& progress) {
  try {
    // Without a data file, the built-in data set's size.
    Workspace ws(data ? static_cast<int>(data->caseCount) : CASE_TABLE_CASES,
                 data ? static_cast<int>(data->variableCount) : CASE_TABLE_VARIABLES);
    if (data) {
      loadDataTable(ws, *data);
      results.setCaseNames(std::move(data->names));
      *data = DataTable();
    } else {
      loadCaseTable(ws);
      results.setCaseNames(builtInCaseNames(ws));
    }
    standardiseVariables(ws);
    runAnalyses(ws, console, output, &results, &progress);
  } catch (const Fault& fault) {
    return fault;
  } catch (const std::bad_alloc&) {
    return Fault(FaultCode::OutOfMemory, std::source_location::current());
  }
}

// The end when memory runs out outside the analyses (the command line, the
// devices, the report of the end): the same report of "Out of memory" on
// standard output and the same line on standard error, written without
// taking memory.  Whatever had been made has been unwound by now: a
// terminal console has put the terminal back.
int endOutOfMemory(const std::source_location& where = std::source_location::current()) {
  char text[96];
  const std::string_view message = faultMessage(FaultCode::OutOfMemory);
  const int length = std::snprintf(text, sizeof text, "\n%.*s in module %-8s at address %s\n",
                                   static_cast<int>(message.size()), message.data(), MODULE_NAME,
                                   faultAddress(where).c_str());
  if (length > 0) writeAll(STDOUT_FILENO, std::string_view(text, static_cast<std::size_t>(length)));
  const int diagnostic = std::snprintf(text, sizeof text, "grovan: %.*s\n",
                                       static_cast<int>(message.size()), message.data());
  if (diagnostic > 0)
    writeAll(STDERR_FILENO, std::string_view(text, static_cast<std::size_t>(diagnostic)));
  return EXIT_FAULT;
}

int runProgram(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const CommandLine commandLine = parseCommandLine(arguments);
  switch (commandLine.action) {
    case CommandLine::Action::UsageError:
      writeAll(STDERR_FILENO, usageErrorText(commandLine));
      return EXIT_USAGE;
    case CommandLine::Action::Help:
      writeAll(STDOUT_FILENO, usageText());
      return 0;
    case CommandLine::Action::Version:
      writeAll(STDOUT_FILENO, versionText());
      return 0;
    case CommandLine::Action::Run:
      break;
  }

  // No output may be the data file or another output; then the data file
  // is read and checked whole, before anything is shown.
  if (const std::string clash = findSameFiles(commandLine); !clash.empty()) {
    writeAll(STDERR_FILENO, "grovan: " + clash + "\n");
    return EXIT_USAGE;
  }
  std::optional<DataTable> data;
  // Joined at the end: joined after the reading, it kept the reading
  // waiting for the last of the team's threads to start.
  std::optional<TeamStart> teamStart;
  if (!commandLine.dataPath.empty()) {
    // A data file that never ends (a FIFO) can be given up with Ctrl+C.
    endOnInterruptWhileLoading(isatty(STDIN_FILENO) == 1);
    teamStart.emplace(commandLine.dataPath);
    try {
      data = readDataFile(commandLine.dataPath, dataTextOptions(commandLine));
    } catch (const DataFileError& refusal) {
      writeAll(STDERR_FILENO, std::string("grovan: ") + refusal.what() + "\n");
      return EXIT_USAGE;
    } catch (const std::bad_alloc&) {
      writeAll(STDERR_FILENO, "grovan: " + commandLine.dataPath + ": out of memory\n");
      return EXIT_USAGE;
    }
  }

  // The result files, emptied for this run's analyses, before anything is shown.
  std::optional<ResultFiles> results;
  try {
    results.emplace(ResultPaths{commandLine.jsonPath,
                                commandLine.newickPath,
                                commandLine.svgPath,
                                {commandLine.dataPath, commandLine.printerPath}});
  } catch (const ResultFileError& refusal) {
    writeAll(STDERR_FILENO, std::string("grovan: ") + refusal.what() + "\n");
    return EXIT_USAGE;
  }

  std::unique_ptr<Console> console = openConsole();
  console->setCursorShape(CursorShape::Hidden);  // before the first menu is drawn
  FilePrinter printer(commandLine.printerPath, commandLine.printerGiven);
  PrintStatements output(*console, printer);
  ProgressLine progressLine(STDERR_FILENO);
  WorkProgress progress(*console, progressLine);

  const Fault end =
      runAnalysesUntilTheEnd(*console, output, data ? &*data : nullptr, *results, progress);
  FaultCode reported = end.code();
  int exitCode = reportFatal(end, *console, output, &reported);
  const bool brokenBySignal = end.code() == FaultCode::Break && !console->inputIsTerminal();
  console.reset();  // a terminal console puts the terminal back
  restoreDefaultSignals();
  // What the screen report does not say: the cause, for whoever reads
  // standard error, after the terminal is back.
  writeAll(STDERR_FILENO, faultDiagnostic(reported, printer.path(), printer.failureErrno()));
  // A result file that could not be written makes a stop a failure.
  for (const std::string& failure : results->failures()) writeAll(STDERR_FILENO, failure);
  if (exitCode == EXIT_STOPPED && !results->failures().empty()) exitCode = EXIT_FAULT;
  // A SIGINT that broke off a redirected run ends the program as a SIGINT,
  // so that the calling shell or script sees that it was interrupted.
  if (brokenBySignal) endWithSignal(SIGINT);
  return exitCode;
}

}  // namespace

int runMain(int argc, char** argv) {
  openClosedStandardDescriptors();  // before any descriptor of the program's own
  if (!takeMemoryReserve()) return endOutOfMemory();
  try {
    return runProgram(argc, argv);
  } catch (const std::bad_alloc&) {
    return endOutOfMemory();
  }
}

}  // namespace grovan
