/*
 * Reads a data file into a table and copies a table into the workspace. The bytes go in chunks to
 * a DataTextReader, whose finish() yields the table; then each variable is put through the
 * standardisation on a scratch copy, so data that cannot be standardised is refused here. Failed
 * system calls, text errors and standardisation faults leave readDataFile as a DataFileError with
 * the path in front. loadDataTable needs a workspace already sized for the table.
 */
#include "driver/data_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "cluster/standardise.h"
#include "core/fault.h"

namespace grovan {

namespace {

constexpr std::size_t READ_SIZE = 1 << 16;

[[noreturn]] void refuseForErrno(const std::string& path, int error) {
  throw DataFileError(path + ": " + std::strerror(error));
}

// Closes the file on every way out.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY)) {}
  ~OpenFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string variableName(const DataTable& table, long j) {
  std::string name = "variable " + std::to_string(j);
  const auto k = static_cast<std::size_t>(j - 1);
  if (k < table.variableNames.size() && !table.variableNames[k].empty())
    name += " (" + table.variableNames[k] + ")";
  return name;
}

bool allTheSame(const std::vector<Real32>& column) {
  for (const Real32 value : column) {
    if (value != column.front()) return false;
  }
  return true;
}

// Every variable can be standardised: one whose values are all the same
// has no spread, and one whose standardisation overflows a stored value is
// refused too, naming the variable; `path` names the table in messages.
void checkVariables(const DataTable& table, const std::string& path) {
  // One buffer serves all variables in turn; the trial standardisation works on it, and the table
  // keeps its values as read.
  std::vector<Real32> column(static_cast<std::size_t>(table.caseCount));
  for (long j = 1; j <= table.variableCount; ++j) {
    for (long i = 1; i <= table.caseCount; ++i)
      column[static_cast<std::size_t>(i - 1)] = table.value(i, j);
    const std::string refused = path + ": " + variableName(table, j);
    if (allTheSame(column))
      throw DataFileError(refused +
                          " has the same value in every case: no spread to standardise by");
    Real32 mean = 0, sd = 0;
    try {
      measureVariable(column, mean, sd);
      // Values that differ can still give 0 here. The DataFileError is not a Fault, so the handler
      // below lets it through with its own message.
      if (sd == 0) {
        throw DataFileError(refused +
                            " cannot be standardised: its spread is too small to be stored");
      }
      rescaleVariable(column, mean, sd);
    } catch (const Fault&) {
      throw DataFileError(refused + " cannot be standardised: its values are too large");
    }
  }
}

}  // namespace

DataTable readDataFile(const std::string& path, const DataTextOptions& options) {
  DataTable table;
  {
    // The inner block closes the file before the variables are checked.
    const OpenFile file(path);
    if (file.fd() < 0) refuseForErrno(path, errno);
    DataTextReader reader(options);
    std::vector<char> buffer(READ_SIZE);
    try {
      for (;;) {
        const ssize_t got = ::read(file.fd(), buffer.data(), buffer.size());
        // A signal interrupted the call before any byte came, so the read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) refuseForErrno(path, errno);
        if (got == 0) break;
        reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
      }
      table = reader.finish();
    } catch (const DataTextError& error) {
      // Without a positive line number the message carries the path alone.
      const std::string where = error.line() > 0 ? path + ":" + std::to_string(error.line()) : path;
      throw DataFileError(where + ": " + error.what());
    }
  }
  checkVariables(table, path);
  return table;
}

void loadDataTable(Workspace& ws, const DataTable& table) {
  for (long i = 1; i <= table.caseCount; ++i) {
    ws.caseName(i) = shortName(table.names[static_cast<std::size_t>(i - 1)]);
    for (long j = 1; j <= table.variableCount; ++j)
      ws.dataMatrix(i + (j - 1) * ws.CASE_COUNT) = table.value(i, j);
  }
}

}  // namespace grovan
