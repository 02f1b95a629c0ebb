#include "io/line_editor.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

#include "core/fault.h"

namespace grovan {

namespace {

constexpr std::size_t TAB_STOP = 8;

// The control bytes the keys send, named as the keys that type them
// (Ctrl+letter and Ctrl+] or Ctrl+\ send the key's character less 64):
//
//   CR  13  Enter             LF  10  Ctrl+J: nothing
//   ETX  3  Ctrl+C: break     ESC 27  Esc: clear the line
//   HT   9  Tab               BS 8, DEL 127  Backspace
//   Ctrl+]  left              Ctrl+\  right
//   Ctrl+K  home              Ctrl+N  end
//   Ctrl+B  word left         Ctrl+F  word right
//   Ctrl+E  delete to the end Ctrl+U  clear the line
//   Ctrl+R  insert mode       Ctrl+T  the function-key line
constexpr unsigned char ctrl(char key) { return static_cast<unsigned char>(key) & 0x1F; }

constexpr unsigned char ENTER = '\r';
constexpr unsigned char LINE_FEED = '\n';
constexpr unsigned char BREAK = ctrl('C');
constexpr unsigned char ESCAPE = 0x1B;
constexpr unsigned char TAB = '\t';
constexpr unsigned char BACKSPACE = '\b';
constexpr unsigned char DELETE = 0x7F;
constexpr unsigned char FIRST_PRINTABLE_KEY = ' ';

static_assert(ENTER == ctrl('M') && LINE_FEED == ctrl('J') && TAB == ctrl('I') &&
              BACKSPACE == ctrl('H') && ESCAPE == ctrl('['));

// The control characters without an editing function that go into the
// line as they are: Ctrl+A, D, O, P, Q, S and V to Z.
bool isTypedControl(unsigned char byte) {
  switch (byte) {
    case ctrl('A'):
    case ctrl('D'):
    case ctrl('O'):
    case ctrl('P'):
    case ctrl('Q'):
    case ctrl('S'):
    case ctrl('V'):
    case ctrl('W'):
    case ctrl('X'):
    case ctrl('Y'):
    case ctrl('Z'):
      return true;
    default:
      return false;
  }
}

bool isTyped(unsigned char byte) {
  return (byte >= FIRST_PRINTABLE_KEY && byte != DELETE) || isTypedControl(byte);
}

EditAction type(EditState& s, unsigned char byte) {
  const char c = static_cast<char>(byte);
  if (s.cursor < s.line.size() && !s.insertMode) {
    s.line[s.cursor] = c;
  } else if (s.line.size() >= INPUT_LINE_MAX) {
    return EditAction::Beep;
  } else {
    s.line.insert(s.cursor, 1, c);
  }
  ++s.cursor;
  return EditAction::Continue;
}

EditAction tab(EditState& s) {
  const std::size_t blanks = TAB_STOP - s.cursor % TAB_STOP;
  for (std::size_t i = 0; i < blanks; ++i) {
    if (type(s, ' ') == EditAction::Beep) return EditAction::Beep;
  }
  return EditAction::Continue;
}

void backspace(EditState& s) {
  if (s.cursor > 0) {
    s.line.erase(--s.cursor, 1);
  } else if (!s.line.empty()) {
    s.line.erase(0, 1);
  }
}

void deleteUnder(EditState& s) {
  if (s.cursor < s.line.size()) s.line.erase(s.cursor, 1);
}

void wordLeft(EditState& s) {
  auto before = [&s] { return static_cast<unsigned char>(s.line[s.cursor - 1]); };
  while (s.cursor > 0 && !isWordCharacter(before())) --s.cursor;
  while (s.cursor > 0 && isWordCharacter(before())) --s.cursor;
}

void wordRight(EditState& s) {
  auto under = [&s] { return static_cast<unsigned char>(s.line[s.cursor]); };
  while (s.cursor < s.line.size() && isWordCharacter(under())) ++s.cursor;
  while (s.cursor < s.line.size() && !isWordCharacter(under())) ++s.cursor;
}

// The keys that switch insert mode off: the cursor moves, the deletion to
// the end, the clearing, Enter, Ctrl+J and the break.
enum class Edit {
  Enter,
  Break,
  Nothing,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  DeleteToEnd,
  Clear,
  // insert mode unchanged from here on
  Backspace,
  Delete,
  Tab,
  ToggleInsert,
  ToggleKeyLine,
  FunctionKey,
  Beep,
  Type,
};

Edit classify(const Key& key) {
  switch (key.kind) {
    case KeyKind::Character:
      break;
    case KeyKind::Escape:
      return Edit::Clear;
    case KeyKind::Break:
      return Edit::Break;
    case KeyKind::Left:
      return Edit::Left;
    case KeyKind::Right:
      return Edit::Right;
    case KeyKind::Home:
      return Edit::Home;
    case KeyKind::End:
      return Edit::End;
    case KeyKind::CtrlLeft:
      return Edit::WordLeft;
    case KeyKind::CtrlRight:
      return Edit::WordRight;
    case KeyKind::CtrlEnd:
      return Edit::DeleteToEnd;
    case KeyKind::Insert:
      return Edit::ToggleInsert;
    case KeyKind::Delete:
      return Edit::Delete;
    case KeyKind::Function:
      return Edit::FunctionKey;
    default:
      return Edit::Beep;  // Up, Down, PgUp, PgDn, Ctrl+Home, ..., Alt, unknown
  }
  switch (key.byte) {
    case ENTER:
      return Edit::Enter;
    case LINE_FEED:
      return Edit::Nothing;
    case BREAK:
      return Edit::Break;
    case ESCAPE:
    case ctrl('U'):
      return Edit::Clear;
    case TAB:
      return Edit::Tab;
    case BACKSPACE:
    case DELETE:
      return Edit::Backspace;
    case ctrl(']'):
      return Edit::Left;
    case ctrl('\\'):
      return Edit::Right;
    case ctrl('K'):
      return Edit::Home;
    case ctrl('N'):
      return Edit::End;
    case ctrl('B'):
      return Edit::WordLeft;
    case ctrl('F'):
      return Edit::WordRight;
    case ctrl('E'):
      return Edit::DeleteToEnd;
    case ctrl('R'):
      return Edit::ToggleInsert;
    case ctrl('T'):
      return Edit::ToggleKeyLine;
    default:
      return isTyped(key.byte) ? Edit::Type : Edit::Beep;
  }
}

}  // namespace

bool isWordCharacter(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9');
}

EditAction applyKey(EditState& s, const Key& key) {
  const Edit edit = classify(key);
  if (edit < Edit::Backspace) s.insertMode = false;
  switch (edit) {
    case Edit::Enter:
      return EditAction::Accept;
    case Edit::Break:
      s.cursor = s.line.size();
      return EditAction::Break;
    case Edit::Nothing:
      break;
    case Edit::Left:
      if (s.cursor > 0) --s.cursor;
      break;
    case Edit::Right:
      if (s.cursor < s.line.size())
        ++s.cursor;
      else
        return type(s, ' ');
      break;
    case Edit::Home:
      s.cursor = 0;
      break;
    case Edit::End:
      s.cursor = s.line.size();
      break;
    case Edit::WordLeft:
      wordLeft(s);
      break;
    case Edit::WordRight:
      wordRight(s);
      break;
    case Edit::DeleteToEnd:
      s.line.erase(s.cursor);
      break;
    case Edit::Clear:
      s.line.clear();
      s.cursor = 0;
      break;
    case Edit::Backspace:
      backspace(s);
      break;
    case Edit::Delete:
      deleteUnder(s);
      break;
    case Edit::Tab:
      return tab(s);
    case Edit::ToggleInsert:
      s.insertMode = !s.insertMode;
      break;
    case Edit::ToggleKeyLine:
      return EditAction::ToggleKeyLine;
    case Edit::FunctionKey:
      break;
    case Edit::Beep:
      return EditAction::Beep;
    case Edit::Type:
      return type(s, key.byte);
  }
  return EditAction::Continue;
}

namespace {

// The sequences of the table in line_editor.h.
constexpr std::string_view NEXT_ROW = "\r\n";                  // CR LF
constexpr std::string_view TO_TOP_LEFT = "\x1b[H";             // ESC [ H
constexpr std::string_view CLEAR_TO_SCREEN_END = "\x1b[0J";    // ESC [ 0 J
constexpr std::string_view CLEAR_ROW = "\x1b[2K";              // ESC [ 2 K
constexpr std::string_view KEEP_ROW_BELOW_FREE = "\n\x1b[1A";  // LF, ESC [ 1 A
constexpr std::string_view REVERSE_ON = "\x1b[7m";             // ESC [ 7 m
constexpr std::string_view REVERSE_OFF = "\x1b[27m";           // ESC [ 27 m
constexpr std::string_view SAVE_CURSOR = "\x1b\x37";           // ESC 7
constexpr std::string_view RESTORE_CURSOR = "\x1b\x38";        // ESC 8
constexpr std::string_view TO_FOOT_ROW = "\x1b[999;1H";        // ESC [ 999 ; 1 H
constexpr std::string_view CSI = "\x1b[";                      // ESC [, before n A, n C, r ; c H

// The function-key line: the labels of F1 .. F10, each its number and a
// blank field in reverse video, six columns in all, and a blank.
constexpr int KEY_LINE_KEYS = 10;
constexpr std::size_t KEY_LABEL_COLUMNS = 6;

// The line on the screen, drawn whole after every key from the column
// where it starts, wrapping at the right edge, in one write (the sequences
// are listed in line_editor.h).
//
// A line that fits the window is drawn with relative moves only, so it may
// start on any row: the view keeps the cursor's row counted from the
// line's first row.  After a change of the window's size the cursor is
// taken to have kept its row (as xterm keeps it), and the line is drawn
// again from there at the new width, with everything below it cleared.  A
// line taller than the window (less the function-key line) fills the
// window: the rows around the cursor are drawn at fixed places from the
// top, so that the cursor can stand on any of them, the first one after
// Home included.  After a stop the line is drawn afresh on a new row, with
// the text before it on its row (the prompt): the shell may have written
// anything meanwhile.
//
// The function-key line stands on the foot row.  A line that reaches the
// foot row is first scrolled up by one row (a line feed on the line's last
// row), so that the key line never covers it.
class LineView {
 public:
  LineView(Console& console, int startColumn, std::string_view rowText)
      : console_(console), rowText_(rowText) {
    out_.reserve(512);
    measure();
    const auto start = static_cast<std::size_t>(startColumn);
    if (start > 0 && start % width_ == 0) {
      // The cursor waits at the right edge: go to the next row for real.
      out_ += NEXT_ROW;
      flush();
    }
    base_ = start % width_;
  }

