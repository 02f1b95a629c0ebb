/*
 * Runs questions against a fake console and checks the values returned, the text left on the
 * screen and the faults raised. A test builds a Session for one mode and queues its input before
 * asking, because the call does not return until a line is accepted or a fault ends it. The
 * recorded output is then compared either raw, where the exact characters matter, or replayed
 * through a ScreenModel into rows. Cases that hold in both modes sit in a table; the single tests
 * cover prompts, end of input, long lines, Break and keys typed early.
 */
#include "io/ask_input.h"

#include <gtest/gtest.h>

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

enum class Mode { Terminal, Redirected };

// One question on a fake console: the answers are typed as keys (each
// ended with Enter) on a terminal, or given as lines of redirected input.
struct Session {
  explicit Session(Mode mode)
      : console(mode == Mode::Terminal ? FakeConsole::terminal() : FakeConsole::redirected()),
        output(console, printer) {}

  // Queues without asking anything, so several answers may be given at once: each refused one is
  // followed by the next in line.
  void answer(const std::vector<std::string>& answers) {
    for (const auto& a : answers) {
      if (console.inputIsTerminal()) {
        console.typeText(a + "\r");
      } else {
        console.lines.push_back(a);
      }
    }
  }
  // Replays the whole recording into a fresh model, so calling it twice gives the same rows.
  Rows rows() {
    ScreenModel model(80, 24, !console.outputIsTerminal());
    model.play(console.screen);
    return model.rows();
  }

  FakeConsole console;
  FakePrinter printer;
  // Must stay declared after the console and the printer: members are built in this order, and the
  // constructor passes both to it.
  PrintStatements output;
};

struct QuestionCase {
  const char* name;
  std::vector<ItemKind> items;
  std::vector<std::string> answers;
  // Rows as the model gives them, without trailing blanks: an unanswered "? " reads "?". The last,
  // empty row is where the cursor rests after the accepted line.
  Rows screen;
  std::vector<ItemValue> values;
};

const std::vector<ItemKind> NUMBER{ItemKind::Number};
const std::vector<ItemKind> TEXT{ItemKind::Text};

// All answers but the last are refused. With a number and a text wanted, "1" has too few items and
// "1,x,y" too many, while the third line gives 3 and "a b", blanks outside the quotes dropped.
const QuestionCase QUESTION_CASES[] = {
    {"plain number", NUMBER, {"7"}, {"? 7", ""}, {7.0f}},
    {"letters", NUMBER, {"abc", "5"}, {"? abc", "", "Redo from start", "? 5", ""}, {5.0f}},
    {"overflow",
     NUMBER,
     {"1E39", "7"},
     {"? 1E39", "", "Overflow", "Redo from start", "? 7", ""},
     {7.0f}},
    {"type mismatch",
     NUMBER,
     {"2.5%", "2"},
     {"? 2.5%", "", "Type mismatch", "Redo from start", "? 2", ""},
     {2.0f}},
    {"two numbers",
     NUMBER,
     {"3,4", "3 4x", "--5", "  0.6  "},
     {"? 3,4", "", "Redo from start", "? 3 4x", "", "Redo from start", "? --5", "",
      "Redo from start", "?   0.6", ""},
     {0.6f}},
    {"empty number", NUMBER, {""}, {"?", ""}, {0.0f}},
    {"trailing tab", NUMBER, {"3 \t"}, {"? 3", ""}, {3.0f}},
    {"quoted text", TEXT, {"\"Y\""}, {"? \"Y\"", ""}, {std::string("Y")}},
    {"blanks around text", TEXT, {"  Y  "}, {"?   Y", ""}, {std::string("Y")}},
    {"open quote", TEXT, {"\" Y"}, {"? \" Y", ""}, {std::string(" Y")}},
    {"text with comma",
     TEXT,
     {"Y,N", "\"Y\" x", "n"},
     {"? Y,N", "", "Redo from start", "? \"Y\" x", "", "Redo from start", "? n", ""},
     {std::string("n")}},
    {"empty text", TEXT, {""}, {"?", ""}, {std::string()}},
    {"number and text",
     {ItemKind::Number, ItemKind::Text},
     {"1", "1,x,y", " 3 , \"a b\"  "},
     {"? 1", "", "Redo from start", "? 1,x,y", "", "Redo from start", "?  3 , \"a b\"", ""},
     {3.0f, std::string("a b")}},
};

