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
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "core/arithmetic.h"
#include "core/fault.h"
#include "devices/console.h"
#include "devices/printer.h"
#include "text/template_layout.h"

namespace grovan {

enum Separator { NO_GAP, NEXT_ZONE, LINE_END };

inline constexpr int SCREEN_WIDTH = 80;
inline constexpr int PRINTER_WIDTH = 80;
inline constexpr int PRINT_ZONE_WIDTH = 14;
// Codes below this are controls: they do not move the column forward.
inline constexpr unsigned char FIRST_PRINTABLE = 32;
// Codes from this on are the bytes of UTF-8 characters beyond ASCII: a
// lead byte moves the column by one, the continuation bytes after it
// (10xxxxxx) do not, so that a character counts as one column.
inline constexpr unsigned char FIRST_MULTIBYTE = 0x80;

// Whether the byte continues a UTF-8 character.
inline bool isContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The columns of the text: its bytes less the continuation bytes.
inline std::size_t columnsOf(std::string_view text) {
  std::size_t columns = 0;
  for (char c : text) columns += !isContinuationByte(static_cast<unsigned char>(c));
  return columns;
}

// Whether the word at `at` holds a byte that is not a printable ASCII
// character (below 32, or 128 and above): exactly when
// ((w - 0x20..20) | w) & 0x80..80 is not zero, since a byte below 32 borrows
// from its top bit and a byte of 128 or more has it set; a borrow reaches a
// higher byte only from one below 32, which is found anyway.
template <typename Word>
inline bool hasOtherThanPlain(const char* at) {
  constexpr Word ONES = static_cast<Word>(0x0101010101010101u);
  constexpr Word TOP_BITS = static_cast<Word>(0x8080808080808080u);
  Word word;
  std::memcpy(&word, at, sizeof word);
  return (((word - ONES * FIRST_PRINTABLE) | word) & TOP_BITS) != 0;
}

// The length of the run of printable ASCII characters that starts the
// text, looked for in its first `limit` characters: each moves the column
// by one.  Eight characters are tested at a time, the last ones in a word
// that overlaps the ones before.
inline std::size_t printableRun(std::string_view text, std::size_t limit) {
  if (limit > text.size()) limit = text.size();
  std::size_t run = 0;
  for (; run + 8 <= limit; run += 8) {
    if (hasOtherThanPlain<std::uint64_t>(text.data() + run)) break;
  }
  // The last few characters in one word that overlaps the ones tested.
  if (run + 8 > limit && limit >= 8 && !hasOtherThanPlain<std::uint64_t>(text.data() + limit - 8))
    return limit;
  while (run < limit && static_cast<unsigned char>(text[run]) >= FIRST_PRINTABLE &&
         static_cast<unsigned char>(text[run]) < FIRST_MULTIBYTE)
    ++run;
  return run;
}

// The bytes of a statement in progress.  The room grows to the longest
// statement and is kept from one statement to the next, so that statements
// do not allocate.
class StatementBytes {
 public:
  StatementBytes() { grow(256); }
  // Where the room is told each time it moves (before the old one is
  // freed), for a reader in a signal handler; nullptr for none.
  void tellRoomTo(std::atomic<const char*>* where) {
    tellRoom_ = where;
    if (where) where->store(data_.get());
  }
  void append(std::string_view bytes) {
    const std::size_t count = bytes.size();
    if (count > capacity_ - size_) [[unlikely]]
      grow(size_ + count);
    copy(data_.get() + size_, bytes.data(), count);
    size_ += count;
  }
  void push_back(char byte) {
    if (size_ == capacity_) [[unlikely]]
      grow(size_ + 1);
    data_[size_++] = byte;
  }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }
  void truncate(std::size_t size) { size_ = size; }
  // The first `count` bytes are gone; the rest move to the front.
  void dropFront(std::size_t count);
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  // Most runs are short: up to 16 bytes are copied as two overlapping
  // words (or halves, or single bytes), without a call.
  static void copy(char* to, const char* from, std::size_t count) {
    if (count >= 8) {
      if (count > 16) {
        std::memcpy(to, from, count);
        return;
      }
      copyEnds<std::uint64_t>(to, from, count);
    } else if (count >= 4) {
      copyEnds<std::uint32_t>(to, from, count);
    } else if (count > 0) {
      to[0] = from[0];
      to[count / 2] = from[count / 2];
      to[count - 1] = from[count - 1];
    }
  }
  // The first and the last word of a run of one to two words.
  template <typename Word>
  static void copyEnds(char* to, const char* from, std::size_t count) {
    Word first, last;
    std::memcpy(&first, from, sizeof(Word));
    std::memcpy(&last, from + count - sizeof(Word), sizeof(Word));
    std::memcpy(to, &first, sizeof(Word));
    std::memcpy(to + count - sizeof(Word), &last, sizeof(Word));
  }
  void grow(std::size_t wanted);

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::atomic<const char*>* tellRoom_ = nullptr;
};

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
    if (text.size() <= roomBeforeLineEnd() && (!toPrinter_ || printerReady()) && isPlain(text))
        [[likely]] {
      column() += static_cast<int>(text.size());
      bytes().append(text);
      return;
    }
    writeTextByRuns(text);
  }
  // Open and not abandoned: bytes are taken for it straight away.
  bool printerReady() const { return printerOpen_ && !printerAbandoned_; }
  // Whether every character of the text is printable ASCII, one column
  // a byte: words of eight (or four) characters, the last one overlapping
  // the ones before.
  static bool isPlain(std::string_view text) {
    const char* at = text.data();
    const std::size_t size = text.size();
    if (size >= 8) {
      for (std::size_t i = 0; i + 8 <= size; i += 8)
        if (hasOtherThanPlain<std::uint64_t>(at + i)) return false;
      return !hasOtherThanPlain<std::uint64_t>(at + size - 8);
    }
    if (size >= 4)
      return !hasOtherThanPlain<std::uint32_t>(at) &&
             !hasOtherThanPlain<std::uint32_t>(at + size - 4);
    for (std::size_t i = 0; i < size; ++i) {
      const auto byte = static_cast<unsigned char>(at[i]);
      if (byte < FIRST_PRINTABLE || byte >= FIRST_MULTIBYTE) return false;
    }
    return true;
  }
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
