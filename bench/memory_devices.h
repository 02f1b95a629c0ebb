// Devices held in memory for the benchmarks: a printer that keeps its
// bytes in a fixed buffer, and a console that shows nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "textio/console.h"
#include "textio/printer.h"

namespace grovan {

// Appends to a fixed buffer; a report that would overflow it is refused
// like a printer out of paper, so it cannot go unnoticed.
class MemoryPrinter : public Printer {
 public:
  static constexpr std::size_t CAPACITY = 1 << 16;

  PrinterStatus open() override { return PrinterStatus::Ok; }
  PrinterStatus writeByte(unsigned char byte) override {
    if (size_ == CAPACITY) return PrinterStatus::OutOfPaper;
    buffer_[size_++] = static_cast<char>(byte);
    return PrinterStatus::Ok;
  }
  // A run goes in at once: in memory that is the same as byte by byte.
  PrinterStatus writeBytes(const unsigned char* bytes, std::size_t count, std::size_t& written) override {
    written = count <= CAPACITY - size_ ? count : CAPACITY - size_;
    copyRun(buffer_.data() + size_, bytes, written);
    size_ += written;
    return written == count ? PrinterStatus::Ok : PrinterStatus::OutOfPaper;
  }
  void close() override {}

  void clear() { size_ = 0; }
  std::size_t size() const { return size_; }
  std::string_view bytes() const { return {buffer_.data(), size_}; }

 private:
  // Most runs are short (a glyph is three bytes): up to 16 bytes they are
  // copied as two overlapping words, without a call of memcpy.
  static void copyRun(char* out, const unsigned char* in, std::size_t n) {
    if (n >= 8 && n <= 16) {
      std::memcpy(out, in, 8);
      std::memcpy(out + n - 8, in + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(out, in, 4);
      std::memcpy(out + n - 4, in + n - 4, 4);
    } else if (n > 0 && n < 4) {
      out[0] = static_cast<char>(in[0]);
      out[n / 2] = static_cast<char>(in[n / 2]);
      out[n - 1] = static_cast<char>(in[n - 1]);
    } else if (n > 16) {
      std::memcpy(out, in, n);
    }
  }

  std::array<char, CAPACITY> buffer_{};
  std::size_t size_ = 0;
};

// A console that shows nothing and has no answers.
class NullConsole : public Console {
 public:
  void writeChar(unsigned char) override {}
  void writeLineEnd() override {}
  void writeControl(std::string_view) override {}
  void clear() override {}
  void setCursorShape(CursorShape) override {}
  int width() override { return 80; }
  Key readKey() override { return {}; }
  std::optional<std::string> readLine() override { return std::nullopt; }
  void discardTypeAhead() override {}
  void pause() override {}
  bool inputIsTerminal() override { return false; }
  bool outputIsTerminal() override { return false; }
};

}  // namespace grovan