  // The line again where it stands, after a key.
  void redraw(const EditState& s) { draw(s, From::Cursor); }
  // The window changed its size: the line again at the new width.
  //
  // A terminal that keeps its rows (xterm) keeps the cursor on its row and
  // cuts the rows at the right: a prompt that the narrower window cut
  // short is written again before the line, wrapping as the terminal wraps
  // it.  A terminal that re-wraps its rows (tmux, VTE, kitty) carries the
  // cursor along with the text: it then stands where the cursor's offset
  // in the line falls at the new width, the line's start as many rows up.
  // Where the terminal says its cursor is (cursor) tells the two apart.
  void windowChanged(const EditState& s, std::optional<CursorPlace> cursor) {
    const std::size_t column = base_;
    const std::size_t oldWidth = width_;
    measure();
    const std::size_t offset = column + s.cursor;
    if (!tall_ && cursor && rewrapped(offset, oldWidth, *cursor)) {
      base_ = column % width_;
      row_ = offset / width_;
      draw(s, From::Cursor);
      return;
    }
    const bool promptCut = column >= width_ && rowText_.size() == column;
    draw(s, promptCut ? From::PromptRow : From::Cursor);
  }
  // Back after a stop: the line afresh on a new row, at the present size.
  void continued(const EditState& s) {
    measure();
    draw(s, From::NewRow);
  }

