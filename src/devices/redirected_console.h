// The console when standard input is not a terminal: every line of
// standard input is one answer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "devices/console.h"
#include "devices/screen_output.h"

namespace grovan {

// How much of a line readLine() keeps: one more than an answer can hold,
// so that the caller sees the line was longer, cuts it and beeps.
inline constexpr std::size_t REDIRECTED_LINE_KEEP = 256;

class RedirectedConsole : public ScreenConsole, public LineInput {
 public:
  explicit RedirectedConsole(int inputFd = 0, int outputFd = 1);

  KeyInput* keyInput() override { return nullptr; }
  LineInput* lineInput() override { return this; }

  // The next line without its LF (and without a CR right before it); a
  // last line without LF counts.  Only the first REDIRECTED_LINE_KEEP
  // characters are kept.  Nothing at the end of input.  A pending break
  // raises FaultCode::Break, also when it interrupts the wait for input.
  std::optional<std::string> readLine() override;
  void discardTypeAhead() override {}
  // A SIGINT since the last read.
  bool breakPending() override;

 private:
  // Refills the buffer; false at the end of input.
  bool fill();

  int inputFd_;
  char buffer_[65536];
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
};

}  // namespace grovan
