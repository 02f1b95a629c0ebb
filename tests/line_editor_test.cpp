#include "io/line_editor.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "core/fault.h"
#include "support/fake_devices.h"
#include "support/screen_model.h"

namespace grovan {
namespace {

using testing::FakeConsole;
using testing::FakePrinter;
using testing::ScreenModel;
using Rows = std::vector<std::string>;

// A piece of a key sequence: typed text (one Character key per byte) or
// one extended key.
struct Step {
  std::vector<Key> keys;
  Step(const char* text) {  // NOLINT: implicit on purpose, for the tables
    for (const char* c = text; *c != '\0'; ++c)
      keys.push_back({KeyKind::Character, static_cast<unsigned char>(*c), 0});
  }
  Step(std::string text) : Step(text.c_str()) {}                   // NOLINT
  Step(KeyKind kind, int number = 0) : keys{{kind, 0, number}} {}  // NOLINT
};

std::vector<Key> sequence(std::initializer_list<Step> steps) {
  std::vector<Key> keys;
  for (const auto& s : steps) keys.insert(keys.end(), s.keys.begin(), s.keys.end());
  return keys;
}

EditState run(const std::vector<Key>& keys) {
  EditState state;
  for (const Key& k : keys) applyKey(state, k);
  return state;
}

using K = KeyKind;

struct EditCase {
  const char* name;
  std::vector<Key> keys;
  std::string line;
  std::size_t cursor;
  bool insertMode;
};

const std::string A255(255, 'a');

const EditCase EDIT_CASES[] = {
    {"typing", sequence({"abc"}), "abc", 3, false},
    {"overwrite", sequence({"abc", K::Home, "X"}), "Xbc", 1, false},
    {"overwrite past the end", sequence({"abc", K::Left, "XYZ"}), "abXYZ", 5, false},
    {"insert", sequence({"abc", K::Home, K::Insert, "X"}), "Xabc", 1, true},
    {"Ctrl+R and Ctrl+K", sequence({"abc", "\x0b", "\x12", "XY"}), "XYabc", 2, true},
    {"Ins twice", sequence({"abc", K::Home, K::Insert, K::Insert, "X"}), "Xbc", 1, false},
    {"Left at the start", sequence({"a", K::Left, K::Left}), "a", 0, false},
    {"Right at the end types a blank", sequence({"ab", K::Right}), "ab ", 3, false},
    {"Right inside", sequence({"ab", K::Home, K::Right}), "ab", 1, false},
    {"Ctrl+] and Ctrl+\\", sequence({"abc", "\x1d\x1d\x1d\x1c"}), "abc", 1, false},
    {"End and Ctrl+N", sequence({"abc", K::Home, K::End, "\x0b\x0e", "d"}), "abcd", 4, false},
    {"word left over punctuation", sequence({"ab,  cd  ", K::CtrlLeft}), "ab,  cd  ", 5, false},
    {"word left twice", sequence({"ab,  cd  ", K::CtrlLeft, "\x02"}), "ab,  cd  ", 0, false},
    {"word left inside a word", sequence({"abc def", K::Left, K::CtrlLeft}), "abc def", 4, false},
    {"word right", sequence({"ab, cd.ef", K::Home, K::CtrlRight}), "ab, cd.ef", 4, false},
    {"word right twice", sequence({"ab, cd.ef", K::Home, "\x06\x06"}), "ab, cd.ef", 7, false},
    {"word right to the end", sequence({"ab, cd.ef", K::Home, "\x06\x06\x06"}), "ab, cd.ef", 9,
     false},
    {"word right from punctuation", sequence({"(x9) y", K::Home, K::CtrlRight}), "(x9) y", 1,
     false},
    {"Backspace", sequence({"abc", K::Left, "\x08"}), "ac", 1, false},
    {"Backspace 127", sequence({"abc", "\x7f"}), "ab", 2, false},
    {"Backspace at the start", sequence({"abc", K::Home, "\x08"}), "bc", 0, false},
    {"Backspace on an empty line", sequence({"\x08"}), "", 0, false},
    {"Del", sequence({"abc", K::Home, K::Delete}), "bc", 0, false},
    {"Del at the end", sequence({"abc", K::Delete}), "abc", 3, false},
    {"Ctrl+End", sequence({"abcdef", K::Home, K::Right, K::Right, K::CtrlEnd}), "ab", 2, false},
    {"Ctrl+E", sequence({"abcdef", K::Left, K::Left, "\x05"}), "abcd", 4, false},
    {"Esc", sequence({"abc", K::Left, K::Escape}), "", 0, false},
    {"Ctrl+U", sequence({"abc", "\x15", "d"}), "d", 1, false},
    {"Tab at 0", sequence({"\t"}), "        ", 8, false},
    {"Tab at 3", sequence({"abc\t"}), "abc     ", 8, false},
    {"Tab at 8", sequence({"12345678\t"}), "12345678        ", 16, false},
    {"Tab overwrites", sequence({"abcdefghij", K::Home, "\t"}), "        ij", 8, false},
    {"Tab in insert mode", sequence({"ab", K::Home, K::Insert, "\t"}), "        ab", 8, true},
    {"Ctrl+J does nothing", sequence({"ab\n"}), "ab", 2, false},
    {"function keys do nothing", sequence({"ab", Step(K::Function, 1), Step(K::Function, 12)}),
     "ab", 2, false},
    {"control characters go in", sequence({"\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a"}),
     "\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a", 11, false},
    {"high bytes go in", sequence({"\x80\xe9\xff"}), "\x80\xe9\xff", 3, false},
    {"beeping keys change nothing",
     sequence({"ab", K::Left, K::Up, K::Down, K::PageUp, K::PageDown, K::CtrlHome, K::CtrlPageUp,
               K::CtrlPageDown, K::ShiftTab, K::Alt, K::Unknown, "\x07\x0c\x1e\x1f"}),
     "ab", 1, false},
    {"255 characters", sequence({A255}), A255, 255, false},
    {"the 256th character", sequence({A255, "b"}), A255, 255, false},
    {"overwrite in a full line", sequence({A255, K::Home, "b"}), "b" + A255.substr(1), 1, false},
    {"insert in a full line", sequence({A255, K::Home, K::Insert, "b"}), A255, 0, true},
    {"Right at the end of a full line", sequence({A255, K::Right}), A255, 255, false},
    {"Tab near the limit", sequence({A255.substr(0, 250), "\t"}), A255.substr(0, 250) + "     ",
     255, false},
    {"break moves to the end", sequence({"abc", K::Home, K::Break}), "abc", 3, false},
};

TEST(EditState, KeySequences) {
  for (const auto& c : EDIT_CASES) {
    const EditState state = run(c.keys);
    EXPECT_EQ(state.line, c.line) << c.name;
    EXPECT_EQ(state.cursor, c.cursor) << c.name;
    EXPECT_EQ(state.insertMode, c.insertMode) << c.name;
  }
}

TEST(EditState, WhichKeysSwitchInsertModeOff) {
  struct ModeCase {
    Step key;
    bool staysOn;
  };
  const ModeCase cases[] = {
      {K::Left, false},
      {K::Right, false},
      {K::Home, false},
      {K::End, false},
      {K::CtrlLeft, false},
      {K::CtrlRight, false},
      {K::CtrlEnd, false},
      {K::Escape, false},
      {K::Break, false},
      {"\r", false},
      {"\n", false},
      {"\x1d", false},
      {"\x1c", false},
      {"\x0b", false},
      {"\x0e", false},
      {"\x02", false},
      {"\x06", false},
      {"\x05", false},
      {"\x15", false},
      {"\x08", true},
      {"\x7f", true},
      {K::Delete, true},
      {"\t", true},
      {"\x14", true},
      {Step(K::Function, 3), true},
      {"x", true},
      {K::Up, true},
  };
  for (const auto& c : cases) {
    EditState state;
    state.line = "abcd";
    state.cursor = 2;
    state.insertMode = true;
    applyKey(state, c.key.keys.front());
    EXPECT_EQ(state.insertMode, c.staysOn)
        << "key kind " << static_cast<int>(c.key.keys.front().kind) << " byte "
        << int(c.key.keys.front().byte);
  }
}

TEST(EditState, WhatTheLoopIsToldToDo) {
  struct ActionCase {
    Step key;
    EditAction action;
  };
  const ActionCase cases[] = {
      {"\r", EditAction::Accept},     {K::Break, EditAction::Break},
      {"\x03", EditAction::Break},    {"\x14", EditAction::ToggleKeyLine},
      {K::Up, EditAction::Beep},      {"\x07", EditAction::Beep},
      {K::Unknown, EditAction::Beep}, {Step(K::Alt), EditAction::Beep},
      {"x", EditAction::Continue},    {K::Function, EditAction::Continue},
      {"\n", EditAction::Continue},
  };
  for (const auto& c : cases) {
    EditState state;
    EXPECT_EQ(applyKey(state, c.key.keys.front()), c.action) << int(c.key.keys.front().byte);
  }
  EditState full;
  full.line = A255;
  full.cursor = 255;
  EXPECT_EQ(applyKey(full, Key{K::Character, 'b', 0}), EditAction::Beep);
}

TEST(EditState, WordCharacters) {
  for (int b = 0; b < 256; ++b) {
    const bool word = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
    EXPECT_EQ(isWordCharacter(static_cast<unsigned char>(b)), word) << b;
  }
}

// A fake terminal that keeps the screen as it was at every key read.
struct WatchingConsole : FakeConsole {
  WatchingConsole() : FakeConsole(true, true) {}
  Key readKey() override {
    seenAtRead.push_back(screen);
    writesAtRead.push_back(writes);
    return FakeConsole::readKey();
  }
  std::vector<std::string> seenAtRead;
  std::vector<int> writesAtRead;
};

// editLine on a fake terminal after a "? " prompt.
struct Editor {
  explicit Editor(int width = 80) : output(console, printer) {
    console.screenWidth = width;
    output.printText("? ", NO_GAP);
    output.endStatement();
  }
  std::string edit(std::initializer_list<Step> steps) {
    for (const Key& k : sequence(steps)) console.keys.push_back(k);
    return editLine(console, console, output);
  }
  ScreenModel screen() {
    ScreenModel model(console.screenWidth, 24);
    model.play(console.screen);
    return model;
  }

