// The data text reader on arbitrary bytes: it never crashes, it refuses
// with a line number within the text, and what it accepts holds the shape
// the format promises.  Fed in pieces of the size the first byte picks, it
// gives what the whole text gives, and so does the reader that takes every
// byte on its own, to the bit; every field converts as the answer
// conversion does.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/data_text.h"

namespace {

using grovan::DataTable;
using grovan::DataTextError;
using grovan::DataTextReader;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "data_text_fuzz: %s\n", what);
    std::abort();
  }
}

// The table, or the refusal as "LINE: message".
struct Outcome {
  std::optional<DataTable> table;
  std::string refusal;
};

Outcome read(std::string_view text, std::size_t piece, bool byteAtATime = false) {
  Outcome outcome;
  try {
    DataTextReader reader(byteAtATime);
    for (std::size_t at = 0; at < text.size(); at += piece) reader.feed(text.substr(at, piece));
    outcome.table = reader.finish();
  } catch (const DataTextError& error) {
    outcome.refusal = std::to_string(error.line()) + ": " + error.what();
  }
  return outcome;
}

std::size_t lineCount(std::string_view text) {
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n';
  return lines;
}

void checkTable(const DataTable& table) {
  check(table.caseCount >= 2 && table.caseCount <= grovan::DATA_CASE_LIMIT, "case count");
  check(table.variableCount >= 1, "no values");
  check(table.names.size() == static_cast<std::size_t>(table.caseCount), "names");
  check(table.values.size() == static_cast<std::size_t>(table.caseCount) *
                                   static_cast<std::size_t>(table.variableCount),
        "values");
  for (const std::string& name : table.names) {
    check(!name.empty() && name.size() <= grovan::NAME_WIDTH, "name length");
    check(name.front() != ' ' && name.back() != ' ', "blanks at a name's ends");
    for (const char c : name) check(c >= ' ' && c <= '~', "a name's characters");
  }
  for (const float value : table.values) check(std::isfinite(value), "a value that is not finite");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 17;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const Outcome whole = read(text, text.size() + 1);
  const Outcome pieces = read(text, piece);
  check(whole.refusal == pieces.refusal, "pieces refused otherwise than the whole");
  const Outcome bytes = read(text, piece, true);
  check(whole.refusal == bytes.refusal, "bytes one at a time refused otherwise");
  if (whole.table) {
    const std::vector<float>& values = whole.table->values;
    check(bytes.table && bytes.table->names == whole.table->names &&
              bytes.table->variableNames == whole.table->variableNames &&
              bytes.table->values.size() == values.size() &&
              std::memcmp(bytes.table->values.data(), values.data(),
                          values.size() * sizeof(float)) == 0,
          "bytes one at a time gave another table");
  }
  // The text, cut at its first comma or line end, as one field.
  const std::string_view field = text.substr(0, std::min(text.find_first_of(",\n"), text.size()));
  const grovan::NumberItem fast = grovan::readFieldNumber(field);
  const grovan::NumberItem plain = grovan::readNumberItem(field, 0);
  check(std::memcmp(&fast.value, &plain.value, sizeof(float)) == 0 && fast.end == plain.end &&
            fast.refusal == plain.refusal && fast.hasDigit == plain.hasDigit,
        "a field converted otherwise than the answer conversion");
  if (whole.table) {
    checkTable(*whole.table);
    check(pieces.table && pieces.table->names == whole.table->names &&
              pieces.table->values == whole.table->values,
          "pieces gave another table");
  } else {
    const long line = std::strtol(whole.refusal.c_str(), nullptr, 10);
    check(line >= 0 && static_cast<std::size_t>(line) <= lineCount(text), "the line at fault");
  }
  return 0;
}