  void toggleKeyLine(const EditState& s) {
    keyLine_ = !keyLine_;
    if (!keyLine_) eraseKeyLine();
    draw(s, From::Cursor);
  }
  void removeKeyLine() {
    if (keyLine_) eraseKeyLine();
    keyLine_ = false;
  }

 private:
  enum class From { Cursor, PromptRow, NewRow };

  // Whether the terminal's cursor stands where re-wrapping the rows at the
  // new width puts it, and not where a terminal that keeps its rows leaves
  // it (its column, cut to the narrower window).
  bool rewrapped(std::size_t offset, std::size_t oldWidth, const CursorPlace& cursor) const {
    const auto at = static_cast<std::size_t>(cursor.column);
    const std::size_t rewrappedColumn = offset % width_;
    const std::size_t keptColumn = std::min(offset % oldWidth, width_ - 1);
    return at == rewrappedColumn && at != keptColumn;
  }

  void measure() {
    width_ = console_.width() > 0 ? static_cast<std::size_t>(console_.width()) : 80;
    height_ = console_.height() > 0 ? static_cast<std::size_t>(console_.height()) : 24;
    base_ %= width_;
  }
  // The rows the line may use, and the rows it needs: its text and the
  // row the cursor stands on after it.
  std::size_t available() const { return keyLine_ && height_ > 1 ? height_ - 1 : height_; }
  std::size_t rowsNeeded(const EditState& s) const { return (base_ + s.line.size()) / width_ + 1; }

