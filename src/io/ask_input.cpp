#include "io/ask_input.h"

#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "core/fault.h"
#include "io/line_editor.h"
#include "text/item_input.h"

namespace grovan {

namespace {

// A redirected line: echoed after "? " as if typed, and the line ended, in
// one write; one longer than an edit line keeps its first INPUT_LINE_MAX
// characters, with one beep.
std::string readRedirectedLine(Console& console, LineInput& lines) {
  std::optional<std::string> line = lines.readLine();
  if (!line) raiseFault(FaultCode::InputPastEnd);
  const bool tooLong = line->size() > INPUT_LINE_MAX;
  if (tooLong) line->resize(INPUT_LINE_MAX);
  const std::size_t length = line->size();
  if (tooLong) line->push_back(static_cast<char>(BEL));
  line->append(console.lineEnd());
  console.writeText(*line);
  line->resize(length);
  return std::move(*line);
}

std::string readAnswerLine(Console& console, PrintStatements& output) {
  std::string line;
  if (KeyInput* keys = console.keyInput()) {
    line = editLine(console, *keys, output);
    console.writeLineEnd();
  } else {
    line = readRedirectedLine(console, *console.lineInput());
  }
  output.setScreenColumn(0);
  return line;
}

bool isSeparatorBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// The outcome of converting one answer line.
struct Conversion {
  bool accepted = false;
  ItemRefusal refusal = ItemRefusal::None;  // the message of a refusal, if any
};

// Converts the line item by item, handing each value to `take` in order (a
// Real32 for a number item, a std::string for a text item); on a refusal
// the values taken so far are to be forgotten.  The values go to `take`
// bare rather than in an ItemValue made here: GCC 12 cannot see through
// moving such a temporary into its place and warns that the string it does
// not hold may be used uninitialised.
template <typename Take>
Conversion convert(std::string_view line, std::span<const ItemKind> items, Take&& take) {
  Conversion result;
  std::size_t at = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i] == ItemKind::Number) {
      const NumberItem item = readNumberItem(line, at);
      if (item.refusal != ItemRefusal::None) {
        result.refusal = item.refusal;
        return result;
      }
      take(item.value);
      at = item.end;
    } else {
      TextItem item = readTextItem(line, at);
      take(std::move(item.text));
      at = item.end;
    }
    while (at < line.size() && isSeparatorBlank(line[at])) ++at;
    const bool last = i + 1 == items.size();
    if (last && at != line.size()) return result;
    if (!last) {
      if (at >= line.size() || line[at] != ',') return result;
      ++at;
    }
  }
  result.accepted = true;
  return result;
}

void showRefusal(PrintStatements& output, ItemRefusal refusal) {
  output.printText("", LINE_END);
  if (refusal != ItemRefusal::None) output.printText(refusalMessage(refusal), LINE_END);
  output.printText("Redo from start", LINE_END);
}

// The question until its line converts; `begin` is called before each
// conversion, `take` with each value.
template <typename Begin, typename Take>
void ask(Console& console, PrintStatements& output, std::string_view prompt,
         std::span<const ItemKind> items, Begin&& begin, Take&& take) {
  for (;;) {
    if (!prompt.empty()) output.printText(prompt, NO_GAP);
    output.printText("? ", NO_GAP);
    output.endStatement();
    const std::string line = readAnswerLine(console, output);
    begin();
    const Conversion conversion = convert(line, items, take);
    if (conversion.accepted) return;
    showRefusal(output, conversion.refusal);
  }
}

constexpr ItemKind ONE_NUMBER[] = {ItemKind::Number};
constexpr ItemKind ONE_TEXT[] = {ItemKind::Text};

}  // namespace

std::vector<ItemValue> askInput(Console& console, PrintStatements& output, std::string_view prompt,
                                std::span<const ItemKind> items) {
  std::vector<ItemValue> values;
  ask(
      console, output, prompt, items, [&values] { values.clear(); },
      [&values](auto&& value) { values.emplace_back(std::forward<decltype(value)>(value)); });
  return values;
}

// The one-item questions keep their value without a list.
Real32 askNumber(Console& console, PrintStatements& output) {
  Real32 number = 0;
  ask(
      console, output, "", ONE_NUMBER, [] {},
      [&number](auto&& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, Real32>) number = value;
      });
  return number;
}

std::string askText(Console& console, PrintStatements& output) {
  std::string text;
  ask(
      console, output, "", ONE_TEXT, [] {},
      [&text](auto&& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::string>)
          text = std::move(value);
      });
  return text;
}

}  // namespace grovan
