// The console device: the screen and the keyboard, as the rest of grovan
// sees them.  TerminalConsole (keys) and RedirectedConsole (lines) are the
// real ones; tests drive a fake.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace grovan {

// A key as the line editor sees it.  Character keys carry their byte (the
// control bytes Ctrl+A .. Ctrl+Z, Enter = 13, Tab = 9, Backspace = 8 or
// 127 included); the extended keys are decoded from the terminal's escape
// sequences.
enum class KeyKind {
  Character,
  Escape,  // Esc alone
  Break,   // Ctrl+C
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  Insert,
  Delete,
  PageUp,
  PageDown,
  CtrlLeft,
  CtrlRight,
  CtrlHome,
  CtrlEnd,
  CtrlPageUp,
  CtrlPageDown,
  ShiftTab,
  Function,  // F1 .. F12, number in Key::number
  Alt,       // Alt with a letter or digit, in Key::byte
  Unknown,   // a sequence the program does not know (consumed whole)
  // Not keys but events of terminal mode, which readKey() hands out in
  // their place so that the line being edited can be drawn again:
  WindowChanged,  // the window changed size (SIGWINCH)
  Continued,      // the program went on after a stop (SIGCONT)
};

struct Key {
  KeyKind kind = KeyKind::Character;
  unsigned char byte = 0;  // Character, Alt
  int number = 0;          // Function: 1..12
  friend bool operator==(const Key&, const Key&) = default;
};

enum class CursorShape { Underline, HalfBlock, Hidden };

// The byte that makes the console beep.
inline constexpr unsigned char BEL = 7;

// Where the terminal says its cursor stands, counted from 0 at the top
// left of the window.
struct CursorPlace {
  int row = 0;
  int column = 0;
};

// The keys of terminal mode: what the line editor and the exit pause read.
class KeyInput {
 public:
  virtual ~KeyInput() = default;
  // Waits for one key (or hands out a WindowChanged or Continued event).
  virtual Key readKey() = 0;
  // Drops the window events not yet handed out: what is drawn from now on
  // is drawn at the window's present size anyway.
  virtual void dropWindowEvents() = 0;
  // Waits a short fixed time (the exit pause's delay).
  virtual void pause() = 0;
  // Asks the terminal where its cursor stands now (after a change of the
  // window's size, when a terminal that re-wraps its rows has moved it);
  // nothing from a terminal that does not answer.  The keys typed
  // meanwhile are kept.
  virtual std::optional<CursorPlace> askCursorPlace() { return std::nullopt; }
};

// The answers of redirected mode: a line of standard input each.
class LineInput {
 public:
  virtual ~LineInput() = default;
  // The next line without its line end, or nothing at the end of input.
  // Raises the break when a SIGINT has come since the last read.
  virtual std::optional<std::string> readLine() = 0;
};

// The screen, and the input of the console's mode: keys in terminal mode
// (standard input is a terminal, a person typing), lines in redirected
// mode.  Exactly one of keyInput() and lineInput() is there.
class Console {
 public:
  virtual ~Console() = default;

  virtual KeyInput* keyInput() = 0;
  virtual LineInput* lineInput() = 0;

  // The bytes at the cursor, as they are (CR, LF, BEL and control
  // sequences included), handed to the screen together: one print
  // statement, one redraw of the line editor, one write(2) on a real
  // console.
  virtual void writeText(std::string_view bytes) = 0;
  // Shapes or hides the cursor; nothing in redirected mode.
  virtual void setCursorShape(CursorShape shape) = 0;
  // The size of the window in columns and rows (80 and 24 when it cannot
  // be told).
  virtual int width() = 0;
  virtual int height() { return 24; }

  // Drops the keys typed ahead that no one has read yet (nothing to drop
  // in redirected mode).
  virtual void discardTypeAhead() = 0;
  // Whether a break has come, without waiting and without taking it: a
  // SIGINT since the last read, or in terminal mode a Ctrl+C among the
  // keys typed so far, which are read and kept for the next readKey().
  // Long work asks this now and then, to end at once on a break.
  virtual bool breakPending() = 0;

  virtual bool outputIsTerminal() = 0;
  bool inputIsTerminal() { return keyInput() != nullptr; }
  // Whether both input and output are the terminal.
  bool isTerminal() { return inputIsTerminal() && outputIsTerminal(); }

  // One byte at the cursor.
  void writeChar(unsigned char byte) {
    const char c = static_cast<char>(byte);
    writeText(std::string_view(&c, 1));
  }
  // The mode is chosen by standard input alone: in terminal mode (a
  // person typing) standard output gets the terminal's bytes wherever it
  // goes, so that a pipe or a file replays the live dialogue.
  //
  // The screen line end: CR LF in terminal mode, LF in redirected mode.
  std::string_view lineEnd() { return inputIsTerminal() ? "\r\n" : "\n"; }
  void writeLineEnd() { writeText(lineEnd()); }
  // A control sequence (cursor moves, clearing to the end of the screen):
  // written only in terminal mode.
  void writeControl(std::string_view sequence) {
    if (inputIsTerminal()) writeText(sequence);
  }
  // Clears the screen and puts the cursor at its top left, ESC [ H ESC [ 2 J,
  // also when standard output is not a terminal.
  void clear() { writeText(CLEAR_SCREEN); }

  static constexpr std::string_view CLEAR_SCREEN = "\x1b[H\x1b[2J";
};

}  // namespace grovan