  void draw(const EditState& s, From from) {
    if (rowsNeeded(s) > available()) {
      drawFillingTheWindow(s);
    } else {
      if (tall_) {
        // The line's start is above the window: start it at the top.
        out_ += TO_TOP_LEFT;
        out_ += CLEAR_TO_SCREEN_END;
        out_ += promptTail();
      } else if (from == From::NewRow) {
        out_ += NEXT_ROW;
        out_ += CLEAR_TO_SCREEN_END;
        out_ += promptTail();
      } else if (from == From::PromptRow) {
        up(row_);
        out_ += '\r';
        out_ += CLEAR_TO_SCREEN_END;
        out_ += rowText_;
        if (base_ == 0) out_ += NEXT_ROW;  // the prompt ends at the right edge
      } else {
        toStartOfLine();
        out_ += CLEAR_TO_SCREEN_END;
      }
      tall_ = false;
      drawFromTheStart(s);
    }
    flush();
  }

  // The cursor is right after the prompt, the rows below are clear.
  void drawFromTheStart(const EditState& s) {
    for (char c : s.line) show(static_cast<unsigned char>(c));
    const std::size_t end = base_ + s.line.size();
    if (!s.line.empty() && end % width_ == 0) out_ += NEXT_ROW;  // leave the pending wrap
    row_ = end / width_;
    if (keyLine_) out_ += KEEP_ROW_BELOW_FREE;  // scrolls at the foot
    moveTo(base_ + s.cursor);
    if (keyLine_) drawKeyLine();
  }

  // The window shows the line's rows top_ .. top_ + available() - 1; the
  // cursor's row is always among them.
  void drawFillingTheWindow(const EditState& s) {
    const std::size_t rows = available();
    const std::size_t last = rowsNeeded(s) - rows;  // the highest top_
    const std::size_t cursorRow = (base_ + s.cursor) / width_;
    if (!tall_) top_ = last;  // where typing at the end has scrolled it
    top_ = std::min(top_, last);
    if (cursorRow < top_) top_ = cursorRow;
    if (cursorRow >= top_ + rows) top_ = cursorRow - rows + 1;
    for (std::size_t i = 0; i < rows; ++i) {
      const std::size_t lineRow = top_ + i;
      moveToScreen(i, 0);
      out_ += CLEAR_ROW;
      if (lineRow == 0) out_ += promptTail();
      const std::size_t first = lineRow == 0 ? 0 : lineRow * width_ - base_;
      const std::size_t after = std::min(s.line.size(), (lineRow + 1) * width_ - base_);
      for (std::size_t at = first; at < after; ++at) show(static_cast<unsigned char>(s.line[at]));
    }
    moveToScreen(cursorRow - top_, (base_ + s.cursor) % width_);
    if (keyLine_) drawKeyLine();
    tall_ = true;
  }

  // What the row shows before the line, as wide as the line's start column.
  std::string promptTail() const {
    if (rowText_.size() >= base_) return rowText_.substr(rowText_.size() - base_);
    return std::string(base_ - rowText_.size(), ' ') + rowText_;
  }

  // A control character shows as its letter in reverse video, one column.
  void show(unsigned char byte) {
    if (byte >= FIRST_PRINTABLE_KEY) {
      out_.push_back(static_cast<char>(byte));
      return;
    }
    out_ += REVERSE_ON;
    out_.push_back(static_cast<char>('@' + byte));
    out_ += REVERSE_OFF;
  }

  void toStartOfLine() {
    up(row_);
    row_ = 0;
    out_ += '\r';
    right(base_);
  }

  void moveTo(std::size_t offset) {
    const std::size_t row = offset / width_;
    up(row_ - row);
    row_ = row;
    out_ += '\r';
    right(offset % width_);
  }

