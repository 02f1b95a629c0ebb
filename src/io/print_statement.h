// The print statements: every character that grovan shows on the screen or
// sends to the printer goes through one PrintStatements object.
//
// A statement is an optional beginPrinterStatement(), an optional
// beginTemplate(), then items; it ends with an item whose separator is
// LINE_END, or with endStatement().  Each destination (OutputChannel) keeps
// its own column from one statement to the next.
//
// A statement's bytes are collected as its items produce them and handed
// to their device in one call when it ends, before anything else happens:
// nothing waits across a statement, a question or a fault.  The printer is
// still opened on the first byte a statement produces for it, and a
// refused write raises the device's fault when the statement ends; the
// bytes the device took before it stay printed.
//
// A printer that gathers (a spool file) is given many statements together
// instead, up to its gather limit a call.  What is held goes out before
// every screen statement and clearing of the screen (so before every
// question, whose prompt is one), at flushPrinter(), and when a fault ends
// the run (abandonStatement); the printer writes it out itself when an
// ending signal ends the program.  A refusal raises the printer's fault
// there, before the screen's bytes, exactly as the statement that brought
// the first refused byte would have: the same fault, the same bytes
// printed before it, and nothing shown after it.  So whatever else writes
// to the screen or waits, or lets the run be seen in another way (a file
// written, a progress line), after printer statements and without a
// screen statement between, calls flushPrinter() first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/arithmetic.h"
#include "core/fault.h"
#include "devices/console.h"
#include "devices/printer.h"
#include "io/statement_bytes.h"
#include "text/plain_text.h"
#include "text/template_layout.h"

namespace grovan {

enum Separator { NO_GAP, NEXT_ZONE, LINE_END };

inline constexpr int SCREEN_WIDTH = 80;
inline constexpr int PRINTER_WIDTH = 80;
inline constexpr int PRINT_ZONE_WIDTH = 14;
class PrintStatements {
 public:
  PrintStatements(Console& console, Printer& printer);
  // What is still held goes out (a refusal is not told: the end of a run
  // writes it out first).
  ~PrintStatements();
  PrintStatements(const PrintStatements&) = delete;
  PrintStatements& operator=(const PrintStatements&) = delete;

  void beginPrinterStatement() {
    if (!toPrinter_ && !screenBytes_.empty()) [[unlikely]]
      handOver();  // a screen statement left without its end
    toPrinter_ = true;
  }
  void printText(std::string_view text, Separator separator) {
    if (templateActive_) [[unlikely]]
      templateText(text, separator);
    else
      item(text, separator);
  }
  void printNumber(Real32 value, Separator separator);
  // Moves to column n of the line, counted from 1 (n below 1 counts as 1,
  // n past the width wraps); a column already past it ends the line first.
  void printTab(int n);
  // The items of the rest of the statement go into the fields of the
  // template, one item a field, with the literal text around them; an item
  // that does not suit its field (a text for a numeric field, a number for
  // a string field, a template without fields) raises "Illegal function
  // call".  The pattern is not copied: it must stay valid until the
  // statement ends (the program's templates are constants).
  void beginTemplate(std::string_view pattern) {
    pattern_ = pattern;
    patternPosition_ = 0;
    templateActive_ = true;
  }
  void endStatement() { finishStatement(); }
  void clearScreen();
  // What the printer holds goes out now; a refusal raises its fault.
  void flushPrinter() {
    if (printerStart_ > 0) [[unlikely]]
      handOverHeld();
  }

  // The fault report's first step: the bytes that the statement in
  // progress produced before the fault are handed to their device, the
  // statement is ended without a line end, and nothing more goes to the
  // printer.  Returns the fault to report: this one, or the printer's own
  // when the printer refuses those bytes, since it would have refused them
  // before the fault was raised.
  Fault abandonStatement(const Fault& fault);
  // Closes the printer if it is open.
  void closePrinter();

  int screenColumn() const;
  int printerColumn() const;   // test seam
  bool printerIsOpen() const;  // test seam
  // Tells the screen channel that the cursor moved without it (the line
  // editor's echo of typed characters, the line end after an answer).
  void setScreenColumn(int column);
  // The printable characters shown on the screen row since its start (the
  // prompt before an answer), for the line editor to draw them again; kept
  // only when the keys come from a terminal, where the line editor runs.
  std::string_view screenRowText() const { return screenRow_; }

