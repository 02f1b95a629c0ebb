// Fakes of the console and the printer for tests: the console records
// every byte shown and hands out scripted keys and lines; the printer
// records every byte and can refuse the open or any byte.
#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "devices/console.h"
#include "devices/printer.h"

namespace grovan::testing {

class FakeConsole : public Console {
 public:
  // A terminal console by default (keys, CR LF line ends); redirected()
  // makes one whose input and output are files (lines, LF line ends).
  static FakeConsole terminal() { return FakeConsole(true, true); }
  static FakeConsole redirected() { return FakeConsole(false, false); }
  FakeConsole(bool inputTerminal, bool outputTerminal)
      : inputTerminal_(inputTerminal), outputTerminal_(outputTerminal) {}

  // Everything shown, in order.
  std::string screen;
  std::vector<CursorShape> shapes;
  std::deque<Key> keys;
  std::deque<std::string> lines;
  int discards = 0;
  int pauses = 0;
  int screenWidth = 80;
  bool breakOnNextRead = false;  // a SIGINT has come (redirected mode)
  // When the keys run out, readKey() hands out a blank (a key pressed at
  // the exit pause) instead of failing the test.
  bool anyKeyWhenEmpty = false;
  int keysWaitedFor = 0;

  void typeText(const std::string& text) {
    for (char c : text) keys.push_back(Key{KeyKind::Character, static_cast<unsigned char>(c), 0});
  }
  void typeKey(KeyKind kind, int number = 0) { keys.push_back(Key{kind, 0, number}); }

  void writeChar(unsigned char byte) override { screen.push_back(static_cast<char>(byte)); }
  void writeLineEnd() override { screen += outputTerminal_ ? "\r\n" : "\n"; }
  void writeControl(std::string_view sequence) override {
    if (outputTerminal_) screen += sequence;
  }
  void clear() override { screen += "\x1b[H\x1b[2J"; }
  void setCursorShape(CursorShape shape) override { shapes.push_back(shape); }
  int width() override { return screenWidth; }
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
  void pause() override { ++pauses; }
  bool inputIsTerminal() override { return inputTerminal_; }
  bool outputIsTerminal() override { return outputTerminal_; }

 private:
  bool inputTerminal_;
  bool outputTerminal_;
};

class FakePrinter : public Printer {
 public:
  std::string bytes;  // every byte written, in order
  bool isOpen = false;
  int opens = 0;
  int closes = 0;
  PrinterStatus openStatus = PrinterStatus::Ok;
  // Refuse the byte with this index (0-based, counted over the whole run)
  // and every byte after it with failStatus.
  std::optional<std::size_t> failAt;
  PrinterStatus failStatus = PrinterStatus::OutOfPaper;

  PrinterStatus open() override {
    ++opens;
    if (openStatus == PrinterStatus::Ok) isOpen = true;
    return openStatus;
  }
  PrinterStatus writeByte(unsigned char byte) override {
    if (!isOpen) throw std::logic_error("FakePrinter: write before open");
    if (failAt && attempts_++ >= *failAt) return failStatus;
    if (!failAt) ++attempts_;
    bytes.push_back(static_cast<char>(byte));
    return PrinterStatus::Ok;
  }
  void close() override {
    ++closes;
    isOpen = false;
  }

 private:
  std::size_t attempts_ = 0;
};

}  // namespace grovan::testing