  // ESC [ r ; c H, with the row and column counted from 0 at the top left.
  void moveToScreen(std::size_t row, std::size_t column) {
    out_ += CSI;
    number(row + 1);
    out_.push_back(';');
    number(column + 1);
    out_.push_back('H');
  }
  void up(std::size_t rows) { move(rows, 'A'); }
  void right(std::size_t columns) { move(columns, 'C'); }
  // ESC [ n A or ESC [ n C; nothing for no move.
  void move(std::size_t count, char direction) {
    if (count == 0) return;
    out_ += CSI;
    number(count);
    out_.push_back(direction);
  }
  // The digits go in by pointer and count: appended by an iterator pair,
  // which std::string routes through its replace, GCC 12 sees an overlap
  // that cannot happen (-Wrestrict).
  void number(std::size_t value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out_.append(digits, static_cast<std::size_t>(end - digits));
  }

  // The foot row of the screen: the labels of the ten function keys, blank
  // in this program, in reverse video.
  // It is cut at the right edge, so that it never wraps and scrolls.
  void drawKeyLine() {
    toFootRow();
    std::size_t shown = 0;
    auto visible = [this, &shown](std::string_view text) {
      const std::size_t room = width_ - std::min(shown, width_);
      out_ += text.substr(0, room);
      shown += text.size();
    };
    for (int key = 1; key <= KEY_LINE_KEYS && shown < width_; ++key) {
      const std::string name = std::to_string(key);
      visible(name);
      out_ += REVERSE_ON;
      visible(std::string(KEY_LABEL_COLUMNS - name.size(), ' '));
      out_ += REVERSE_OFF;
      visible(" ");
    }
    out_ += RESTORE_CURSOR;
  }
  void eraseKeyLine() {
    toFootRow();
    out_ += RESTORE_CURSOR;
  }
  // The cursor saved, the foot row cleared, the cursor at its start.
  void toFootRow() {
    out_ += SAVE_CURSOR;
    out_ += TO_FOOT_ROW;
    out_ += CLEAR_ROW;
  }

  void flush() {
    if (!out_.empty()) console_.writeText(out_);
    out_.clear();
  }

  Console& console_;
  std::string rowText_;  // the row's text before the line: the prompt
  std::string out_;      // what one drawing sends, written at once
  std::size_t width_ = 80;
  std::size_t height_ = 24;
  std::size_t base_ = 0;  // the column the line starts in
  std::size_t row_ = 0;   // the cursor's row, counted from the row the line starts on
  bool tall_ = false;     // the line fills the window, from its row top_
  std::size_t top_ = 0;
  bool keyLine_ = false;
};

CursorShape shapeFor(const EditState& s) {
  return s.insertMode ? CursorShape::HalfBlock : CursorShape::Underline;
}

}  // namespace

// The line is drawn again after every key that changed it or moved the
// cursor, and after a window event.  Keys that only beep leave the screen
// as it is, but a Tab whose blanks fit only in part has changed the line.
std::string editLine(Console& console, KeyInput& keys, PrintStatements& output) {
  EditState state;
  keys.dropWindowEvents();
  LineView view(console, output.screenColumn(), output.screenRowText());
  console.setCursorShape(shapeFor(state));
  for (;;) {
    const Key key = keys.readKey();
    if (key.kind == KeyKind::WindowChanged) {
      view.windowChanged(state, keys.askCursorPlace());
      continue;
    }
    if (key.kind == KeyKind::Continued) {
      view.continued(state);
      console.setCursorShape(shapeFor(state));
      continue;
    }
    const bool wasInsert = state.insertMode;
    const std::size_t lengthBefore = state.line.size();
    const std::size_t cursorBefore = state.cursor;
    const EditAction action = applyKey(state, key);
    if (action == EditAction::Beep) console.writeChar(BEL);
    if (action == EditAction::ToggleKeyLine) view.toggleKeyLine(state);
    if (action == EditAction::Accept || action == EditAction::Break) {
      state.cursor = state.line.size();
      view.removeKeyLine();
      view.redraw(state);
      console.setCursorShape(CursorShape::Hidden);
      output.setScreenColumn(static_cast<int>(output.screenColumn() + state.line.size()));
      if (action == EditAction::Break) raiseFault(FaultCode::Break);
      return state.line;
    }
    const bool changed = state.line.size() != lengthBefore || state.cursor != cursorBefore;
    if (action == EditAction::Continue || (action == EditAction::Beep && changed))
      view.redraw(state);
    if (state.insertMode != wasInsert) console.setCursorShape(shapeFor(state));
  }
}

}  // namespace grovan
