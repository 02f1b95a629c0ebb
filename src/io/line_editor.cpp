#include "io/line_editor.h"

#include <charconv>
#include <optional>
#include <string_view>

#include "core/fault.h"

namespace grovan {

namespace {

constexpr std::size_t TAB_STOP = 8;

// The control characters without an editing function that go into the
// line as they are: Ctrl+A, D, O, P, Q, S and V to Z.
bool isTypedControl(unsigned char byte) {
  switch (byte) {
    case 0x01:
    case 0x04:
    case 0x0F:
    case 0x10:
    case 0x11:
    case 0x13:
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19:
    case 0x1A:
      return true;
    default:
      return false;
  }
}

bool isTyped(unsigned char byte) { return (byte >= 32 && byte != 127) || isTypedControl(byte); }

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
    case 13:
      return Edit::Enter;
    case 10:
      return Edit::Nothing;
    case 3:
      return Edit::Break;
    case 27:
      return Edit::Clear;
    case 9:
      return Edit::Tab;
    case 8:
    case 127:
      return Edit::Backspace;
    case 0x1D:
      return Edit::Left;
    case 0x1C:
      return Edit::Right;
    case 0x0B:
      return Edit::Home;
    case 0x0E:
      return Edit::End;
    case 0x02:
      return Edit::WordLeft;
    case 0x06:
      return Edit::WordRight;
    case 0x05:
      return Edit::DeleteToEnd;
    case 0x15:
      return Edit::Clear;
    case 0x12:
      return Edit::ToggleInsert;
    case 0x14:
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

// The line on the screen, redrawn whole after every key from the column
// where it starts, wrapping at the right edge.  Only relative cursor moves
// are used, so the line may start on any row.  The view only exists when
// standard output is a terminal; everything it draws for one key goes to
// the screen in one write.
class LineView {
 public:
  LineView(Console& console, int startColumn) : console_(console) {
    width_ = console_.width() > 0 ? console_.width() : 80;
    frame_.reserve(512);
    if (startColumn > 0 && startColumn % width_ == 0) {
      // The cursor waits at the right edge: go to the next row for real.
      console_.writeText("\r\n");
    }
    base_ = startColumn % width_;
  }

  void redraw(const EditState& s) {
    toStartOfLine();
    frame_ += "\x1b[0J";
    for (char c : s.line) show(static_cast<unsigned char>(c));
    const std::size_t end = base_ + s.line.size();
    if (!s.line.empty() && end % width_ == 0) {
      frame_ += "\r\n";  // leave the pending wrap at the right edge
    }
    row_ = end / width_;
    moveTo(base_ + s.cursor);
    if (keyLine_) drawKeyLine();
    flush();
  }

  void toggleKeyLine() {
    keyLine_ = !keyLine_;
    if (keyLine_)
      drawKeyLine();
    else
      eraseKeyLine();
    flush();
  }
  // Drawn with the next redraw.
  void removeKeyLine() {
    if (keyLine_) eraseKeyLine();
    keyLine_ = false;
  }

 private:
  void flush() {
    console_.writeText(frame_);
    frame_.clear();
  }

  // A control character shows as its letter in reverse video, one column.
  void show(unsigned char byte) {
    if (byte >= 32) {
      frame_.push_back(static_cast<char>(byte));
      return;
    }
    frame_ += "\x1b[7m";
    frame_.push_back(static_cast<char>('@' + byte));
    frame_ += "\x1b[27m";
  }

  void toStartOfLine() {
    up(row_);
    row_ = 0;
    frame_.push_back('\r');
    right(base_);
  }

  void moveTo(std::size_t offset) {
    const std::size_t row = offset / width_;
    up(row_ - row);
    row_ = row;
    frame_.push_back('\r');
    right(offset % width_);
  }

  void up(std::size_t rows) { move(rows, 'A'); }
  void right(std::size_t columns) { move(columns, 'C'); }
  // ESC [ n A or ESC [ n C; nothing for no move.
  void move(std::size_t count, char direction) {
    if (count == 0) return;
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, count).ptr;
    frame_ += "\x1b[";
    frame_.append(digits, end);
    frame_.push_back(direction);
  }

  // The foot row of the screen: the labels of the ten function keys, blank
  // in this program, in reverse video.
  void drawKeyLine() {
    frame_ +=
        "\x1b"
        "7\x1b[999;1H\x1b[2K";
    for (int key = 1; key <= 10; ++key) {
      const std::string name = std::to_string(key);
      frame_ += name + "\x1b[7m" + std::string(6 - name.size(), ' ') + "\x1b[27m ";
    }
    frame_ +=
        "\x1b"
        "8";
  }
  void eraseKeyLine() {
    frame_ +=
        "\x1b"
        "7\x1b[999;1H\x1b[2K\x1b"
        "8";
  }

  Console& console_;
  std::string frame_;  // what this key draws, written at once
  std::size_t width_ = 80;
  std::size_t base_ = 0;
  std::size_t row_ = 0;  // the cursor's row, counted from the row the line starts on
  bool keyLine_ = false;
};

CursorShape shapeFor(const EditState& s) {
  return s.insertMode ? CursorShape::HalfBlock : CursorShape::Underline;
}

}  // namespace

// When the screen output is a file or a pipe, nothing is redrawn while the
// line is edited: the finished line is written once, as typed, so that the
// file reads like the screen.
std::string editLine(Console& console, PrintStatements& output) {
  EditState state;
  std::optional<LineView> view;
  if (console.outputIsTerminal()) view.emplace(console, output.screenColumn());
  console.setCursorShape(shapeFor(state));
  for (;;) {
    const bool wasInsert = state.insertMode;
    const EditAction action = applyKey(state, console.readKey());
    if (action == EditAction::Beep) console.writeChar(BEL);
    if (action == EditAction::ToggleKeyLine && view) view->toggleKeyLine();
    if (action == EditAction::Accept || action == EditAction::Break) {
      state.cursor = state.line.size();
      if (view) {
        view->removeKeyLine();
        view->redraw(state);
      } else {
        console.writeText(state.line);
      }
      console.setCursorShape(CursorShape::Hidden);
      output.setScreenColumn(static_cast<int>(output.screenColumn() + state.line.size()));
      if (action == EditAction::Break) raiseFault(FaultCode::Break);
      return state.line;
    }
    if (action != EditAction::Beep && view) view->redraw(state);
    if (state.insertMode != wasInsert) console.setCursorShape(shapeFor(state));
  }
}

}  // namespace grovan
