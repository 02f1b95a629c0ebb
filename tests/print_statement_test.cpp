#include "io/print_statement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "core/fault.h"
#include "support/fake_devices.h"
#include "support/fault_capture.h"

// Counts the allocations of the whole test program, so that a test can
// tell that a stretch of output allocated nothing.
#include "support/allocation_counter.h"

namespace grovan {
namespace {

using testing::FakeConsole;
using testing::FakePrinter;

// The word-at-a-time scan of printable ASCII against a byte-by-byte one:
// every length up to twenty, a control code, a byte of a UTF-8 character
// or a boundary byte at every position, and a limit at every position.
TEST(PrintableRun, MatchesAByteByByteScan) {
  for (int odd : {0, 9, 12, 13, 31, 32, 126, 127, 128, 159, 191, 192, 255}) {
    for (std::size_t length = 0; length <= 20; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::string text(length, 'x');
        if (at < length) text[at] = static_cast<char>(odd);
        for (std::size_t limit = 0; limit <= length + 1; ++limit) {
          std::size_t expected = 0;
          while (expected < std::min(limit, length) &&
                 static_cast<unsigned char>(text[expected]) >= 32 &&
                 static_cast<unsigned char>(text[expected]) < 128)
            ++expected;
          ASSERT_EQ(printableRun(text, limit), expected) << odd << " at " << at << " of " << length;
        }
      }
    }
  }
}

struct Devices {
  FakeConsole console = FakeConsole::redirected();
  FakePrinter printer;
  PrintStatements out{console, printer};
};

std::string repeat(char c, int count) { return std::string(static_cast<std::size_t>(count), c); }
const std::string CRLF = "\r\n";

// A printer statement of one text item.
void print(PrintStatements& out, std::string_view text, Separator separator) {
  out.beginPrinterStatement();
  out.printText(text, separator);
  if (separator != LINE_END) out.endStatement();
}

// Moves the printer to a column with a statement that ends without a line
// end (the printer keeps its column from one statement to the next).
void at(PrintStatements& out, int column) { print(out, repeat('a', column), NO_GAP); }

using testing::faultOf;

struct Case {
  const char* name;
  std::function<void(PrintStatements&)> run;
  std::string bytes;
  int column;
};

TEST(PrintStatements, PrinterBytesOfStatements) {
  const std::string a68 = repeat('a', 68), a77 = repeat('a', 77);
  const std::vector<Case> cases = {
      {"empty text is an empty line", [](auto& out) { print(out, "", LINE_END); }, CRLF, 0},
      {"text and number",
       [](auto& out) {
         out.beginPrinterStatement();
         out.printText("  IER =", NO_GAP);
         out.printNumber(0.0f, LINE_END);
       },
       "  IER = 0 " + CRLF, 0},
      {"15 characters at column 68 start a new line",
       [](auto& out) {
         at(out, 68);
         print(out, repeat('b', 15), LINE_END);
       },
       a68 + CRLF + repeat('b', 15) + CRLF, 0},
      {"3 characters at column 77 fit, then the automatic line end",
       [](auto& out) {
         at(out, 77);
         print(out, "xyz", LINE_END);
       },
       a77 + "xyz" + CRLF + CRLF, 0},
      {"a number's trailing blank counts in the fit check",
       [](auto& out) {
         at(out, 77);
         out.beginPrinterStatement();
         out.printNumber(0.5f, LINE_END);
       },
       a77 + CRLF + " .5 " + CRLF, 0},
      {"a number that fits exactly",
       [](auto& out) {
         at(out, 76);
         out.beginPrinterStatement();
         out.printNumber(0.5f, NO_GAP);
         out.endStatement();
       },
       repeat('a', 76) + " .5 " + CRLF, 0},
      {"exactly 80 characters then a line end give an empty line",
       [](auto& out) { print(out, repeat('c', 80), LINE_END); }, repeat('c', 80) + CRLF + CRLF, 0},
      {"no fit-check line end at column 0",
       [](auto& out) { print(out, repeat('d', 100), LINE_END); },
       repeat('d', 80) + CRLF + repeat('d', 20) + CRLF, 0},
      {"tab 9 at column 0",
       [](auto& out) {
         out.beginPrinterStatement();
         out.printTab(9);
         out.printText("x", LINE_END);
       },
       repeat(' ', 8) + "x" + CRLF, 0},
      {"tab 36 at column 75 ends the line first",
       [](auto& out) {
         at(out, 75);
         out.beginPrinterStatement();
         out.printTab(36);
         out.printText("x", LINE_END);
       },
       repeat('a', 75) + CRLF + repeat(' ', 35) + "x" + CRLF, 0},
      {"tab 40 at column 39 writes nothing",
       [](auto& out) {
         at(out, 39);
         out.beginPrinterStatement();
         out.printTab(40);
         out.printText("x", LINE_END);
       },
       repeat('a', 39) + "x" + CRLF, 0},
      {"tab 40 at column 10",
       [](auto& out) {
         at(out, 10);
         out.beginPrinterStatement();
         out.printTab(40);
         out.printText("|", NO_GAP);
         out.endStatement();
       },
       repeat('a', 10) + repeat(' ', 29) + "|", 40},
      {"tabs below 1 and past the width",
       [](auto& out) {
         at(out, 3);
         out.beginPrinterStatement();
         out.printTab(0);   // column 0: ends the line
         out.printTab(83);  // column 2
         out.printText("x", NO_GAP);
         out.endStatement();
       },
       "aaa" + CRLF + "  x", 3},
      {"the tab has no fit check, the text after it has its own",
       [](auto& out) {
         at(out, 70);
         out.beginPrinterStatement();
         out.printTab(75);
         out.printText("123456789", NO_GAP);
         out.endStatement();
       },
       repeat('a', 70) + "    " + CRLF + "123456789", 9},
      {"a template field at column 75 runs into the automatic line end",
       [](auto& out) {
         at(out, 75);
         out.beginPrinterStatement();
         out.beginTemplate("    ######.####");
         out.printNumber(1.5f, NO_GAP);
         out.endStatement();
       },
       repeat('a', 75) + repeat(' ', 5) + CRLF + "    1.5000", 10},
      {"a too wide value moves the rest of the line",
       [](auto& out) {
         out.beginPrinterStatement();
         out.beginTemplate("    ######.####");
         out.printNumber(1234567.0f, NO_GAP);
         out.endStatement();
         print(out, "|", LINE_END);
       },
       "    %1234567.0000|" + CRLF, 0},
      {"the name field, then glyphs",
       [](auto& out) {
         out.beginPrinterStatement();
         out.beginTemplate("\\      \\");
         out.printText("1stCORINTH", NO_GAP);
         out.endStatement();
         print(out, "__|", LINE_END);
       },
       "1stCORIN__|" + CRLF, 0},
      {"a second item takes the next field, then the template starts again",
       [](auto& out) {
         out.beginPrinterStatement();
         out.beginTemplate("<\\ \\>(##)");
         out.printText("abcd", NO_GAP);
         out.printNumber(7.0f, NO_GAP);
         out.printText("xy", LINE_END);
       },
       "<abc>( 7)<xy >(" + CRLF, 0},  // the literal text up to the next field
      {"a template changed in place is read afresh",
       [](auto& out) {
         std::string pattern = "<\\ \\>";
         for (const char* ends : {"<>", "[]", "[]"}) {
           pattern.front() = ends[0];
           pattern.back() = ends[1];
           out.beginPrinterStatement();
           out.beginTemplate(pattern);
           out.printText("abc", NO_GAP);
           out.endStatement();
         }
         pattern = "<###>";  // the same length, a numeric field
         out.beginPrinterStatement();
         out.beginTemplate(pattern);
         out.printNumber(5.0f, LINE_END);
       },
       "<abc>[abc][abc]<  5>" + CRLF, 0},
      {"fields too wide for the field buffer",
       [](auto& out) {
         const std::string wideName = "\\" + std::string(43, ' ') + "\\";
         out.beginPrinterStatement();
         out.beginTemplate(wideName);
         out.printText("abc", LINE_END);
         out.beginPrinterStatement();
         out.beginTemplate("################.##");
         out.printNumber(-1.5f, LINE_END);
       },
       "abc" + repeat(' ', 42) + CRLF + repeat(' ', 14) + "-1.50" + CRLF, 0},
      {"the scale line: statements continue the printer line",
       [](auto& out) {
         for (Real32 v : {0.0011f, 0.9189f}) {
           out.beginPrinterStatement();
           out.beginTemplate("    ######.####");
           out.printNumber(v, NO_GAP);
           out.endStatement();
         }
         print(out, "", LINE_END);
       },
       "         0.0011         0.9189" + CRLF, 0},
      {"the form feed line",
       [](auto& out) {
         at(out, 5);
         print(out, charText(12), NO_GAP);
         print(out, charText(12), LINE_END);
       },
       "aaaaa\f\f" + CRLF, 0},
      {"a link table line",
       [](auto& out) {
         out.beginPrinterStatement();
         out.printText("1stCORR", NEXT_ZONE);
         out.printText("ROMANS", NEXT_ZONE);
         out.printNumber(0.01127341f, LINE_END);
       },
       "1stCORR       ROMANS         1.127341E-02 " + CRLF, 0},
      {"column counting of controls",
       [](auto& out) {
         print(out, "ab\bc\x07", NO_GAP);  // backspace goes back one, BEL stays
         print(out, "\b\b\b\b|", NO_GAP);  // never below 0
         print(out, "xy\rz", NO_GAP);      // CR brings its LF and goes to 0
       },
       "ab\bc\x07\b\b\b\b|xy\r\nz", 1},
      {"a CR at the end of a text and the line end", [](auto& out) { print(out, "x\r", LINE_END); },
       "x\r\n\r\n", 0},
      // A UTF-8 character is one column, however many bytes it has.
      {"a link table line of UTF-8 names",
       [](auto& out) {
         out.beginPrinterStatement();
         out.printText("\xE6\x9D\xB1\xE4\xBA\xAC", NEXT_ZONE);  // two characters of three bytes
         out.printText("Z\xC3\xBCrich", NEXT_ZONE);
         out.printNumber(1.997499f, LINE_END);
       },
       "\xE6\x9D\xB1\xE4\xBA\xAC" + repeat(' ', 12) + "Z\xC3\xBCrich" + repeat(' ', 8) +
           " 1.997499 " + CRLF,
       0},
      {"the columns of UTF-8 characters",
       [](auto& out) { print(out, "G\xC3\xA8ne\xF0\x9F\x8C\x8D", NO_GAP); },  // a 4-byte one too
       "G\xC3\xA8ne\xF0\x9F\x8C\x8D", 5},
      {"the fit check counts characters, not bytes",
       [](auto& out) {
         at(out, 70);
         print(out, "\xC3\xA4" + repeat('a', 9), NO_GAP);  // 10 columns in 11 bytes fill the line
         print(out, "\xC3\xA4", LINE_END);
       },
       repeat('a', 70) + "\xC3\xA4" + repeat('a', 9) + CRLF + "\xC3\xA4" + CRLF, 0},
      {"an item of more columns than are left starts a new line",
       [](auto& out) {
         at(out, 75);
         print(out, "\xC3\xA4\xC3\xA4\xC3\xA4",
               NO_GAP);  // 3 columns fit in 5 though 6 bytes do not
         print(out, "\xC3\xA4\xC3\xA4\xC3\xA4", NO_GAP);  // 3 more do not
       },
       repeat('a', 75) + "\xC3\xA4\xC3\xA4\xC3\xA4" + CRLF + "\xC3\xA4\xC3\xA4\xC3\xA4", 3},
      {"the automatic line end comes after the whole 80th character",
       [](auto& out) { print(out, repeat('a', 79) + "\xE6\x9D\xB1" + "b", NO_GAP); },
       repeat('a', 79) + "\xE6\x9D\xB1" + CRLF + "b", 1},
      {"a tab after UTF-8 characters",
       [](auto& out) {
         out.beginPrinterStatement();
         out.printText("S\xC3\xA3o", NO_GAP);
         out.printTab(9);
         out.printText("x", LINE_END);
       },
       "S\xC3\xA3o" + repeat(' ', 5) + "x" + CRLF, 0},
      {"a string field holds the first characters, blanks to its width",
       [](auto& out) {
         for (std::string_view name :
              {"D\xC3\xBCsseldorf", "\xE6\x9D\xB1\xE4\xBA\xAC", "Besan\xC3\xA7on", "ROMANS"}) {
           out.beginPrinterStatement();
           out.beginTemplate("\\      \\");
           out.printText(name, NO_GAP);
           out.endStatement();
           print(out, "|", LINE_END);
         }
       },
       "D\xC3\xBCsseldo|" + CRLF + "\xE6\x9D\xB1\xE4\xBA\xAC      |" + CRLF + "Besan\xC3\xA7on|" +
           CRLF + "ROMANS  |" + CRLF,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Devices d;
    c.run(d.out);
    EXPECT_EQ(d.printer.bytes, c.bytes);
    EXPECT_EQ(d.out.printerColumn(), c.column);
    EXPECT_EQ(d.console.screen, "");
  }
}

// A printer that keeps the bytes of each call apart.
class CallPrinter : public Printer {
 public:
  std::vector<std::string> calls;
  PrinterStatus open() override { return PrinterStatus::Ok; }
  PrinterStatus write(std::string_view bytes, std::size_t& taken) override {
    calls.emplace_back(bytes);
    taken = bytes.size();
    return PrinterStatus::Ok;
  }
  void close() override {}
};

// Statements that cross the automatic line end, carry control characters
// and zones, as the report does; the bytes of each.
void printMixed(PrintStatements& out) {
  at(out, 70);
  print(out, "0123456789ABCDEF", NO_GAP);
  print(out, "x\by\rz\f", LINE_END);
  out.beginPrinterStatement();
  out.printText("1stCORR", NEXT_ZONE);
  out.printText("ROMANS", NEXT_ZONE);
  out.printNumber(0.1061763f, LINE_END);
  print(out, repeat('e', 200), LINE_END);
}
const std::vector<std::string> MIXED_STATEMENTS = {
    repeat('a', 70),
    CRLF + "0123456789ABCDEF",
    "x\by\r\nz\f" + CRLF,
    "1stCORR" + repeat(' ', 7) + "ROMANS" + repeat(' ', 8) + " .1061763 " + CRLF,
    repeat('e', 80) + CRLF + repeat('e', 80) + CRLF + repeat('e', 40) + CRLF,
};

TEST(PrintStatements, EachStatementIsOneCallOfThePrinter) {
  FakeConsole console = FakeConsole::redirected();
  CallPrinter printer;
  PrintStatements out(console, printer);
  printMixed(out);
  EXPECT_EQ(printer.calls, MIXED_STATEMENTS);
}

std::string joined(const std::vector<std::string>& parts) {
  std::string all;
  for (const std::string& part : parts) all += part;
  return all;
}

// A printer that takes k bytes and then fails, for every k and every
// condition: exactly the first k bytes are printed, the fault is the
// condition's, and it is raised by the statement that held byte k.
TEST(PrintStatements, PrinterFailingAtAnyByteKeepsExactlyTheBytesBeforeIt) {
  const struct {
    PrinterStatus status;
    FaultCode fault;
  } conditions[] = {
      {PrinterStatus::OutOfPaper, FaultCode::OutOfPaper},
      {PrinterStatus::NotReady, FaultCode::DeviceTimeout},
      {PrinterStatus::WriteFault, FaultCode::DeviceFault},
      {PrinterStatus::AbsentDevice, FaultCode::DeviceUnavailable},
      {PrinterStatus::Refused, FaultCode::DeviceUnavailable},
      {PrinterStatus::Other, FaultCode::DeviceIOError},
  };
  const std::string all = joined(MIXED_STATEMENTS);
  for (const auto& condition : conditions) {
    for (std::size_t k = 0; k < all.size(); ++k) {
      FakeConsole console = FakeConsole::redirected();
      FakePrinter printer;
      printer.failAt = k;
      printer.failStatus = condition.status;
      PrintStatements out(console, printer);
      EXPECT_EQ(faultOf([&] { printMixed(out); }), condition.fault) << k;
      ASSERT_EQ(printer.bytes, all.substr(0, k)) << k;
      // Every statement before the failing one went out whole, in a call
      // of its own, and the failing one was the last call.
      std::size_t statements = 0, end = 0;
      while (end + MIXED_STATEMENTS[statements].size() <= k)
        end += MIXED_STATEMENTS[statements++].size();
      EXPECT_EQ(printer.writes, static_cast<int>(statements) + 1) << k;
    }
  }
}

TEST(PrintStatements, NextZoneMovesToTheNextWholeZone) {
  struct ZoneCase {
    int from;
    std::string after;  // what follows the starting text
  };
  const ZoneCase cases[] = {
      {0, repeat(' ', 14)}, {6, repeat(' ', 8)}, {13, " "},  {14, repeat(' ', 14)},
      {21, repeat(' ', 7)}, {55, " "},           {56, CRLF}, {69, CRLF},
      {79, CRLF},
  };
  for (const ZoneCase& c : cases) {
    SCOPED_TRACE(c.from);
    Devices d;
    d.out.beginPrinterStatement();
    d.out.printText(repeat('a', c.from), NEXT_ZONE);
    d.out.printText("X", LINE_END);
    EXPECT_EQ(d.printer.bytes, repeat('a', c.from) + c.after + "X" + CRLF);
  }
}

TEST(PrintStatements, ScreenHasItsOwnColumnAndTheConsolesLineEnd) {
  Devices d;
  at(d.out, 10);
  d.out.printText("MENU", LINE_END);
  d.out.printText("CHOICE", NO_GAP);
  EXPECT_EQ(d.out.screenColumn(), 6);  // the cursor stays after a NO_GAP item
  EXPECT_EQ(d.out.printerColumn(), 10);
  d.out.setScreenColumn(70);  // the answer's echo moved the cursor
  d.out.printText(repeat('e', 15), LINE_END);
  d.out.printText("", LINE_END);
  EXPECT_EQ(d.console.screen, "MENU\nCHOICE\n" + repeat('e', 15) + "\n\n");
  d.out.clearScreen();
  EXPECT_EQ(d.out.screenColumn(), 0);
  EXPECT_EQ(d.console.screen.substr(d.console.screen.size() - 7), "\x1b[H\x1b[2J");
  EXPECT_EQ(d.printer.bytes, repeat('a', 10));  // nothing of the screen reached it
}

TEST(PrintStatements, ScreenUsesTheSameItemRules) {
  FakeConsole console = FakeConsole::terminal();
  FakePrinter printer;
  PrintStatements out(console, printer);
  out.printText("AB", NEXT_ZONE);
  out.printNumber(-2.5f, NO_GAP);
  out.printTab(20);
  out.printText("|", LINE_END);
  out.printText(repeat('s', 80), LINE_END);  // the automatic line end as well
  EXPECT_EQ(console.screen,
            "AB" + repeat(' ', 12) + "-2.5 |" + CRLF + repeat('s', 80) + CRLF + CRLF);
  EXPECT_EQ(printer.opens, 0);
  EXPECT_FALSE(out.printerIsOpen());
}

TEST(PrintStatements, PrinterOpensOnItsFirstByteAndCloses) {
  Devices d;
  d.out.beginPrinterStatement();
  d.out.beginTemplate("    ######.####");
  d.out.endStatement();  // a statement without bytes opens nothing
  EXPECT_FALSE(d.out.printerIsOpen());
  print(d.out, "x", LINE_END);
  EXPECT_TRUE(d.out.printerIsOpen());
  EXPECT_EQ(d.printer.opens, 1);
  d.out.closePrinter();
  d.out.closePrinter();
  EXPECT_FALSE(d.out.printerIsOpen());
  EXPECT_EQ(d.printer.closes, 1);
}

TEST(PrintStatements, RefusedOpenIsDeviceUnavailable) {
  for (PrinterStatus status :
       {PrinterStatus::AbsentDevice, PrinterStatus::Refused, PrinterStatus::NotReady}) {
    Devices d;
    d.printer.openStatus = status;
    EXPECT_EQ(faultOf([&] { print(d.out, "x", LINE_END); }), FaultCode::DeviceUnavailable);
    EXPECT_FALSE(d.out.printerIsOpen());
    EXPECT_EQ(d.printer.bytes, "");
  }
}

TEST(PrintStatements, RefusedByteEndsTheStatementWithTheDevicesFault) {
  struct FaultCase {
    PrinterStatus status;
    FaultCode fault;
  };
  const FaultCase cases[] = {
      {PrinterStatus::OutOfPaper, FaultCode::OutOfPaper},
      {PrinterStatus::NotReady, FaultCode::DeviceTimeout},
      {PrinterStatus::WriteFault, FaultCode::DeviceFault},
      {PrinterStatus::Refused, FaultCode::DeviceUnavailable},
      {PrinterStatus::Other, FaultCode::DeviceIOError},
  };
  for (const FaultCase& c : cases) {
    Devices d;
    d.printer.failAt = 3;
    d.printer.failStatus = c.status;
    EXPECT_EQ(faultOf([&] { print(d.out, "abcdef", LINE_END); }), c.fault);
    EXPECT_EQ(d.printer.bytes, "abc");
  }
}

TEST(PrintStatements, RefusedLineFeedAfterCarriageReturn) {
  Devices d;
  d.printer.failAt = 3;
  EXPECT_EQ(faultOf([&] { print(d.out, "ab", LINE_END); }), FaultCode::OutOfPaper);
  EXPECT_EQ(d.printer.bytes, "ab\r");
}

Fault faultAtHere(FaultCode code) { return Fault(code, std::source_location::current()); }

// A link-table line whose level is worked out between its items, by the
// arithmetic, and faults there: the division of 1 by `divisor`.
std::optional<Fault> linkLineDividingBy(PrintStatements& out, Real32 divisor) {
  try {
    out.beginPrinterStatement();
    out.printText("1stCORR", NEXT_ZONE);
    out.printText("ROMANS", NEXT_ZONE);
    out.printNumber(store(divide(1.0f, divisor)), LINE_END);
  } catch (const Fault& fault) {
    return fault;
  }
  return std::nullopt;
}

// A fault raised by the arithmetic in the middle of a printer statement:
// the statement's bytes so far reach the printer before the report, and
// the fault stays what it was.
TEST(PrintStatements, FaultInTheMiddleOfAStatementHandsOverItsBytesFirst) {
  Devices d;
  const std::optional<Fault> raised = linkLineDividingBy(d.out, 0.0f);
  ASSERT_TRUE(raised.has_value());
  EXPECT_EQ(d.printer.bytes, "") << "bytes go out when the statement ends";
  const Fault end = d.out.abandonStatement(*raised);
  EXPECT_EQ(end.code(), FaultCode::DivisionByZero);
  EXPECT_EQ(end.where().line(), raised->where().line());
  EXPECT_EQ(d.printer.bytes, "1stCORR       ROMANS        ");
  EXPECT_EQ(d.printer.writes, 1);

  Devices whole;
  EXPECT_EQ(linkLineDividingBy(whole.out, 4.0f), std::nullopt);
  EXPECT_EQ(whole.printer.bytes, "1stCORR       ROMANS         .25 " + CRLF);
}

// At every byte of that statement a printer that fails reports its own
// fault, with exactly the bytes before it.
TEST(PrintStatements, PrinterFailingBeforeAnArithmeticFaultReportsItsOwn) {
  const std::string produced = "1stCORR       ROMANS        ";
  for (std::size_t k = 0; k <= produced.size(); ++k) {
    Devices d;
    d.printer.failAt = k;
    d.printer.failStatus = PrinterStatus::NotReady;
    const std::optional<Fault> raised = linkLineDividingBy(d.out, 0.0f);
    ASSERT_TRUE(raised.has_value());
    const FaultCode expected =
        k < produced.size() ? FaultCode::DeviceTimeout : FaultCode::DivisionByZero;
    EXPECT_EQ(d.out.abandonStatement(*raised).code(), expected) << k;
    EXPECT_EQ(d.printer.bytes, produced.substr(0, k)) << k;
  }
}

// The same statement on a printer that refuses some of those bytes: the
// printer's fault is reported, as it would have been raised before the
// arithmetic fault, with the bytes it took before it.
TEST(PrintStatements, PrinterRefusingTheBytesBeforeAFaultTurnsItIntoItsOwn) {
  for (PrinterStatus status : {PrinterStatus::OutOfPaper, PrinterStatus::NotReady}) {
    Devices d;
    d.printer.failAt = 2;
    d.printer.failStatus = status;
    d.out.beginPrinterStatement();
    d.out.beginTemplate("    ######.####");
    d.out.printNumber(1.0f, NO_GAP);
    const Fault end = d.out.abandonStatement(faultAtHere(FaultCode::DivisionByZero));
    EXPECT_EQ(end.code(), faultForPrinterStatus(status));
    d.printer.failAt.reset();
    d.out.printText("Out of paper", LINE_END);  // the fault report, on the screen
    print(d.out, "more", LINE_END);
    EXPECT_EQ(d.printer.bytes, "  ");
    EXPECT_EQ(d.console.screen, "Out of paper\n");
    d.out.closePrinter();
    EXPECT_EQ(d.printer.closes, 1);
  }
}

// A screen statement cut off by a fault shows its bytes before the report.
TEST(PrintStatements, FaultInTheMiddleOfAScreenStatementShowsItsBytesFirst) {
  Devices d;
  d.out.printText("ENTER", NEXT_ZONE);
  EXPECT_EQ(d.console.screen, "");
  EXPECT_EQ(d.out.abandonStatement(faultAtHere(FaultCode::Overflow)).code(), FaultCode::Overflow);
  EXPECT_EQ(d.console.screen, "ENTER" + repeat(' ', 9));
  EXPECT_FALSE(d.out.printerIsOpen());
}

// Nothing waits: every statement is on its device, in one call, as soon as
// it ends, also one that ends without a line end before a question.
TEST(PrintStatements, EveryStatementIsHandedOverWhenItEnds) {
  Devices d;
  d.out.clearScreen();
  EXPECT_EQ(d.console.writes, 1);
  d.out.printText("ENTER CLUSTERING METHOD", LINE_END);
  EXPECT_EQ(d.console.screen, std::string(Console::CLEAR_SCREEN) + "ENTER CLUSTERING METHOD\n");
  EXPECT_EQ(d.console.writes, 2);
  d.out.printText("ANOTHER CASE (Y/N)", NO_GAP);
  d.out.printText("? ", NO_GAP);
  d.out.endStatement();
  EXPECT_EQ(d.console.writes, 3);
  EXPECT_EQ(d.console.screen.substr(d.console.screen.size() - 20), "ANOTHER CASE (Y/N)? ");
  d.out.beginPrinterStatement();
  d.out.printTab(9);
  d.out.printText(repeat('-', 72), LINE_END);
  EXPECT_EQ(d.printer.writes, 1);
  EXPECT_EQ(d.printer.bytes, repeat(' ', 8) + repeat('-', 72) + CRLF + CRLF);
  d.out.beginPrinterStatement();
  d.out.endStatement();  // no bytes, no call
  EXPECT_EQ(d.printer.writes, 1);
  EXPECT_EQ(d.console.writes, 3);
}

// The printer opens on the first byte a statement produces for it: a
// refused open is raised there, after the screen statements before it are
// on the screen and before any of its bytes.
TEST(PrintStatements, RefusedOpenComesAfterTheScreenStatementsBeforeIt) {
  Devices d;
  d.printer.openStatus = PrinterStatus::AbsentDevice;
  d.out.printText("", LINE_END);
  d.out.beginPrinterStatement();
  d.out.beginTemplate("    ######.####");
  EXPECT_EQ(d.console.screen, "\n");
  EXPECT_EQ(faultOf([&] { d.out.printNumber(2.0f, NO_GAP); }), FaultCode::DeviceUnavailable);
  EXPECT_EQ(d.printer.opens, 1);
  EXPECT_EQ(d.out.abandonStatement(faultAtHere(FaultCode::DeviceUnavailable)).code(),
            FaultCode::DeviceUnavailable);
  EXPECT_EQ(d.printer.bytes, "");
}

TEST(PrintStatements, TemplateMisuseIsIllegal) {
  Devices d;
  d.out.beginTemplate("    ######.####");
  EXPECT_EQ(faultOf([&] { d.out.printText("ROMANS", NO_GAP); }), FaultCode::IllegalFunctionCall);
  (void)d.out.abandonStatement(faultAtHere(FaultCode::IllegalFunctionCall));
  d.out.beginTemplate("no field");
  EXPECT_EQ(faultOf([&] { d.out.printNumber(1.0f, NO_GAP); }), FaultCode::IllegalFunctionCall);
}

// One analysis's kinds of statement: header lines, a number, link table
// lines, template fields, glyphs, tabs, the form feed, a screen question.
void reportLike(PrintStatements& out) {
  print(out, "HIERARCHIAL CLUSTER ANALYSIS", LINE_END);
  out.beginPrinterStatement();
  out.printText("  IER =", NO_GAP);
  out.printNumber(0.0f, LINE_END);
  for (Real32 level : {0.01127341f, 40.39269f, 12345678.0f}) {
    out.beginPrinterStatement();
    out.printText("1stCORR", NEXT_ZONE);
    out.printText("ROMANS", NEXT_ZONE);
    out.printNumber(level, LINE_END);
  }
  out.beginPrinterStatement();
  out.beginTemplate("\\      \\");
  out.printText("1stCORINTH", NO_GAP);
  out.endStatement();
  for (int j = 0; j < 24; ++j) print(out, "__|", NO_GAP);
  print(out, "", LINE_END);
  for (Real32 v : {0.0011f, 3.6722f, 1e10f}) {
    out.beginPrinterStatement();
    out.beginTemplate("    ######.####");
    out.printNumber(v, NO_GAP);
    out.endStatement();
  }
  out.beginPrinterStatement();
  out.printTab(36);
  out.printText("** DISTANCE **", LINE_END);
  print(out, charText(12), LINE_END);
  out.printText("ANOTHER CASE (Y/N)", NO_GAP);
  out.endStatement();
}

TEST(PrintStatements, SteadyStateAllocatesNothing) {
  Devices d;
  d.printer.bytes.reserve(1 << 16);
  d.console.screen.reserve(1 << 16);
  reportLike(d.out);
  const std::size_t firstReport = d.printer.bytes.size();
  const long before = testing::allocations();
  reportLike(d.out);
  const long allocations = testing::allocations() - before;
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(d.printer.bytes.size(), 2 * firstReport);
}

TEST(CharText, CodesUpTo255) {
  EXPECT_EQ(charText(12), "\f");
  EXPECT_EQ(charText(0), std::string(1, '\0'));
  EXPECT_EQ(charText(255), "\xff");
  EXPECT_EQ(faultOf([] { (void)charText(256); }), FaultCode::IllegalFunctionCall);
  EXPECT_EQ(faultOf([] { (void)charText(-1); }), FaultCode::IllegalFunctionCall);
}

}  // namespace
}  // namespace grovan