// The same screens in both modes: the redirected answer is echoed after
// "? " as a typed one shows.
TEST(AskInput, ScreensAndValuesInBothModes) {
  for (const Mode mode : {Mode::Terminal, Mode::Redirected}) {
    for (const auto& c : QUESTION_CASES) {
      // The checks below are shared by the whole table, so a failure needs the case and mode to be
      // traceable.
      SCOPED_TRACE(std::string(c.name) +
                   (mode == Mode::Terminal ? " (terminal)" : " (redirected)"));
      Session s(mode);
      s.answer(c.answers);
      EXPECT_EQ(askInput(s.console, s.output, "", c.items), c.values);
      EXPECT_EQ(s.rows(), c.screen);
      // The column count must follow the ended line too, or later printing would be laid out from
      // the wrong place.
      EXPECT_EQ(s.output.screenColumn(), 0);
      // Nothing may be left over: an answer accepted too early would leave the later ones queued.
      EXPECT_TRUE(s.console.keys.empty());
      EXPECT_TRUE(s.console.lines.empty());
    }
  }
}

// Only the prompt and "? " come back after a refusal, never what the
// caller showed before the question.
TEST(AskInput, RefusalShowsThePromptAgainButNotTheCallersText) {
  Session s(Mode::Terminal);
  s.output.printText("ANOTHER CASE (Y/N)", NO_GAP);
  s.answer({"Y,N", "Y"});
  EXPECT_EQ(askText(s.console, s.output), "Y");
  EXPECT_EQ(s.rows(), (Rows{"ANOTHER CASE (Y/N)? Y,N", "", "Redo from start", "? Y", ""}));

  Session p(Mode::Redirected);
  p.answer({"x", "2"});
  EXPECT_EQ(askInput(p.console, p.output, "HOW MANY", NUMBER), std::vector<ItemValue>{2.0f});
  // Compared raw to pin the line ends: two after a refused answer, which leave a blank line, but
  // one after the accepted answer.
  EXPECT_EQ(p.console.screen, "HOW MANY? x\n\nRedo from start\nHOW MANY? 2\n");
}

TEST(AskInput, EndOfInputRaisesInputPastEndWithNothingEchoed) {
  Session s(Mode::Redirected);
  try {
    askNumber(s.console, s.output);
    FAIL() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.code(), FaultCode::InputPastEnd);
  }
  // The question is shown before the read fails, and no line end follows it.
  EXPECT_EQ(s.console.screen, "? ");
}

// A refused line never reaches the caller: the variable keeps its value
// when the input ends before a line converts.
TEST(AskInput, RefusedLineLeavesTheCallersVariable) {
  Session s(Mode::Redirected);
  s.answer({"1E39", "abc"});
  Real32 methodCode = 4;
  EXPECT_THROW(methodCode = askNumber(s.console, s.output), Fault);
  EXPECT_EQ(methodCode, 4.0f);
  // The third "? " is the question asked again after "abc", with no line left to read.
  EXPECT_EQ(s.console.screen, "? 1E39\n\nOverflow\nRedo from start\n? abc\n\nRedo from start\n? ");
}

TEST(AskInput, LongRedirectedLineKeepsItsFirst255CharactersWithOneBeep) {
  Session s(Mode::Redirected);
  // 300 characters: the cut after 255 keeps the 250 a's and "bcdef". The differing letters would
  // show a cut that is off by one.
  const std::string line = std::string(250, 'a') + "bcdefghijk" + std::string(40, 'z');
  s.answer({line});
  EXPECT_EQ(askText(s.console, s.output), line.substr(0, 255));
  EXPECT_EQ(s.console.screen, "? " + line.substr(0, 255) + "\a\n");

  // Exactly 255 characters still fit, so no beep is due.
  Session exact(Mode::Redirected);
  exact.answer({std::string(255, '1')});
  askText(exact.console, exact.output);
  EXPECT_EQ(exact.console.screen.find('\a'), std::string::npos);
}

TEST(AskInput, BreakWhileTypingEndsTheQuestion) {
  Session s(Mode::Terminal);
  s.console.typeText("2");
  s.console.typeKey(KeyKind::Break);
  // Queued behind the Break, so a question that ignored the Break would return a number and reach
  // FAIL.
  s.console.typeText("3\r");
  try {
    askNumber(s.console, s.output);
    FAIL() << "no fault";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.code(), FaultCode::Break);
  }
  ScreenModel model;
  model.play(s.console.screen);
  EXPECT_EQ(model.rows(), Rows{"? 2"});
  EXPECT_EQ(model.cursorColumn(), 3);  // "*Break*" goes right after the 2

  Session r(Mode::Redirected);
  // An answer is waiting as well, so the fault comes from the Break and not from the end of input.
  r.console.breakOnNextRead = true;
  r.answer({"3"});
  EXPECT_THROW(askNumber(r.console, r.output), Fault);
}

// Keys typed before the question are its first keys.
TEST(AskInput, TypeAheadIsKept) {
  Session s(Mode::Terminal);
  s.console.typeText("8\r");
  s.output.printText("MENU", LINE_END);
  EXPECT_EQ(askNumber(s.console, s.output), 8.0f);
  EXPECT_EQ(s.console.discards, 0);
}

}  // namespace
}  // namespace grovan
