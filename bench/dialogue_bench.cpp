// The cost of the dialogue: one answer through the question routine on a
// redirected console (the prompt, the line, its echo, the conversion), the
// conversion alone, and a whole session of 24 analyses and the closing "N"
// in memory, from the first menu to the stop.
//
// With the global operator new replaced (allocation_counter.h), every
// benchmark reports its allocations per answer or per session.
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cluster/standardise.h"
#include "core/fault.h"
#include "core/workspace.h"
#include "devices/console.h"
#include "devices/printer.h"
#include "driver/case_table.h"
#include "driver/dialogue.h"
#include "io/ask_input.h"
#include "io/print_statement.h"
#include "support/allocation_counter.h"
#include "support/menu_choices.h"
#include "text/item_input.h"

namespace grovan {
namespace {

// A redirected console whose input is a fixed list of lines, handed out in
// turn and from the start again after rewind(); what it shows is counted,
// not kept.
class ScriptedConsole : public Console, public LineInput {
 public:
  explicit ScriptedConsole(std::vector<std::string> lines) : lines_(std::move(lines)) {}

  KeyInput* keyInput() override { return nullptr; }
  LineInput* lineInput() override { return this; }
  void writeText(std::string_view bytes) override { shown_ += bytes.size(); }
  void setCursorShape(CursorShape) override {}
  int width() override { return 80; }
  std::optional<std::string> readLine() override {
    if (next_ == lines_.size()) return std::nullopt;
    return lines_[next_++];
  }
  void discardTypeAhead() override {}
  bool breakPending() override { return false; }
  bool outputIsTerminal() override { return false; }

  void rewind() { next_ = 0; }
  std::size_t linesRead() const { return next_; }
  std::size_t shown() const { return shown_; }

 private:
  std::vector<std::string> lines_;
  std::size_t next_ = 0;
  std::size_t shown_ = 0;
};

// Counts the printer's bytes and drops them.
class CountingPrinter : public Printer {
 public:
  PrinterStatus open() override { return PrinterStatus::Ok; }
  PrinterStatus write(std::string_view bytes, std::size_t& taken) override {
    bytes_ += taken = bytes.size();
    return PrinterStatus::Ok;
  }
  void close() override {}
  std::size_t bytes() const { return bytes_; }

 private:
  std::size_t bytes_ = 0;
};

const std::array<std::string_view, 4> NUMBER_ANSWERS = {"1", "8", "0.65", " 0.7 "};

// One numeric answer through askNumber: "? ", the line, its echo and the
// line end, the conversion and the check that nothing follows the number.
void BM_AskNumber(benchmark::State& state) {
  const std::string answer(NUMBER_ANSWERS[static_cast<std::size_t>(state.range(0))]);
  ScriptedConsole console({answer});
  CountingPrinter printer;
  PrintStatements output(console, printer);
  const long before = testing::allocations();
  for (auto _ : state) {
    console.rewind();
    benchmark::DoNotOptimize(askNumber(console, output));
  }
  const long allocations = testing::allocations() - before;
  state.SetLabel("\"" + answer + "\"");
  state.counters["allocs_per_answer"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AskNumber)
    ->DenseRange(0, static_cast<int>(NUMBER_ANSWERS.size()) - 1)
    ->ArgName("answer");

// The closing answer through askText.
void BM_AskText(benchmark::State& state) {
  ScriptedConsole console({"Y"});
  CountingPrinter printer;
  PrintStatements output(console, printer);
  const long before = testing::allocations();
  for (auto _ : state) {
    console.rewind();
    std::string answer = askText(console, output);
    benchmark::DoNotOptimize(answer.data());
  }
  const long allocations = testing::allocations() - before;
  state.counters["allocs_per_answer"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AskText);

// The conversion of the same answers without the question routine: the
// number item, the blanks after it, the end of the line, the range.
void BM_ConvertNumber(benchmark::State& state) {
  const std::string_view answer = NUMBER_ANSWERS[static_cast<std::size_t>(state.range(0))];
  const long before = testing::allocations();
  for (auto _ : state) {
    benchmark::DoNotOptimize(answer.data());
    const NumberItem item = readNumberItem(answer, 0);
    std::size_t at = item.end;
    while (at < answer.size() && answer[at] == ' ') ++at;
    const bool accepted = item.refusal == ItemRefusal::None && at == answer.size() &&
                          item.value >= 0.6f && item.value <= 8;
    benchmark::DoNotOptimize(accepted);
  }
  const long allocations = testing::allocations() - before;
  state.SetLabel("\"" + std::string(answer) + "\"");
  state.counters["allocs_per_answer"] =
      static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ConvertNumber)
    ->DenseRange(0, static_cast<int>(NUMBER_ANSWERS.size()) - 1)
    ->ArgName("answer");

// The answers of the session benchmark: 24 analyses, every choice the
// menus allow, "Y" between them, then "N".
std::vector<std::string> sessionAnswers() {
  std::vector<std::string> lines;
  for (const testing::MenuChoice& choice : testing::MENU_CHOICES) {
    if (!lines.empty()) lines.push_back("Y");
    const std::string answers = testing::answerLines(choice);
    for (std::size_t at = 0, end; (end = answers.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(answers.substr(at, end - at));
  }
  lines.push_back("N");
  return lines;
}

// The whole dialogue and all 24 reports in memory, as the program runs
// them between start-up and the stop: what the real session costs without
// its system calls.
void BM_Session(benchmark::State& state) {
  std::vector<std::string> answers = sessionAnswers();
  const std::size_t answerCount = answers.size();
  ScriptedConsole console(std::move(answers));
  CountingPrinter printer;
  PrintStatements output(console, printer);
  Workspace ws(CASE_TABLE_CASES, CASE_TABLE_VARIABLES);
  loadCaseTable(ws);
  standardiseVariables(ws);

  bool stopped = true;
  const long before = testing::allocations();
  for (auto _ : state) {
    console.rewind();
    try {
      runAnalyses(ws, console, output);
    } catch (const Fault& fault) {
      stopped = stopped && fault.code() == FaultCode::Stop && console.linesRead() == answerCount;
    }
  }
  const long allocations = testing::allocations() - before;
  if (!stopped) state.SkipWithError("the session did not end with the stop after its last answer");

  const auto iterations = static_cast<double>(state.iterations());
  state.counters["allocs_per_session"] = static_cast<double>(allocations) / iterations;
  state.counters["printer_bytes"] = static_cast<double>(printer.bytes()) / iterations;
  state.counters["screen_bytes"] = static_cast<double>(console.shown()) / iterations;
  state.counters["answers"] = static_cast<double>(answerCount);
}
BENCHMARK(BM_Session)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace grovan
