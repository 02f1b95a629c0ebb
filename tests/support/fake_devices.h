// Fakes of the console and the printer for tests: the console records
// every byte shown and hands out scripted keys and lines; the printer
// records every byte and can refuse the open or any byte.  Both count the
// calls that brought the bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "devices/console.h"
#include "devices/printer.h"

namespace grovan::testing {

class FakeConsole : public Console, public KeyInput, public LineInput {
 public:
  // A terminal console by default (keys, CR LF line ends); redirected()
  // makes one whose input and output are files (lines, LF line ends).  As
  // on the real consoles, the input decides the mode: with keys, the
  // terminal's bytes are shown whether or not the output is a terminal.
  static FakeConsole terminal() { return FakeConsole(true, true); }
  static FakeConsole redirected() { return FakeConsole(false, false); }
  FakeConsole(bool inputTerminal, bool outputTerminal)
      : inputTerminal_(inputTerminal), outputTerminal_(outputTerminal) {}

  // Everything shown, in order, and how many calls it came in.
  std::string screen;
  int writes = 0;
  std::vector<CursorShape> shapes;
  std::deque<Key> keys;
  std::deque<std::string> lines;
  int discards = 0;
  int pauses = 0;
  int screenWidth = 80;
  int screenHeight = 24;
  bool breakOnNextRead = false;  // a SIGINT has come (redirected mode)
  // When the keys run out, readKey() hands out a blank (a key pressed at
  // the exit pause) instead of failing the test.
  bool anyKeyWhenEmpty = false;
  int keysWaitedFor = 0;

  void typeText(const std::string& text) {
    for (char c : text) keys.push_back(Key{KeyKind::Character, static_cast<unsigned char>(c), 0});
  }
  void typeKey(KeyKind kind, int number = 0) { keys.push_back(Key{kind, 0, number}); }

  // The mode's input: keys on a terminal, lines otherwise.
  KeyInput* keyInput() override { return inputTerminal_ ? this : nullptr; }
  LineInput* lineInput() override { return inputTerminal_ ? nullptr : this; }

  void writeText(std::string_view bytes) override {
    screen += bytes;
    ++writes;
  }
  void setCursorShape(CursorShape shape) override { shapes.push_back(shape); }
  int width() override { return screenWidth; }
  int height() override { return screenHeight; }
  Key readKey() override {
    if (keys.empty()) {
      if (!anyKeyWhenEmpty) throw std::logic_error("FakeConsole: no more keys");
      ++keysWaitedFor;
      return Key{KeyKind::Character, ' ', 0};
    }
    Key key = keys.front();
    keys.pop_front();
    return key;
  }
  std::optional<std::string> readLine() override;
  void discardTypeAhead() override {
    ++discards;
    keys.clear();
  }
  void dropWindowEvents() override {}
  // A SIGINT to come (breakOnNextRead), or a Ctrl+C among the keys.
  bool breakPending() override {
    return breakOnNextRead || std::any_of(keys.begin(), keys.end(), [](const Key& key) {
             return key.kind == KeyKind::Break;
           });
  }
  void pause() override { ++pauses; }
  bool outputIsTerminal() override { return outputTerminal_; }

 private:
  bool inputTerminal_;
  bool outputTerminal_;
};

class FakePrinter : public Printer {
 public:
  std::string bytes;  // every byte taken, in order
  int writes = 0;     // the calls of write()
  bool isOpen = false;
  int opens = 0;
  int closes = 0;
  PrinterStatus openStatus = PrinterStatus::Ok;
  // Take the bytes before the one with this index (0-based, counted over
  // the whole run) and refuse it and every byte after it with failStatus.
  std::optional<std::size_t> failAt;
  PrinterStatus failStatus = PrinterStatus::OutOfPaper;

  PrinterStatus open() override {
    ++opens;
    if (openStatus == PrinterStatus::Ok) isOpen = true;
    return openStatus;
  }
  PrinterStatus write(std::string_view run, std::size_t& taken) override {
    if (!isOpen) throw std::logic_error("FakePrinter: write before open");
    ++writes;
    taken = run.size();
    if (failAt) taken = std::min(taken, *failAt - std::min(*failAt, bytes.size()));
    bytes.append(run.substr(0, taken));
    return taken == run.size() ? PrinterStatus::Ok : failStatus;
  }
  void close() override {
    ++closes;
    isOpen = false;
  }
};

}  // namespace grovan::testing
