// The data file of --data: read whole and checked at start-up, before
// anything is shown or printed, then loaded into the workspace in place of
// the built-in data set.
#pragma once

#include <exception>
#include <string>

#include "core/workspace.h"
#include "text/data_text.h"

namespace grovan {

// A refused data file: the line for standard error after "grovan: ",
// "FILE:LINE: what is wrong", "FILE: what is wrong" where no one line is,
// or "FILE: REASON" when the file cannot be opened or read.
class DataFileError : public std::exception {
 public:
  explicit DataFileError(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Reads the data text of `path`, as `options` say, and checks that every variable can be
// standardised: one whose values are all the same has no spread, and one
// whose standardisation overflows a stored value is refused too, naming the
// variable.  Throws DataFileError.
DataTable readDataFile(const std::string& path, const DataTextOptions& options = {});

// The workspace's sizes for the table: CASE_COUNT cases, VARIABLE_COUNT
// values each.  Puts what the report shows of the names (shortName) into
// caseName and the values into dataMatrix, variable by variable, as
// loadCaseTable does.  The table keeps the whole names.
void loadDataTable(Workspace& ws, const DataTable& table);

}  // namespace grovan
