// The console when standard input is a terminal: raw mode for the whole
// run, keys decoded from the terminal's byte sequences.
#pragma once

#include <termios.h>

#include "devices/console.h"
#include "devices/key_decoder.h"
#include "devices/screen_output.h"

namespace grovan {

// The settings of raw mode: no echo, no line buffering, no signal keys, no
// flow-control keys, no CR translation, one byte at a time.
termios rawSettings(const termios& original);

class TerminalConsole : public ScreenConsole {
 public:
  // Puts the terminal on inputFd into raw mode (when it is a terminal) and
  // registers its settings with the way out (restoreTerminalState).
  explicit TerminalConsole(int inputFd = 0, int outputFd = 1);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Puts back the terminal's settings and its default, visible cursor.
  // Called before the program ends; safe to call more than once.
  void restore();

  // The next key.  A SIGINT since the last read is the break; so is the
  // end of the terminal (a hang-up), so that no caller waits forever.
  Key readKey() override;
  // The line editor reads lines on a terminal: this is never called.
  std::optional<std::string> readLine() override;
  void discardTypeAhead() override;
  void pause() override;

  bool inputIsTerminal() override { return inputTerminal_; }

 private:
  // Reads what the terminal has into the decoder; false at its end.
  bool readInto(int timeoutMs, bool& timedOut);

  int inputFd_;
  bool inputTerminal_;
  KeyDecoder decoder_;
};

}  // namespace grovan