  WatchingConsole console;
  FakePrinter printer;
  PrintStatements output;
};

TEST(EditLine, ShowsTheLineAsItChanges) {
  Editor e;
  EXPECT_EQ(e.edit({"12", K::Left, K::Insert, "x", "\r"}), "1x2");
  const ScreenModel model = e.screen();
  EXPECT_EQ(model.rows(), Rows{"? 1x2"});
  EXPECT_EQ(model.cursorColumn(), 5);  // at the end of the text, for the line end
  EXPECT_EQ(model.beeps(), 0);
  EXPECT_EQ(e.console.shapes,
            (std::vector<CursorShape>{CursorShape::Underline, CursorShape::HalfBlock,
                                      CursorShape::Hidden}));
  EXPECT_EQ(e.output.screenColumn(), 5);
}

// Whatever one key changes (typing, moves, wrapping, deleting, the
// function-key line, the end of the line) reaches the screen in one write.
TEST(EditLine, EachKeyIsDrawnInOneWrite) {
  Editor e(20);
  const std::string line =
      e.edit({"12", K::Left, K::Insert, "x", K::Home, K::Delete, "abcdefghijklmnopqrstuvwxyz",
              K::CtrlLeft, "\x14", K::End, "\r"});
  EXPECT_EQ(line, "abcdefghijklmnopqrstuvwxyz");  // typed over "x2" after Home
  const std::vector<int>& at = e.console.writesAtRead;
  ASSERT_GE(at.size(), 2u);
  for (std::size_t k = 1; k < at.size(); ++k) EXPECT_EQ(at[k] - at[k - 1], 1) << "key " << k;
  EXPECT_EQ(e.console.writes - at.back(), 1) << "the Enter";
}

TEST(EditLine, CursorShapeFollowsInsertMode) {
  Editor e;
  e.edit({"ab", K::Insert, "\x08", K::Left, "\r"});
  EXPECT_EQ(e.console.shapes,
            (std::vector<CursorShape>{CursorShape::Underline, CursorShape::HalfBlock,
                                      CursorShape::Underline, CursorShape::Hidden}));
}

TEST(EditLine, BeepsForKeysWithoutFunctionAndTheLimit) {
  Editor e;
  EXPECT_EQ(e.edit({K::Up, A255, "b", "\r"}), A255);
  EXPECT_EQ(e.screen().beeps(), 2);
}

TEST(EditLine, ControlCharactersShowAsOneColumnEach) {
  Editor e;
  EXPECT_EQ(e.edit({"a\x01", "b", "\r"}),
            "a\x01"
            "b");
  EXPECT_EQ(e.screen().rows(), Rows{"? aAb"});
  EXPECT_NE(e.console.screen.find("\x1b[7mA\x1b[27m"), std::string::npos);
}

// The line wraps at the right edge of a screen of any width, and the
// redraw after a change in the middle or after a deletion leaves no stale
// characters on the rows below.
TEST(EditLine, WrapsAtTheRightEdgeAndRedrawsFromThePrompt) {
  Editor narrow(10);
  const std::string text = "abcdefghijklmnopqrstu";  // 2 + 21 columns: three rows
  EXPECT_EQ(narrow.edit({text, K::Home, "X", K::End, "\x08\x08\x08\x08", "\r"}),
            "Xbcdefghijklmnopq");
  ScreenModel model = narrow.screen();
  EXPECT_EQ(model.rows(), (Rows{"? Xbcdefgh", "ijklmnopq"}));
  EXPECT_EQ(model.cursorRow(), 1);
  EXPECT_EQ(model.cursorColumn(), 9);

  Editor exact(10);  // 2 + 18 columns end right at the edge of the second row
  EXPECT_EQ(exact.edit({"abcdefghijklmnopqr", K::Home, K::Right, "Z", "\r"}), "aZcdefghijklmnopqr");
  model = exact.screen();
  EXPECT_EQ(model.rows(), (Rows{"? aZcdefgh", "ijklmnopqr", ""}));
  EXPECT_EQ(model.cursorRow(), 2);
  EXPECT_EQ(model.cursorColumn(), 0);

  Editor clear(10);
  EXPECT_EQ(clear.edit({"abcdefghijklmnopqrstuvwxyz", K::Escape, "ok", "\r"}), "ok");
  EXPECT_EQ(clear.screen().rows(), Rows{"? ok"});
}

// While typing, the cursor stands where the edit cursor is, also on a
// wrapped row: the screen as it is each time the editor waits for a key.
TEST(EditLine, CursorFollowsTheEditCursorAcrossRows) {
  Editor e(10);
  e.edit({"abcdefghijklmnop", K::Home, "\x1c\x1c\x1c\x1c\x1c\x1c\x1c\x1c\x1c", K::End, "\r"});
  auto cursorAt = [&e](std::size_t keysRead) {
    ScreenModel model(10, 24);
    model.play(e.console.seenAtRead[keysRead]);
    return std::pair{model.cursorRow(), model.cursorColumn()};
  };
  EXPECT_EQ(cursorAt(16), std::pair(1, 8));  // after the 16 characters
  EXPECT_EQ(cursorAt(17), std::pair(0, 2));  // Home
  EXPECT_EQ(cursorAt(26), std::pair(1, 1));  // nine to the right
  EXPECT_EQ(cursorAt(27), std::pair(1, 8));  // End
}

TEST(EditLine, BreakLeavesTheCursorAfterTheText) {
  Editor e;
  EXPECT_THROW(
      {
        try {
          e.edit({"2", K::Home, K::Break, "3\r"});
        } catch (const Fault& fault) {
          EXPECT_EQ(fault.code(), FaultCode::Break);
          throw;
        }
      },
      Fault);
  const ScreenModel model = e.screen();
  EXPECT_EQ(model.rows(), Rows{"? 2"});
  EXPECT_EQ(model.cursorColumn(), 3);
  EXPECT_EQ(e.console.shapes.back(), CursorShape::Hidden);
}

// Ctrl+T shows a line at the foot of the screen and takes it away again;
// a line still shown when the answer is done goes with it.
TEST(EditLine, FunctionKeyLineAtTheFoot) {
  Editor e;
  EXPECT_EQ(e.edit({"a", "\x14", "b", "\x14", "\x14", "\r"}), "ab");
  auto screenAt = [&e](std::size_t keysRead) {
    ScreenModel model(80, 24);
    model.play(e.console.seenAtRead[keysRead]);
    return model;
  };
  ScreenModel shown = screenAt(3);  // after "a", Ctrl+T, "b"
  Rows rows = shown.rows();
  ASSERT_EQ(rows.size(), 24u);
  EXPECT_EQ(rows[0], "? ab");
  EXPECT_EQ(rows[23].substr(0, 2), "1 ");
  EXPECT_NE(rows[23].find(" 10"), std::string::npos);
  EXPECT_EQ(shown.cursorRow(), 0);
  EXPECT_EQ(shown.cursorColumn(), 4);
  EXPECT_EQ(screenAt(4).rows(), Rows{"? ab"});  // the second Ctrl+T takes it away
  EXPECT_EQ(e.screen().rows(), Rows{"? ab"});   // and Enter with it shown
}

// A console whose window takes the next size from `sizes` each time it
// hands out a WindowChanged event, noting where in the screen's bytes the
// change came, so that a screen model can change its size at that point.
struct ResizingConsole : FakeConsole {
  ResizingConsole() : FakeConsole(true, true) {}
  std::optional<CursorPlace> askCursorPlace() override {
    ++placesAsked;
    return place;
  }
  std::optional<CursorPlace> place;  // where the terminal says the cursor is
  int placesAsked = 0;
  Key readKey() override {
    Key key = FakeConsole::readKey();
    if (key.kind == KeyKind::WindowChanged || key.kind == KeyKind::Continued) {
      screenWidth = sizes.front().first;
      screenHeight = sizes.front().second;
      sizes.pop_front();
      changes.push_back({screen.size(), screenWidth, screenHeight});
    }
    return key;
  }
  // The screen as a window that changed its size where the console's did.
  ScreenModel model(int width, int height) const {
    ScreenModel shown(width, height);
    std::size_t at = 0;
    for (const auto& change : changes) {
      shown.play(std::string_view(screen).substr(at, change.at - at));
      shown.resize(change.width, change.height);
      at = change.at;
    }
    shown.play(std::string_view(screen).substr(at));
    return shown;
  }
  struct Change {
    std::size_t at;
    int width;
    int height;
  };
  std::deque<std::pair<int, int>> sizes;
  std::vector<Change> changes;
};

// 30 characters on a window 20 wide, then the window changes: the line is
// drawn again at the new width from its start, the rows below it cleared,
// and the keys after it land where the cursor shows.
TEST(EditLine, DrawnAgainWhenTheWindowChanges) {
  const std::string text = "abcdefghijklmnopqrstuvwxyz0123";
  struct Case {
    const char* name;
    int width;
    int height;
    Rows rows;  // after the change, "X" typed over the character after Home, Right
    int cursorRow;
    int cursorColumn;
  };
  const Case cases[] = {
      {"narrower", 10, 24, {"? aXcdefgh", "ijklmnopqr", "stuvwxyz01", "23"}, 0, 4},
      {"wider", 40, 24, {"? aXcdefghijklmnopqrstuvwxyz0123"}, 0, 4},
      {"shorter than the line", 8, 3, {"? aXcdef", "ghijklmn", "opqrstuv"}, 0, 4},
  };
  for (const Case& c : cases) {
    ResizingConsole console;
    console.screenWidth = 20;
    FakePrinter printer;
    PrintStatements output(console, printer);
    output.printText("? ", NO_GAP);
    output.endStatement();
    console.sizes.push_back({c.width, c.height});
    for (const Key& k : sequence({text, K::WindowChanged, K::Home, K::Right, "X"}))
      console.keys.push_back(k);
    EXPECT_THROW(editLine(console, console, output), std::logic_error);  // the keys ran out
    const ScreenModel model = console.model(20, 24);
    EXPECT_EQ(c.height == 24 ? model.rows() : model.screenRows(), c.rows) << c.name;
    EXPECT_EQ(model.cursorScreenRow(), c.cursorRow) << c.name;
    EXPECT_EQ(model.cursorColumn(), c.cursorColumn) << c.name;
  }
}

// A window narrower than the prompt cuts it short: the prompt is written
// again before the line, wrapping as the terminal wraps it.
// Where the terminal says its cursor stands after the change tells a
// terminal that keeps its rows (the cursor's column cut to the window) from
// one that re-wraps them (the cursor carried along with the text): "? "
// and 30 characters, the cursor at their end, from 20 columns to 10.  The
// line is drawn again from its first row either way: 1 row up on a
// terminal that kept its rows, 3 on one that re-wrapped them.
TEST(EditLine, ARedrawAfterTheWindowChangedStartsWhereTheTerminalPutTheLine) {
  struct Case {
    const char* name;
    std::optional<CursorPlace> place;
    const char* redraw;
  };
  const Case cases[] = {
      {"no answer", std::nullopt, "\x1b[1A\r\x1b[2C\x1b[0J"},
      {"rows kept", CursorPlace{5, 9}, "\x1b[1A\r\x1b[2C\x1b[0J"},
      {"rows re-wrapped", CursorPlace{7, 2}, "\x1b[3A\r\x1b[2C\x1b[0J"},
  };
  for (const Case& c : cases) {
    ResizingConsole console;
    console.screenWidth = 20;
    console.place = c.place;
    FakePrinter printer;
    PrintStatements output(console, printer);
    output.printText("? ", NO_GAP);
    output.endStatement();
    console.sizes.push_back({10, 24});
    for (const Key& k : sequence({"abcdefghijklmnopqrstuvwxyz0123", K::WindowChanged}))
      console.keys.push_back(k);
    EXPECT_THROW(editLine(console, console, output), std::logic_error);  // the keys ran out
    const std::string after = console.screen.substr(console.changes.front().at);
    EXPECT_EQ(after.substr(0, std::string_view(c.redraw).size()), c.redraw) << c.name;
    EXPECT_EQ(console.placesAsked, 1) << c.name;
  }
}

TEST(EditLine, APromptTheWindowCutIsWrittenAgain) {
  ResizingConsole console;
  console.screenWidth = 30;
  FakePrinter printer;
  PrintStatements output(console, printer);
  output.printText("ANOTHER CASE (Y/N)", NO_GAP);
  output.printText("? ", NO_GAP);
  output.endStatement();
  console.sizes.push_back({15, 24});
  for (const Key& k : sequence({"yes", K::WindowChanged, K::Left, "\r"})) console.keys.push_back(k);
  EXPECT_EQ(editLine(console, console, output), "yes");
  const ScreenModel model = console.model(30, 24);
  EXPECT_EQ(model.rows(), (Rows{"ANOTHER CASE (Y", "/N)? yes"}));
  EXPECT_EQ(model.cursorRow(), 1);
  EXPECT_EQ(model.cursorColumn(), 8);
}

// Back after a stop, the line is drawn afresh on a new row, the prompt
// before it, the cursor where it was in the line, its shape set again.
TEST(EditLine, DrawnAfreshWithItsPromptAfterAStop) {
  ResizingConsole console;
  FakePrinter printer;
  PrintStatements output(console, printer);
  output.printText("ANOTHER CASE (Y/N)", NO_GAP);
  output.printText("? ", NO_GAP);
  output.endStatement();
  console.sizes.push_back({80, 24});
  for (const Key& k : sequence({"yes", K::Left, K::Continued, "\r"})) console.keys.push_back(k);
  EXPECT_EQ(editLine(console, console, output), "yes");
  ScreenModel model(80, 24);
  model.play(console.screen);
  EXPECT_EQ(model.rows(), (Rows{"ANOTHER CASE (Y/N)? yes", "ANOTHER CASE (Y/N)? yes"}));
  EXPECT_EQ(console.shapes,
            (std::vector<CursorShape>{CursorShape::Underline, CursorShape::Underline,
                                      CursorShape::Hidden}));
}

// A line taller than the window, the function-key line shown: the line
// fills the rows above the key line, the cursor's row among them, and
// Home brings its first row to the top.
TEST(EditLine, TheKeyLineAndALineTallerThanTheWindowShareIt) {
  Editor e(10);
  e.console.screenHeight = 4;
  const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789";  // 2 + 36 columns: 4 rows
  e.edit({text, "\x14", K::Home, "\r"});
  auto screenAt = [&e](std::size_t keysRead) {
    ScreenModel model(10, 4);
    model.play(e.console.seenAtRead[keysRead]);
    return model;
  };
  ScreenModel shown = screenAt(37);  // after Ctrl+T
  Rows rows = shown.screenRows();
  EXPECT_EQ(Rows(rows.begin(), rows.begin() + 3), (Rows{"ijklmnopqr", "stuvwxyz01", "23456789"}));
  EXPECT_TRUE(rows[3].starts_with("1 ")) << rows[3];
  EXPECT_EQ(shown.cursorScreenRow(), 2);
  EXPECT_EQ(shown.cursorColumn(), 8);
  shown = screenAt(38);  // after Home
  rows = shown.screenRows();
  EXPECT_EQ(Rows(rows.begin(), rows.begin() + 3), (Rows{"? abcdefgh", "ijklmnopqr", "stuvwxyz01"}));
  EXPECT_TRUE(rows[3].starts_with("1 ")) << rows[3];
  EXPECT_EQ(shown.cursorScreenRow(), 0);
  EXPECT_EQ(shown.cursorColumn(), 2);
}

// A Tab at the limit that fits only in part changes the line: it is drawn
// again at once, not only at the next key.
TEST(EditLine, ATabThatFitsInPartIsDrawnAtOnce) {
  Editor e;
  e.edit({A255.substr(0, 250), "\t", "\r"});
  ScreenModel atEnter(80, 24);
  atEnter.play(e.console.seenAtRead.back());  // the screen before Enter was read
  EXPECT_EQ(atEnter.cursorRow(), 3);
  EXPECT_EQ(atEnter.cursorColumn(), 17);
  EXPECT_EQ(atEnter.beeps(), 1);
}

}  // namespace
}  // namespace grovan

namespace grovan {
namespace {

// Keys from a terminal, the screen into a file or a pipe: the file gets
// the terminal's bytes, redraws and all, so that it replays the session.
TEST(EditLine, ScreenOutputToAFileGetsTheTerminalsBytes) {
  auto editWith = [](FakeConsole console) {
    FakePrinter printer;
    PrintStatements output(console, printer);
    output.printText("ANOTHER CASE (Y/N)", NO_GAP);
    output.printText("? ", NO_GAP);
    output.endStatement();
    console.typeText("yx");
    console.typeKey(KeyKind::Left);
    console.typeText("N\x07\r");  // Ctrl+G beeps
    EXPECT_EQ(editLine(console, console, output), "yN");
    EXPECT_EQ(output.screenColumn(), 22);
    return console.screen;
  };
  const std::string toFile = editWith(FakeConsole(true, false));
  EXPECT_EQ(toFile, editWith(FakeConsole(true, true)));
  ScreenModel model(80, 24);
  model.play(toFile);
  EXPECT_EQ(model.rows(), Rows{"ANOTHER CASE (Y/N)? yN"});
  EXPECT_EQ(model.beeps(), 1);
}

}  // namespace
}  // namespace grovan
