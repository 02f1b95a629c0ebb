/*
 * Builds the same ten rows as text in four spellings, one read from the source tree and three
 * assembled from ROWS, and writes a given text to a new file. A changed value must therefore be
 * changed both in ROWS and in the example file.
 */
#include "support/data_files.h"

#include <array>

#include "support/run_binary.h"

namespace grovan::testing {

namespace {

// The built-in data set as its text gives it.
const std::array<std::array<const char*, 5>, 10> ROWS = {{
    {"ROMANS", "66.78", "24.39", "5.88", "2.94"},
    {"1stCORR", "67.62", "24.24", "5.58", "2.55"},
    {"2ndCOR", "60.19", "26.96", "8.78", "4.08"},
    {"GALAT", "68.45", "25.67", "2.67", "3.21"},
    {"PHILIP", "41.18", "28.43", "18.63", "11.76"},
    {"COLOS", "28.40", "39.51", "20.99", "11.11"},
    {"1stTHES", "41.98", "28.40", "9.88", "23.46"},
    {"1stTIM", "46.23", "35.85", "8.49", "9.43"},
    {"2ndTIM", "51.41", "31.82", "12.50", "4.55"},
    {"HEBRW", "50.00", "30.32", "11.94", "7.74"},
}};

// Puts the separator between fields only, so the caller adds the line end and outer blanks. Only
// the name is ever quoted: GALAT with a comma gives "GALAT",68.45,25.67,2.67,3.21.
std::string joined(const std::array<const char*, 5>& row, const std::string& separator,
                   bool quoteName) {
  std::string line = quoteName ? std::string("\"") + row[0] + "\"" : row[0];
  for (std::size_t k = 1; k < row.size(); ++k) line += separator + row[k];
  return line;
}

}  // namespace

std::vector<DataFileText> builtInDataFiles() {
  std::vector<DataFileText> files;
  files.push_back({"commas", readFile(std::string(GROVAN_SOURCE_DIR) + "/examples/builtin.csv")});
  std::string blanks = "# a header and runs of blanks\nname   v1 v2 v3 v4\n";
  for (const auto& row : ROWS) blanks += "  " + joined(row, "   ", false) + "  \n";
  files.push_back({"blanks with a header", blanks});
  // The UTF-8 byte-order mark stands once, directly before the first name, so a reader that keeps
  // it would get a wrong first case name.
  std::string tabs = "\xEF\xBB\xBF";
  for (const auto& row : ROWS) tabs += joined(row, "\t", false) + "\r\n";
  files.push_back({"tabs, CR LF and a byte-order mark", tabs});
  std::string quoted = "\"\",\"v1\",\"v2\",\"v3\",\"v4\"\n";
  for (const auto& row : ROWS) quoted += joined(row, ",", true) + "\n";
  quoted.pop_back();  // the last line without LF
  files.push_back({"quoted names", quoted});
  return files;
}

std::string writeDataFile(const std::string& text, const std::string& name) {
  const std::string path = makeTempFolder() + "/" + name;
  writeFile(path, text);
  return path;
}

}  // namespace grovan::testing
