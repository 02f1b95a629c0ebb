// The console device: the screen and the keyboard, as the rest of grovan
// sees them.  TerminalConsole and RedirectedConsole are the real ones;
// tests drive a fake.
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

class Console {
 public:
  virtual ~Console() = default;

  // The bytes at the cursor, as they are (CR, LF, BEL and control
  // sequences included), handed to the screen together: one print
  // statement, one redraw of the line editor, one write(2) on a real
  // console.
  virtual void writeText(std::string_view bytes) = 0;
  // Shapes or hides the cursor; nothing when standard output is not a
  // terminal.
  virtual void setCursorShape(CursorShape shape) = 0;
  // The width of the screen in columns (80 when it cannot be told).
  virtual int width() = 0;

  // Terminal mode: waits for one key.
  virtual Key readKey() = 0;
  // Redirected mode: the next line of standard input without its line end,
  // or nothing at the end of input.  Raises the break when a SIGINT has
  // come since the last read.
  virtual std::optional<std::string> readLine() = 0;
  // Drops the keys typed ahead that no one has read yet.
  virtual void discardTypeAhead() = 0;
  // Waits a short fixed time (the exit pause's delay).
  virtual void pause() = 0;

  virtual bool inputIsTerminal() = 0;
  virtual bool outputIsTerminal() = 0;
  // Whether both input and output are the terminal.
  bool isTerminal() { return inputIsTerminal() && outputIsTerminal(); }

  // One byte at the cursor.
  void writeChar(unsigned char byte) {
    const char c = static_cast<char>(byte);
    writeText(std::string_view(&c, 1));
  }
  // The screen line end: CR LF when standard output is a terminal, LF
  // otherwise.
  std::string_view lineEnd() { return outputIsTerminal() ? "\r\n" : "\n"; }
  void writeLineEnd() { writeText(lineEnd()); }
  // A control sequence (cursor moves, clearing to the end of the screen):
  // written only when standard output is a terminal.
  void writeControl(std::string_view sequence) {
    if (outputIsTerminal()) writeText(sequence);
  }
  // Clears the screen and puts the cursor at its top left, ESC [ H ESC [ 2 J,
  // also when standard output is not a terminal.
  void clear() { writeText(CLEAR_SCREEN); }

  static constexpr std::string_view CLEAR_SCREEN = "\x1b[H\x1b[2J";
};

}  // namespace grovan
