// Random key sequences through the line editor: the edit state machine
// keeps cursor <= length <= 255 after every key, and the loop that redraws
// the line on a screen of any width stays within its arrays.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/fault.h"
#include "io/line_editor.h"

namespace {

using grovan::Key;
using grovan::KeyKind;

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "line_editor_fuzz: %s\n", what);
    std::abort();
  }
}

Key keyFrom(std::uint8_t kind, std::uint8_t byte) {
  // Half the keys are characters, the rest spread over every kind.
  const int kinds = static_cast<int>(KeyKind::Continued) + 1;  // the window events too
  const int k = kind < 128 ? 0 : kind % kinds;
  return Key{static_cast<KeyKind>(k), byte, byte % 12 + 1};
}

struct EndOfKeys {};

class ScriptConsole : public grovan::Console, public grovan::KeyInput {
 public:
  ScriptConsole(const std::uint8_t* data, std::size_t size, int width)
      : data_(data), size_(size), width_(width) {}
  grovan::KeyInput* keyInput() override { return this; }
  grovan::LineInput* lineInput() override { return nullptr; }
  void writeText(std::string_view bytes) override { written_ += bytes.size(); }
  void setCursorShape(grovan::CursorShape) override {}
  int width() override { return width_; }
  Key readKey() override {
    if (at_ + 2 > size_) throw EndOfKeys{};
    const Key key = keyFrom(data_[at_], data_[at_ + 1]);
    at_ += 2;
    return key;
  }
  void dropWindowEvents() override {}
  void discardTypeAhead() override {}
  bool breakPending() override { return false; }
  void pause() override {}
  bool outputIsTerminal() override { return true; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  int width_;
  std::size_t written_ = 0;
};

class NoPrinter : public grovan::Printer {
 public:
  grovan::PrinterStatus open() override { return grovan::PrinterStatus::Ok; }
  grovan::PrinterStatus write(std::string_view bytes, std::size_t& taken) override {
    taken = bytes.size();
    return grovan::PrinterStatus::Ok;
  }
  void close() override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  grovan::EditState state;
  for (std::size_t i = 2; i + 1 < size; i += 2) {
    const std::size_t before = state.line.size();
    const Key key = keyFrom(data[i], data[i + 1]);
    const grovan::EditAction action = grovan::applyKey(state, key);
    check(state.line.size() <= grovan::INPUT_LINE_MAX, "line longer than 255");
    check(state.cursor <= state.line.size(), "cursor beyond the line");
    // A refused key changes nothing; only Tab puts in the blanks that fit.
    const bool tab = key.kind == KeyKind::Character && key.byte == 9;
    if (action == grovan::EditAction::Beep && !tab)
      check(state.line.size() == before, "a beep changed the length");
    if (action == grovan::EditAction::Break)
      check(state.cursor == state.line.size(), "break not at the end");
  }

  // The whole loop, on a screen 1 to 200 columns wide, from a start column
  // that may lie beyond it.
  ScriptConsole console(data + 2, size - 2, data[0] % 200 + 1);
  NoPrinter printer;
  grovan::PrintStatements output(console, printer);
  output.setScreenColumn(data[1] % 100);
  try {
    const std::string line = grovan::editLine(console, console, output);
    check(line.size() <= grovan::INPUT_LINE_MAX, "editLine returned more than 255");
  } catch (const EndOfKeys&) {
  } catch (const grovan::Fault& fault) {
    check(fault.code() == grovan::FaultCode::Break, "a fault other than the break");
  }
  return 0;
}
