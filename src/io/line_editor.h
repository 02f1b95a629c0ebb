// The line editor: one answer line typed and corrected on a terminal.
//
// The editing itself is a pure state machine (EditState and applyKey), so
// that a table of keys can drive it; editLine() is the loop around it that
// reads the keys, shapes the cursor and redraws the line on the screen.
//
// The bytes a redraw sends, all of them in one write (relative moves while
// the line fits the window, so that it may start on any row; the cursor's
// shape goes through the console):
//
//   CR                   to the first column of the row
//   ESC [ n A            n rows up
//   ESC [ n C            n columns right
//   ESC [ 0 J            clear from the cursor to the end of the screen
//   CR LF                to the next row, when the line ends at the right edge,
//                        and to a new row for the line drawn again after a stop
//   LF, ESC [ 1 A        a free row below the line for the key line (the
//                        screen scrolls when the line reaches the bottom row)
//   ESC [ H, ESC [ r ; c H  to the top left, to row r and column c: a line
//                        taller than the window fills it from the top
//   ESC [ 7 m, ESC [ 27 m  reverse video on and off: a control character
//                        shows as its letter, and the key line's labels
//   ESC 7, ESC 8         save and restore the cursor, around the key line
//   ESC [ 999 ; 1 H      to the first column of the bottom row (the key line)
//   ESC [ 2 K            clear that row
//   BEL                  the beep of a refused key
//
// The same bytes go out when standard output is not a terminal (a pipe, a
// file): the terminal mode follows the keyboard.
#pragma once

#include <cstddef>
#include <string>

#include "devices/console.h"
#include "io/print_statement.h"

namespace grovan {

inline constexpr std::size_t INPUT_LINE_MAX = 255;

struct EditState {
  std::string line;        // 0 .. INPUT_LINE_MAX bytes
  std::size_t cursor = 0;  // 0 .. line.size()
  bool insertMode = false;
};

// What the loop does after a key.
enum class EditAction {
  Continue,       // redraw and read the next key
  Beep,           // the key has no function or was refused: a beep
  Accept,         // Enter: the line is done
  Break,          // Ctrl+C: the cursor is at the end of the text
  ToggleKeyLine,  // Ctrl+T: the function-key line on or off
};

// Applies one key to the state.
EditAction applyKey(EditState& state, const Key& key);

// Whether the byte is part of a word for the word moves.
bool isWordCharacter(unsigned char byte);

// Reads one line from the keys of the console (terminal mode), shown on
// its screen from the column where the print statements left the cursor.
// Returns the line on Enter (the screen line is not ended); raises the
// break on Ctrl+C.
std::string editLine(Console& console, KeyInput& keys, PrintStatements& output);

}  // namespace grovan
