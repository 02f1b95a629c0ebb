// The whole dialogue on arbitrary answers: the input is split into answer
// lines at LF, a redirected console hands them out (at most MAX_LINES of
// them, each cut as the real console cuts it), and the analyses run on the
// standardised built-in data with a printer that keeps every byte.  The
// run ends through a fault, as every run does: the stop, the end of the
// answers, or an arithmetic fault of an odd answer.  Checks: no crash, no
// sanitizer report, no other fault, and a stop or an end of the answers
// leaves only whole reports on the printer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "cluster/standardise.h"
#include "core/fault.h"
#include "core/workspace.h"
#include "devices/console.h"
#include "devices/printer.h"
#include "devices/redirected_console.h"
#include "driver/case_table.h"
#include "driver/dialogue.h"
#include "driver/main_program.h"
#include "io/print_statement.h"

namespace {

using grovan::FaultCode;

constexpr std::size_t MAX_LINES = 20;
// The screen is thrown away, but a dialogue that writes without end is a
// finding too.
constexpr std::size_t MAX_SCREEN_BYTES = 1 << 20;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "dialogue_fuzz: %s\n", what);
    std::abort();
  }
}

// Standard input and output redirected: lines in, bytes out (counted).
class LinesConsole : public grovan::Console, public grovan::LineInput {
 public:
  std::deque<std::string> lines;
  std::size_t shown = 0;
  std::size_t reads = 0;

  grovan::KeyInput* keyInput() override { return nullptr; }
  grovan::LineInput* lineInput() override { return this; }
  void writeText(std::string_view bytes) override { count(bytes.size()); }
  void setCursorShape(grovan::CursorShape) override {}
  int width() override { return 80; }
  std::optional<std::string> readLine() override {
    ++reads;
    check(reads <= MAX_LINES + 1, "a line was asked for after the end of the answers");
    if (lines.empty()) return std::nullopt;
    std::string line = std::move(lines.front());
    lines.pop_front();
    return line;
  }
  void discardTypeAhead() override {}
  bool breakPending() override { return false; }
  bool outputIsTerminal() override { return false; }

 private:
  void count(std::size_t bytes) {
    shown += bytes;
    check(shown <= MAX_SCREEN_BYTES, "the screen output does not end");
  }
};

class PaperPrinter : public grovan::Printer {
 public:
  std::string bytes;
  bool open_ = false;
  grovan::PrinterStatus open() override {
    open_ = true;
    return grovan::PrinterStatus::Ok;
  }
  grovan::PrinterStatus write(std::string_view run, std::size_t& taken) override {
    check(open_, "a byte was written before the printer was opened");
    bytes.append(run);
    taken = run.size();
    return grovan::PrinterStatus::Ok;
  }
  void close() override { open_ = false; }
};

// The answer lines as the redirected console reads them: split at LF, a
// CR before the LF dropped, a last line without LF kept, each line cut to
// what the console keeps of it.
std::deque<std::string> answerLines(std::string_view input) {
  std::deque<std::string> lines;
  while (!input.empty() && lines.size() < MAX_LINES) {
    const std::size_t end = input.find('\n');
    std::string line(input.substr(0, end));
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > grovan::REDIRECTED_LINE_KEEP) line.resize(grovan::REDIRECTED_LINE_KEEP);
    lines.push_back(std::move(line));
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  }
  return lines;
}

// A whole report ends with its form feed line, or, when the dendrogram is
// not valid, with that note and two empty lines (and no form feed).
bool endsWithWholeReport(const std::string& printed) {
  auto endsWith = [&](std::string_view tail) {
    return printed.size() >= tail.size() &&
           printed.compare(printed.size() - tail.size(), tail.size(), tail) == 0;
  };
  return printed.empty() || endsWith("\f\r\n") ||
         endsWith("*** DENDROGRAM NOT VALID ***\r\n\r\n\r\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  LinesConsole console;
  console.lines = answerLines(std::string_view(reinterpret_cast<const char*>(data), size));
  PaperPrinter printer;
  grovan::PrintStatements output(console, printer);
  grovan::Workspace ws(grovan::CASE_TABLE_CASES, grovan::CASE_TABLE_VARIABLES);
  grovan::loadCaseTable(ws);
  grovan::standardiseVariables(ws);
  FaultCode end = FaultCode::Stop;
  try {
    grovan::runAnalyses(ws, console, output);
  } catch (const grovan::Fault& fault) {
    end = fault.code();
  }
  switch (end) {
    case FaultCode::Stop:
    case FaultCode::InputPastEnd:
      check(endsWithWholeReport(printer.bytes), "a report was cut short without a fault");
      break;
    case FaultCode::Overflow:
    case FaultCode::DivisionByZero:
      break;
    default:
      check(false, "a fault that working devices cannot raise");
  }
  return 0;
}
