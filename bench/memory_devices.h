// Devices held in memory for the benchmarks: a printer that keeps its
// bytes in a fixed buffer, one that takes every byte and keeps none, and a
// console that shows nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "devices/console.h"
#include "devices/printer.h"

namespace grovan {

// Appends to a fixed buffer; a report that would overflow it is refused
// like a printer out of paper, so it cannot go unnoticed.
class MemoryPrinter : public Printer {
 public:
  static constexpr std::size_t CAPACITY = 1 << 16;

  PrinterStatus open() override { return PrinterStatus::Ok; }
  PrinterStatus write(std::string_view bytes, std::size_t& taken) override {
    taken = bytes.size() <= CAPACITY - size_ ? bytes.size() : CAPACITY - size_;
    std::memcpy(buffer_.data() + size_, bytes.data(), taken);
    size_ += taken;
    return taken == bytes.size() ? PrinterStatus::Ok : PrinterStatus::OutOfPaper;
  }
  void close() override {}

  void clear() { size_ = 0; }
  std::size_t size() const { return size_; }
  std::string_view bytes() const { return {buffer_.data(), size_}; }

 private:
  std::array<char, CAPACITY> buffer_{};
  std::size_t size_ = 0;
};

// Takes every byte and keeps none: the cost of the printing alone.
class DiscardingPrinter : public Printer {
 public:
  PrinterStatus open() override { return PrinterStatus::Ok; }
  PrinterStatus write(std::string_view bytes, std::size_t& taken) override {
    taken = bytes.size();
    return PrinterStatus::Ok;
  }
  void close() override {}
};

// A redirected console that shows nothing and has no answers.
class NullConsole : public Console, public LineInput {
 public:
  KeyInput* keyInput() override { return nullptr; }
  LineInput* lineInput() override { return this; }
  void writeText(std::string_view) override {}
  void setCursorShape(CursorShape) override {}
  int width() override { return 80; }
  std::optional<std::string> readLine() override { return std::nullopt; }
  void discardTypeAhead() override {}
  bool breakPending() override { return false; }
  bool outputIsTerminal() override { return false; }
};

}  // namespace grovan
