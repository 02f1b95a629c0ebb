#include "io/print_statement.h"

#include <algorithm>
#include <optional>

#include "core/fault.h"
#include "devices/signals.h"
#include "text/number_format.h"
#include "text/template_layout.h"

namespace grovan {

namespace {

constexpr unsigned char BACKSPACE = 8;
constexpr unsigned char LINE_FEED = 10;
constexpr unsigned char CARRIAGE_RETURN = 13;
constexpr std::string_view PRINTER_LINE_END = "\r\n";

// The column after a character's first byte: printable characters move
// it (a UTF-8 character by its lead byte alone), CR goes back to the
// start, backspace goes back one, other controls stay.
int columnAfter(int column, unsigned char byte) {
  if (isContinuationByte(byte)) return column;
  if (byte >= FIRST_PRINTABLE) return column + 1;
  if (byte == CARRIAGE_RETURN) return 0;
  if (byte == BACKSPACE) return column > 0 ? column - 1 : 0;
  return column;
}

}  // namespace

PrintStatements::PrintStatements(Console& console, Printer& printer)
    : console_(console),
      printer_(printer),
      screenLineEnd_(console.lineEnd()),
      keepScreenRow_(console.inputIsTerminal()) {
  field_.wide.reserve(64);
  stepPattern_.reserve(64);
  screenRow_.reserve(WIDTH);
  printerBytes_.tellRoomTo(&held_.bytes);
}

PrintStatements::~PrintStatements() {
  if (printerStart_ > 0) writeOutHeld(printerStart_);
  if (gatherLimit_ > 0) printer_.watchHeld(nullptr);
}

void PrintStatements::templateText(std::string_view text, Separator separator) {
  templateItem(text, nullptr);
  applySeparator(separator);
}

void PrintStatements::printNumber(Real32 value, Separator separator) {
  if (templateActive_) {
    templateItem({}, &value);
    applySeparator(separator);
  } else {
    // The number with its trailing blank, as one text: both are printable,
    // so they go out exactly as the number and then the blank would.
    NumberText text = formatNumber(value);
    text.characters[text.length++] = ' ';
    item(text.view(), separator);
  }
}

void PrintStatements::printTab(int n) {
  const int target = (std::max(n, 1) - 1) % WIDTH;
  if (column() > target) {
    lineEnd();
    writeBlanks(target);
  } else {
    writeBlanks(target - column());
  }
}

void PrintStatements::clearScreen() {
  if (!statementEmpty()) handOver();
  flushPrinter();
  console_.clear();
  screenColumn_ = 0;
  screenRow_.clear();
}

Fault PrintStatements::abandonStatement(const Fault& fault) {
  PrinterStatus status = deliver();
  if (status == PrinterStatus::Ok && printerStart_ > 0) status = writeOutHeld(printerStart_);
  printerAbandoned_ = true;
  finishStatement();
  return status == PrinterStatus::Ok ? fault : printerFault(status);
}

void PrintStatements::closePrinter() {
  if (!printerOpen_) return;
  if (printerStart_ > 0) writeOutHeld(printerStart_);
  if (gatherLimit_ > 0) printer_.watchHeld(nullptr);
  gatherLimit_ = 0;
  printer_.close();
  printerOpen_ = false;
}

int PrintStatements::screenColumn() const { return screenColumn_; }
int PrintStatements::printerColumn() const { return printerColumn_; }
bool PrintStatements::printerIsOpen() const { return printerOpen_; }
void PrintStatements::setScreenColumn(int column) {
  screenColumn_ = column;
  if (column == 0) screenRow_.clear();
}

// The item goes into the next field of the template, with the literal text
// before the field and the literal text after it up to the following field;
// a template read to its end starts again from its beginning.  No fit
// check: the characters run into the automatic line end.
void PrintStatements::templateItem(std::string_view text, const Real32* value) {
  const TemplateStep& step = templateStep();
  const FieldKind wanted = value ? FieldKind::Numeric : FieldKind::String;
  if (step.field.kind != wanted) raiseFault(FaultCode::IllegalFunctionCall);

  if (step.literalLength > 0) writeText(pattern_.substr(step.literalStart, step.literalLength));
  if (value)
    layoutTemplateItem(step.field, *value, field_);
  else
    layoutTemplateItem(step.field, text, field_);
  writeText(field_.view());
  if (step.afterLength > 0) writeText(pattern_.substr(step.fieldEnd, step.afterLength));
  patternPosition_ = step.fieldEnd + step.afterLength;
}

// The reading of the template at the current position.  The program prints
// one template many times in a row, so the last reading is kept, with a
// copy of its template to tell that it still applies.
const PrintStatements::TemplateStep& PrintStatements::templateStep() {
  if (step_.position == patternPosition_ && stepPattern_ == pattern_) return step_;
  TemplatePiece piece = readTemplate(pattern_, patternPosition_);
  if (piece.field.kind == FieldKind::None && patternPosition_ > 0)
    piece = readTemplate(pattern_, 0);
  const TemplatePiece rest = readTemplate(pattern_, piece.next);
  stepPattern_.assign(pattern_);
  step_.position = patternPosition_;
  step_.literalStart = static_cast<std::size_t>(piece.literal.data() - pattern_.data());
  step_.literalLength = piece.literal.size();
  step_.field = piece.field;
  step_.fieldEnd = piece.next;
  step_.afterLength = rest.literal.size();
  return step_;
}

// Runs of printable ASCII characters that stay short of the width are
// taken at once; every other character on its own, with its line ends: a
// UTF-8 character with the continuation bytes that follow its lead byte.
void PrintStatements::writeTextByRuns(std::string_view text) {
  if (!takesBytes()) return;
  while (!text.empty()) {
    // The common case in one run: the printable characters that fit before
    // the line end.
    const std::size_t run = printableRun(text, roomBeforeLineEnd());
    column() += static_cast<int>(run);
    bytes().append(text.substr(0, run));
    text.remove_prefix(run);
    if (!text.empty()) {
      std::size_t length = 1;
      if (static_cast<unsigned char>(text.front()) >= FIRST_MULTIBYTE)
        while (length < text.size() && isContinuationByte(static_cast<unsigned char>(text[length])))
          ++length;
      writeCharacter(text.substr(0, length));
      text.remove_prefix(length);
    }
  }
}

void PrintStatements::writeBlanks(int count) {
  static constexpr std::string_view BLANKS =
      "                                                                                ";
  // Blanks that fit before the line end are taken at once, unscanned.
  if (count > 0 && static_cast<std::size_t>(count) <= roomBeforeLineEnd() &&
      (!toPrinter_ || printerReady())) [[likely]] {
    column() += count;
    bytes().append(BLANKS.substr(0, static_cast<std::size_t>(count)));
    return;
  }
  while (count > 0) {
    const int run = std::min(count, static_cast<int>(BLANKS.size()));
    writeText(BLANKS.substr(0, static_cast<std::size_t>(run)));
    count -= run;
  }
}

// One character, all its bytes: on the printer a CR brings its LF; on
// either channel a printable character that brings the column to the width
// ends the line at once, after its last byte.
void PrintStatements::writeCharacter(std::string_view character) {
  const auto byte = static_cast<unsigned char>(character.front());
  int& col = column();
  StatementBytes& out = bytes();
  col = columnAfter(col, byte);
  out.append(character);
  if (toPrinter_ && byte == CARRIAGE_RETURN) out.push_back(static_cast<char>(LINE_FEED));
  if (byte >= FIRST_PRINTABLE && col >= WIDTH) [[unlikely]] {
    out.append(toPrinter_ ? PRINTER_LINE_END : screenLineEnd_);
    col = 0;
  }
}

// What the printer holds goes out before the screen's bytes; when it is
// refused, the screen statement is dropped, as if never made.
PrinterStatus PrintStatements::deliver() {
  if (toPrinter_) return deliverToPrinter();
  if (screenBytes_.empty()) return PrinterStatus::Ok;
  if (printerStart_ > 0) [[unlikely]] {
    const PrinterStatus status = writeOutHeld(printerStart_);
    if (status != PrinterStatus::Ok) {
      screenBytes_.clear();
      return status;
    }
  }
  if (keepScreenRow_) noteScreenRow(screenBytes_.view());
  console_.writeText(screenBytes_.view());
  screenBytes_.clear();
  return PrinterStatus::Ok;
}

// A statement joins the ones held when the printer gathers, and they go
// out together once they pass its gather limit: all but this statement,
// which stays held unless it passes the limit by itself.  Otherwise it
// goes out alone.  Once the printer has been abandoned its bytes are
// dropped.
PrinterStatus PrintStatements::deliverToPrinter() {
  const std::size_t end = printerBytes_.size();
  if (end == printerStart_) return PrinterStatus::Ok;
  if (!printerReady()) [[unlikely]] {
    printerBytes_.truncate(printerStart_);
    return PrinterStatus::Ok;
  }
  if (end <= gatherLimit_) [[likely]] {
    printerStart_ = end;
    held_.size.store(end, std::memory_order_release);
    return PrinterStatus::Ok;
  }
  if (printerStart_ > 0) {
    const PrinterStatus status = writeOutHeld(printerStart_);
    if (status != PrinterStatus::Ok) {
      printerBytes_.clear();
      return status;
    }
  }
  if (printerBytes_.size() <= gatherLimit_) {
    printerStart_ = printerBytes_.size();
    held_.size.store(printerStart_, std::memory_order_release);
    return PrinterStatus::Ok;
  }
  return writeOutHeld(printerBytes_.size());
}

// The ending signals wait meanwhile: the bytes are no longer held once
// they are handed over, so that a signal never prints them twice nor
// loses them.  Whatever the printer refuses is gone with them.
PrinterStatus PrintStatements::writeOutHeld(std::size_t count) {
  std::optional<EndingSignalsDeferred> deferred;
  if (gatherLimit_ > 0) deferred.emplace();
  held_.size.store(0, std::memory_order_relaxed);
  std::size_t taken = 0;
  const PrinterStatus status = printer_.write(printerBytes_.view().substr(0, count), taken);
  printerBytes_.dropFront(count);
  printerStart_ = 0;
  return status;
}

void PrintStatements::handOverHeld() {
  const PrinterStatus status = writeOutHeld(printerStart_);
  if (status != PrinterStatus::Ok) [[unlikely]]
    raisePrinterFault(status);
}

// The row's text after the screen's bytes: what follows their last line
// end, printable characters only.
void PrintStatements::noteScreenRow(std::string_view bytes) {
  const std::size_t end = bytes.find_last_of("\r\n");
  if (end != std::string_view::npos) {
    screenRow_.clear();
    bytes.remove_prefix(end + 1);
  }
  if (printableRun(bytes, bytes.size()) == bytes.size()) [[likely]] {
    screenRow_.append(bytes);
  } else {
    for (char c : bytes) {
      if (static_cast<unsigned char>(c) >= FIRST_PRINTABLE)
        screenRow_.push_back(c);
      else if (c == static_cast<char>(BACKSPACE) && !screenRow_.empty())
        screenRow_.pop_back();
    }
  }
  if (screenRow_.size() > static_cast<std::size_t>(WIDTH))
    screenRow_.erase(0, screenRow_.size() - static_cast<std::size_t>(WIDTH));
}

// Every refused write raises its fault from this one place.
Fault PrintStatements::printerFault(PrinterStatus status) {
  return Fault(faultForPrinterStatus(status), std::source_location::current());
}

void PrintStatements::raisePrinterFault(PrinterStatus status) {
  const Fault fault = printerFault(status);
  raiseFault(fault.code(), fault.where());
}

void PrintStatements::openPrinter() {
  if (printer_.open() != PrinterStatus::Ok) raiseFault(FaultCode::DeviceUnavailable);
  printerOpen_ = true;
  gatherLimit_ = printer_.gatherLimit();
  if (gatherLimit_ > 0) printer_.watchHeld(&held_);
}

// On the printer a line end is the CR with its LF; on the screen it is
// the console's own line end.
void PrintStatements::lineEnd() {
  if (!takesBytes()) return;
  bytes().append(toPrinter_ ? PRINTER_LINE_END : screenLineEnd_);
  column() = 0;
}

// NEXT_ZONE enters the next zone only when all of its columns fit before
// the width; otherwise (from column 56 on) it ends the line.
void PrintStatements::applySeparator(Separator separator) {
  switch (separator) {
    case NO_GAP:
      break;
    case NEXT_ZONE: {
      const int col = column();
      const int blanks = PRINT_ZONE_WIDTH - col % PRINT_ZONE_WIDTH;
      if (blanks + PRINT_ZONE_WIDTH > WIDTH - col) {
        if (col != 0) lineEnd();
      } else {
        writeBlanks(blanks);
      }
      break;
    }
    case LINE_END:
      lineEnd();
      finishStatement();
      break;
  }
}

std::string charText(int code) {
  if (code < 0 || code > 255) raiseFault(FaultCode::IllegalFunctionCall);
  return std::string(1, static_cast<char>(code));
}

}  // namespace grovan
