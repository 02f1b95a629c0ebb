// Data files for the tests: the built-in data set written in several
// spellings of the data-file format.
#pragma once

#include <string>
#include <vector>

namespace grovan::testing {

struct DataFileText {
  std::string spelling;  // "commas", "blanks with a header", ...
  std::string text;
};

// examples/builtin.csv (commas), blanks with a header, tabs with CR LF and
// a byte-order mark, and quoted names as write.csv writes them.
std::vector<DataFileText> builtInDataFiles();

// Writes `text` to a new file in a fresh folder and returns its path.
std::string writeDataFile(const std::string& text, const std::string& name = "cases.data");

}  // namespace grovan::testing