 private:
  int& column() { return toPrinter_ ? printerColumn_ : screenColumn_; }
  int column() const { return toPrinter_ ? printerColumn_ : screenColumn_; }
  StatementBytes& bytes() { return toPrinter_ ? printerBytes_ : screenBytes_; }
  // Whether the statement in progress has produced no bytes yet.
  bool statementEmpty() const {
    return toPrinter_ ? printerBytes_.size() == printerStart_ : screenBytes_.empty();
  }
  // A text or number item: the fit check for the whole item (a number with
  // its trailing blank), the characters, the separator.
  void item(std::string_view text, Separator separator) {
    fitCheck(text);
    writeText(text);
    if (separator != NO_GAP) applySeparator(separator);
  }
  void templateText(std::string_view text, Separator separator);
  void templateItem(std::string_view text, const Real32* value);
  // One item's part of the template: the literal text before its field
  // (from literalStart), the field, and the literal text after the field
  // up to the next one (from fieldEnd); offsets into the template.
  struct TemplateStep {
    std::size_t position = static_cast<std::size_t>(-1);  // where the reading started
    std::size_t literalStart = 0;
    std::size_t literalLength = 0;
    TemplateField field;
    std::size_t fieldEnd = 0;
    std::size_t afterLength = 0;
  };
  const TemplateStep& templateStep();
  // How many printable characters fit on the statement's line before its
  // end: a run that stays short of the width, so that no line end falls
  // among its characters, is taken as it is.
  std::size_t roomBeforeLineEnd() const {
    return static_cast<std::size_t>(std::max(0, WIDTH - 1 - column()));
  }
  // The common case at once: printable ASCII characters that fit before
  // the line end, to the screen or to an open printer.
  void writeText(std::string_view text) {
    if (text.size() <= roomBeforeLineEnd() && (!toPrinter_ || printerReady()) && isPlainText(text))
        [[likely]] {
      column() += static_cast<int>(text.size());
      bytes().append(text);
      return;
    }
    writeTextByRuns(text);
  }
  // Open and not abandoned: bytes are taken for it straight away.
  bool printerReady() const { return printerOpen_ && !printerAbandoned_; }
  void writeTextByRuns(std::string_view text);
  void writeBlanks(int count);
  // Whether the statement's channel takes bytes: the screen always, the
  // printer unless abandoned, opened on its first byte.
  bool takesBytes() {
    if (!toPrinter_) return true;
    if (printerAbandoned_) [[unlikely]]
      return false;
    if (!printerOpen_) [[unlikely]]
      openPrinter();
    return true;
  }
  void writeCharacter(std::string_view bytes);
  void openPrinter();
  void lineEnd();
  // The line ends first when the item's columns do not fit on it; its
  // bytes are at least its columns, so only a long item is counted.
  void fitCheck(std::string_view text) {
    const int col = column();
    const auto room = static_cast<std::size_t>(WIDTH - col);
    if (col != 0 && text.size() > room) [[unlikely]] {
      if (columnsOf(text) > room) lineEnd();
    }
  }
  void applySeparator(Separator separator);
  // The statement's bytes to their device in one call; a printer that
  // refuses them raises its fault.
  void handOver() {
    const PrinterStatus status = deliver();
    if (status != PrinterStatus::Ok) [[unlikely]]
      raisePrinterFault(status);
  }
  PrinterStatus deliver();
  PrinterStatus deliverToPrinter();
  // The held printer statements to the printer: the first `count` bytes.
  PrinterStatus writeOutHeld(std::size_t count);
  void handOverHeld();
  void noteScreenRow(std::string_view bytes);
  static Fault printerFault(PrinterStatus status);
  [[noreturn]] static void raisePrinterFault(PrinterStatus status);
  void finishStatement() {
    if (!statementEmpty()) handOver();
    toPrinter_ = false;
    templateActive_ = false;
    patternPosition_ = 0;
  }
  // Both channels are 80 columns wide.
  static_assert(SCREEN_WIDTH == PRINTER_WIDTH);
  static constexpr int WIDTH = PRINTER_WIDTH;

  Console& console_;
  Printer& printer_;
  std::string_view screenLineEnd_;
  // The bytes of the statement in progress, not yet handed over: on the
  // screen, and on the printer after the statements it holds, which end at
  // printerStart_ (0 unless the printer gathers).  held_ tells the printer
  // what it holds, for the ending signals.
  StatementBytes screenBytes_;
  StatementBytes printerBytes_;
  std::size_t printerStart_ = 0;
  std::size_t gatherLimit_ = 0;  // the printer's, once open
  HeldBytes held_;
  int screenColumn_ = 0;
  std::string screenRow_;  // at most a row's width
  bool keepScreenRow_;
  int printerColumn_ = 0;
  bool printerOpen_ = false;
  bool printerAbandoned_ = false;
  bool toPrinter_ = false;
  // The template of the statement and the laid-out field; the field is
  // kept from one statement to the next, so that templates do not
  // allocate.
  std::string_view pattern_;
  FieldText field_;          // the characters of the current field
  std::string stepPattern_;  // the template that step_ was read from
  TemplateStep step_;
  std::size_t patternPosition_ = 0;
  bool templateActive_ = false;
};

// A one-character text holding the character of the given code (0..255);
// a code above 255 raises "Illegal function call".
std::string charText(int code);

}  // namespace grovan
