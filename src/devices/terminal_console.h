// The console when standard input is a terminal: raw mode for the whole
// run, keys decoded from the terminal's byte sequences.  Standard output
// gets the terminal's bytes wherever it goes; the window's size is asked
// of the input's terminal when standard output is not one.
//
// The sequences it sends of its own (those of the line editor pass through
// as they are; all go out wherever standard output goes):
//
//   ESC [ H ESC [ 2 J       clear the screen, the cursor to its top left
//   ESC [ 4 q ESC [ ? 25 h  a steady underline cursor, shown (overwriting)
//   ESC [ 2 q ESC [ ? 25 h  a steady block cursor, shown (inserting)
//   ESC [ ? 25 l            the cursor hidden (no answer is being typed)
//   ESC [ 0 q ESC [ ? 25 h  the terminal's default cursor, shown: on every
//                           way out, a signal's included
//   CR LF                   the line end
//   ESC [ 6 n               where is the cursor?  (to the terminal itself,
//                           after a change of the window's size; answered
//                           ESC [ row ; column R)
#pragma once

#include <termios.h>

#include "devices/console.h"
#include "devices/key_decoder.h"
#include "devices/screen_output.h"

namespace grovan {

// The settings of raw mode: no echo, no line buffering, no signal keys, no
// flow-control keys, no CR translation, one byte at a time.
termios rawSettings(const termios& original);

class TerminalConsole : public ScreenConsole, public KeyInput {
 public:
  // Puts the terminal on inputFd into raw mode (when it is a terminal),
  // registers its settings with the way out (restoreTerminalState) and
  // installs the window and job-control signals.
  explicit TerminalConsole(int inputFd = 0, int outputFd = 1);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Puts back the terminal's settings and its default, visible cursor.
  // Called before the program ends; safe to call more than once.
  void restore();

  KeyInput* keyInput() override { return this; }
  LineInput* lineInput() override { return nullptr; }

  // The next key.  A SIGINT since the last read is the break; so is the
  // end of the terminal (a hang-up), so that no caller waits forever, and
  // an ending signal held by the exit pause (holdEndingSignals).  A
  // SIGCONT or SIGWINCH since the last read is a Continued or
  // WindowChanged event.
  Key readKey() override;
  void dropWindowEvents() override;
  void pause() override;
  // ESC [ 6 n to the terminal itself, wherever standard output goes; the
  // answer ESC [ row ; column R is waited for CURSOR_ANSWER_WAIT_MS at
  // most.  A terminal that did not answer once is not asked again.
  std::optional<CursorPlace> askCursorPlace() override;
  // Also drops a SIGINT not yet taken: the keys are all dropped.
  void discardTypeAhead() override;
  bool breakPending() override;

 private:
  // Reads what the terminal has into the decoder; false at its end.
  bool readInto(int timeoutMs, bool& timedOut);

  // How many keys typed ahead breakPending() reads at most: a paste into a
  // long computation waits in the terminal beyond them.
  static constexpr std::size_t TYPE_AHEAD_KEPT = 4096;
  static constexpr int CURSOR_ANSWER_WAIT_MS = 250;

  int inputFd_;
  bool inputTerminal_;  // raw mode was set
  bool ended_ = false;  // the terminal hung up while breakPending() read it
  bool cursorUnanswered_ = false;
  KeyDecoder decoder_;
};

}  // namespace grovan
