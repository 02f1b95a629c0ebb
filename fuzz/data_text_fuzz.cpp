// The data text reader on arbitrary bytes: it never crashes, it refuses
// with a line number within the text, and what it accepts holds the shape
// the format promises.  The first byte picks the options (a header or
// not; names, numbers as names or no names), the size of the pieces the
// text is fed in, and whether the text is given as UTF-16 of either byte
// order: so every separator (semicolons with decimal commas, commas, tabs,
// blanks), every line end (LF, CR LF, CR) and both encodings are reached.
// Fed in pieces it gives what the whole text gives (where every plain case
// line is taken whole, and so are some of the pieces' lines), and so does
// the reader that takes every byte on its own, to the bit; every field
// converts as the answer conversion does.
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
#include "text/text_encoding.h"

namespace {

using grovan::DataTable;
using grovan::DataTextError;
using grovan::DataTextOptions;
using grovan::DataTextReader;
using grovan::NameColumn;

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

Outcome read(std::string_view text, const DataTextOptions& options, std::size_t piece,
             bool byteAtATime = false) {
  Outcome outcome;
  try {
    DataTextReader reader(options, byteAtATime);
    for (std::size_t at = 0; at < text.size(); at += piece) reader.feed(text.substr(at, piece));
    outcome.table = reader.finish();
  } catch (const DataTextError& error) {
    outcome.refusal = std::to_string(error.line()) + ": " + error.what();
  }
  return outcome;
}

// Every byte as one UTF-16 code unit (Latin-1 read as UTF-16), with the
// byte-order mark: line ends, separators and NULs stay where they were.
std::string asUtf16(std::string_view text, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char c : text) {
    bytes += bigEndian ? '\0' : c;
    bytes += bigEndian ? c : '\0';
  }
  return bytes;
}

// The most lines the text can have: LF, CR and CR LF each end one.
std::size_t lineCount(std::string_view text) {
  std::size_t lines = 1;
  for (const char c : text) lines += c == '\n' || c == '\r';
  return lines;
}

bool sameTables(const DataTable& a, const DataTable& b) {
  return a.names == b.names && a.variableNames == b.variableNames &&
         a.values.size() == b.values.size() &&
         std::memcmp(a.values.data(), b.values.data(), a.values.size() * sizeof(float)) == 0;
}

void checkTable(const DataTable& table) {
  check(table.caseCount >= 2 && table.caseCount <= grovan::DATA_CASE_LIMIT, "case count");
  check(table.variableCount >= 1, "no values");
  check(table.names.size() == static_cast<std::size_t>(table.caseCount), "names");
  check(table.values.size() == static_cast<std::size_t>(table.caseCount) *
                                   static_cast<std::size_t>(table.variableCount),
        "values");
  for (const std::string& name : table.names) {
    check(!name.empty() && name.size() <= grovan::NAME_LIMIT, "name length");
    check(name.front() != ' ' && name.back() != ' ', "blanks at a name's ends");
    grovan::Utf8Check utf8;
    check(utf8.check(name) == std::string_view::npos && !utf8.inCharacter(), "a name not UTF-8");
    for (std::size_t k = 0; k < name.size(); ++k) {
      const auto c = static_cast<unsigned char>(name[k]);
      check(c >= 32 && c != 127, "a control character in a name");
      if (c == 0xC2 && k + 1 < name.size()) {
        const auto next = static_cast<unsigned char>(name[k + 1]);
        check(next < 0x80 || next > 0x9F, "a C1 control character in a name");
      }
    }
    const std::string shown = grovan::shortName(name);
    check(grovan::utf8Length(shown) <= grovan::NAME_WIDTH && name.starts_with(shown),
          "the name shown");
  }
  for (const float value : table.values) check(std::isfinite(value), "a value that is not finite");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned choice = data[0];
  DataTextOptions options;
  options.header = (choice & 1) != 0;
  options.names = (choice >> 1) % 3 == 0   ? NameColumn::Decide
                  : (choice >> 1) % 3 == 1 ? NameColumn::First
                                           : NameColumn::None;
  const std::size_t piece = 1 + (choice >> 3) % 17;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string utf16;
  if (choice >= 0xE0) utf16 = asUtf16(bytes, (choice & 0x10) != 0);
  const std::string_view text = utf16.empty() ? bytes : std::string_view(utf16);

  const Outcome all = read(text, options, text.size() + 1);
  const Outcome pieces = read(text, options, piece);
  check(all.refusal == pieces.refusal, "pieces refused otherwise than the whole");
  const Outcome one = read(text, options, piece, true);
  check(all.refusal == one.refusal, "bytes one at a time refused otherwise");
  if (all.table) {
    check(one.table && sameTables(*one.table, *all.table),
          "bytes one at a time gave another table");
    check(pieces.table && sameTables(*pieces.table, *all.table), "pieces gave another table");
    checkTable(*all.table);
  } else {
    const long line = std::strtol(all.refusal.c_str(), nullptr, 10);
    check(line >= 0 && static_cast<std::size_t>(line) <= lineCount(bytes), "the line at fault");
  }
  // The text, cut at its first comma or line end (LF or CR, as the reader
  // ends a line), as one field: a field never holds a line end.
  const std::string_view field =
      bytes.substr(0, std::min(bytes.find_first_of(",\n\r"), bytes.size()));
  const grovan::NumberItem fast = grovan::readFieldNumber(field);
  const grovan::NumberItem plain = grovan::readNumberItem(field, 0);
  check(std::memcmp(&fast.value, &plain.value, sizeof(float)) == 0 && fast.end == plain.end &&
            fast.refusal == plain.refusal && fast.hasDigit == plain.hasDigit,
        "a field converted otherwise than the answer conversion");
  // The same field, its blanks at both ends dropped, through the text a
  // number of any length is kept as.
  std::string_view trimmed = field;
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t'))
    trimmed.remove_prefix(1);
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
    trimmed.remove_suffix(1);
  grovan::FieldNumber kept;
  kept.add(trimmed);
  const grovan::NumberItem whole = grovan::readNumberItem(trimmed, 0);
  const bool isNumber = whole.end == trimmed.size() && whole.hasDigit;
  bool keptIsNumber = false;
  grovan::NumberItem short_;
  if (kept.possible()) {
    short_ = grovan::readNumberItem(kept.text(), 0);
    keptIsNumber = short_.end == kept.text().size() && short_.hasDigit;
  }
  check(keptIsNumber == isNumber &&
            (!isNumber || (std::memcmp(&short_.value, &whole.value, sizeof(float)) == 0 &&
                           short_.refusal == whole.refusal)),
        "a field's kept number text read otherwise than the field");
  return 0;
}
