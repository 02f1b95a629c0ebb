// The data text reader, in three layers: the State takes the bytes (the
// byte-order mark, CR LF, NUL, skipped lines, the choice of the
// separator); a LineSplitter cuts one line into fields for one separator;
// a TableBuilder makes the header and the cases of the fields.
//
// Until the first line that is not skipped shows its separator, it goes to
// three splitters at once, one per separator, each with a builder of its
// own; the first comma outside quotes settles it on commas, the first tab
// outside quotes rules out blanks, and the end of the line settles what is
// left.  A splitter or builder that meets a broken rule keeps the first
// error and takes nothing more, so the ones that lose cost nothing; the
// winner's error, if it has one, is the text's.
//
// Once the separator is known, the bytes of a line up to its end (or a CR
// or a NUL) go to the splitter together, and the bytes of an unquoted
// field up to a separator or a quote to the field together: the same
// steps as byte by byte, without a call per byte.  A field that is a plain
// decimal is converted directly (readFieldNumber).
#include "text/data_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <optional>

#include "text/item_input.h"

namespace grovan {

namespace {

enum class Separator { Comma, Tab, Blanks };

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Names and header names are shown in messages when printable, cut here.
constexpr std::size_t SHOWN_WIDTH = 24;
// Header names are kept for the messages of this many variables.
constexpr long NAMED_VARIABLES = 4096;
// A case line may hold at most this many fields (the workspace counts in int).
constexpr long FIELD_LIMIT = 1L << 30;

// One field's content, quotes taken off, as the splitter hands it over:
// its first FIELD_KEEP bytes after the leading blanks, how long it is up to
// its last non-blank, and the first byte in that stretch outside ' '..'~'.
class FieldText {
 public:
  void clear() {
    length_ = 0;
    trimmed_ = 0;
    badByte_ = -1;
    pendingTab_ = false;
  }

  void add(char c) {
    if (length_ == 0 && isBlank(c)) return;
    if (length_ < FIELD_KEEP) kept_[length_] = c;
    ++length_;
    if (isBlank(c)) {
      pendingTab_ = pendingTab_ || c == '\t';
      return;
    }
    nonBlank(c);
    trimmed_ = length_;
  }

  // The same as add() of every byte of `run` in turn.
  void add(std::string_view run) {
    std::size_t k = 0;
    if (length_ == 0) {
      while (k < run.size() && isBlank(run[k])) ++k;
      if (k == run.size()) return;
    }
    run.remove_prefix(k);
    if (length_ < FIELD_KEEP) {
      const std::size_t kept = std::min(run.size(), FIELD_KEEP - length_);
      std::copy_n(run.data(), kept, kept_.data() + length_);
    }
    std::size_t lastNonBlank = 0;  // the offset after it, 0 for none
    for (std::size_t j = 0; j < run.size(); ++j) {
      const char c = run[j];
      if (isBlank(c)) {
        pendingTab_ = pendingTab_ || c == '\t';
        continue;
      }
      nonBlank(c);
      lastNonBlank = j + 1;
    }
    if (lastNonBlank > 0) trimmed_ = length_ + lastNonBlank;
    length_ += run.size();
  }

  bool empty() const { return trimmed_ == 0; }
  // Longer than what is kept.
  bool cut() const { return trimmed_ > FIELD_KEEP; }
  std::string_view text() const {
    return std::string_view(kept_.data(), std::min(trimmed_, FIELD_KEEP));
  }
  int badByte() const { return badByte_; }

  // The text for a message: in quotes, shortened; nothing when it holds a
  // byte that is not printable.
  std::string shown() const {
    if (badByte_ >= 0) return "";
    const std::string_view t = text();
    std::string result = "\"" + std::string(t.substr(0, SHOWN_WIDTH));
    if (t.size() > SHOWN_WIDTH || cut()) result += "...";
    return result + "\"";
  }

 private:
  // A byte that is not a blank: a tab before it is inside the field, not
  // at its end.
  void nonBlank(char c) {
    if (pendingTab_ && badByte_ < 0) badByte_ = '\t';
    pendingTab_ = false;
    const auto u = static_cast<unsigned char>(c);
    if ((u < 32 || u > 126) && badByte_ < 0) badByte_ = u;
  }

  std::array<char, FIELD_KEEP> kept_{};
  std::size_t length_ = 0;
  std::size_t trimmed_ = 0;
  int badByte_ = -1;
  bool pendingTab_ = false;
};

// Whether a field reads as one number: the whole of it, with a digit.  A
// number beyond the range of a stored value still reads as one (it is then
// refused as a value, not taken for a header).
bool readsAsNumber(const FieldText& field, NumberItem& item) {
  if (field.empty() || field.cut() || field.badByte() >= 0) return false;
  const std::string_view text = field.text();
  item = readFieldNumber(text);
  return item.end == text.size() && item.hasDigit;
}

std::string byteText(int byte) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  return std::string("byte 0x") + HEX[byte >> 4] + HEX[byte & 15];
}

std::string fieldPrefix(long number) { return "field " + std::to_string(number) + " "; }

// Makes the header and the cases of one line's fields after another.
class TableBuilder {
 public:
  bool failed() const { return error_.has_value(); }
  const DataTextError& error() const { return *error_; }
  // The splitter's errors come here too: the builder keeps the first one.
  void failField(long number, const std::string& message) {
    fail(line_, fieldPrefix(number) + message);
  }

  void beginLine(long line) {
    line_ = line;
    role_ = seenLine_ ? Role::Case : Role::Unknown;  // the first line may be a header
    seenLine_ = true;
  }

  void field(long number, const FieldText& field) {
    if (failed()) return;
    if (role_ == Role::Unknown) {
      if (number == 1) {
        held_ = field;
        return;
      }
      NumberItem item;
      role_ = readsAsNumber(field, item) ? Role::Case : Role::Header;
      take(1, held_);
      if (failed()) return;
    }
    take(number, field);
  }

  void endLine(long fields) {
    if (failed()) return;
    if (role_ == Role::Unknown) {  // a first line of one field: no second field is a number
      role_ = Role::Header;
      take(1, held_);
      if (failed()) return;
    }
    if (role_ == Role::Header) {
      headerFields_ = fields;
      headerLine_ = line_;
      return;
    }
    if (fields == 1) return fail(line_, "a name but no values");
    if (caseFields_ == 0) return setShape(fields);
    if (fields != caseFields_) {
      fail(line_, std::to_string(fields) + " fields, but the first case (line " +
                      std::to_string(firstCaseLine_) + ") has " + std::to_string(caseFields_));
    }
  }

  DataTable finish() {
    if (!failed()) {
      if (table_.caseCount == 0)
        fail(0, headerLine_ != 0 ? "a header but no cases" : "no cases");
      else if (table_.caseCount == 1)
        fail(0, "only one case; at least 2 are needed");
    }
    if (failed()) throw *error_;
    return std::move(table_);
  }

 private:
  enum class Role { Unknown, Header, Case };

  void fail(long line, std::string message) {
    if (!failed()) error_.emplace(line, std::move(message));
  }

  void take(long number, const FieldText& field) {
    if (role_ == Role::Header)
      headerField(number, field);
    else if (number == 1)
      nameField(field);
    else
      valueField(number, field);
  }

  void headerField(long number, const FieldText& field) {
    if (number > 1 && field.empty()) return failField(number, "is empty");
    if (number > NAMED_VARIABLES + 1) return;
    std::string name;
    if (field.badByte() < 0) name = std::string(field.text().substr(0, SHOWN_WIDTH));
    headerNames_.push_back(std::move(name));
  }

  void nameField(const FieldText& field) {
    if (table_.caseCount == DATA_CASE_LIMIT)
      return fail(line_, "more than " + std::to_string(DATA_CASE_LIMIT) + " cases");
    if (field.empty()) return failField(1, "(the name) is empty");
    if (field.badByte() >= 0)
      return failField(1, "(the name) holds " + byteText(field.badByte()) +
                              ": a name holds only characters from space to ~");
    std::string_view name = field.text().substr(0, NAME_WIDTH);
    while (name.back() == ' ') name.remove_suffix(1);
    table_.names.emplace_back(name);
    ++table_.caseCount;
    if (table_.caseCount == 1) firstCaseLine_ = line_;
  }

  void valueField(long number, const FieldText& field) {
    if (caseFields_ != 0 && number > caseFields_) {
      return fail(line_, "more than " + std::to_string(caseFields_) +
                             " fields, but the first case (line " + std::to_string(firstCaseLine_) +
                             ") has " + std::to_string(caseFields_));
    }
    if (number > FIELD_LIMIT)
      return fail(line_, "more than " + std::to_string(FIELD_LIMIT) + " fields");
    if (field.empty()) return failField(number, "is empty");
    NumberItem item;
    if (!readsAsNumber(field, item)) {
      if (field.text() == "NA") return failField(number, "is NA: there are no missing values");
      return failField(number, "is not a number" + withText(field));
    }
    if (item.refusal == ItemRefusal::Overflow)
      return failField(number, "is beyond the range of a stored value" + withText(field));
    if (item.refusal != ItemRefusal::None)
      return failField(number, "is not a number" + withText(field));
    table_.values.push_back(item.value);
  }

  static std::string withText(const FieldText& field) {
    const std::string shown = field.shown();
    return shown.empty() ? "" : ": " + shown;
  }

  // The first case sets the number of fields of every case; the header has
  // as many, or one fewer (no field above the names).
  void setShape(long fields) {
    caseFields_ = fields;
    table_.variableCount = fields - 1;
    if (headerLine_ != 0 && headerFields_ != fields && headerFields_ != fields - 1) {
      return fail(headerLine_, "the header has " + std::to_string(headerFields_) +
                                   " fields; the cases (from line " + std::to_string(line_) +
                                   ") have " + std::to_string(fields) + ", and a header has " +
                                   "as many or one fewer");
    }
    const long offset = headerFields_ == fields ? 1 : 0;  // the field above the names
    const long named = std::min<long>(table_.variableCount, NAMED_VARIABLES);
    table_.variableNames.assign(static_cast<std::size_t>(named), std::string());
    for (long j = 1; j <= named && headerLine_ != 0; ++j) {
      const auto k = static_cast<std::size_t>(j - 1 + offset);
      if (k < headerNames_.size())
        table_.variableNames[static_cast<std::size_t>(j - 1)] = headerNames_[k];
    }
    headerNames_.clear();
    headerNames_.shrink_to_fit();
  }

  std::optional<DataTextError> error_;
  DataTable table_;
  long line_ = 0;
  bool seenLine_ = false;
  Role role_ = Role::Unknown;
  FieldText held_;  // the first line's first field, until its role is known
  long headerLine_ = 0;
  long headerFields_ = 0;
  std::vector<std::string> headerNames_;
  long caseFields_ = 0;  // fields of every case line, once the first case has ended
  long firstCaseLine_ = 0;
};

// Cuts the lines into fields for one separator and hands them to a builder.
class LineSplitter {
 public:
  LineSplitter(Separator separator, TableBuilder& builder)
      : separator_(separator), builder_(builder) {}

  void beginLine(long line) {
    builder_.beginLine(line);
    state_ = State::FieldStart;
    number_ = separator_ == Separator::Blanks ? 0 : 1;
    field_.clear();
  }

  void byte(char c) {
    if (builder_.failed()) return;
    switch (state_) {
      case State::FieldStart:
        if (separates(c)) {
          if (separator_ != Separator::Blanks) endField();
        } else if (isBlank(c)) {
          // a leading blank
        } else {
          if (separator_ == Separator::Blanks) ++number_;
          if (c == '"') {
            state_ = State::Quoted;
          } else {
            field_.add(c);
            state_ = State::Unquoted;
          }
        }
        break;
      case State::Unquoted:
        if (separates(c))
          endField();
        else if (c == '"')
          fail("holds a quote but does not begin with one");
        else
          field_.add(c);
        break;
      case State::Quoted:
        if (c == '"')
          state_ = State::QuoteSeen;
        else
          field_.add(c);
        break;
      case State::QuoteSeen:
        if (c == '"') {
          field_.add('"');
          state_ = State::Quoted;
          break;
        }
        state_ = State::AfterQuote;
        [[fallthrough]];
      case State::AfterQuote:
        if (separates(c))
          endField();
        else if (!isBlank(c))
          fail("has text after its closing quote");
        break;
    }
  }

  // The same as byte() of every byte of `run` in turn, the bytes of an
  // unquoted field taken a stretch at a time.
  void bytes(std::string_view run) {
    std::size_t k = 0;
    while (k < run.size() && !builder_.failed()) {
      if (state_ == State::Unquoted) {
        std::size_t end = k;
        while (end < run.size() && !separates(run[end]) && run[end] != '"') ++end;
        field_.add(run.substr(k, end - k));
        k = end;
        if (k == run.size()) break;
      }
      byte(run[k++]);
    }
  }

  void endLine() {
    if (builder_.failed()) return;
    switch (state_) {
      case State::FieldStart:
        if (separator_ == Separator::Blanks) break;
        [[fallthrough]];
      case State::Unquoted:
      case State::QuoteSeen:
      case State::AfterQuote:
        endField();
        if (separator_ != Separator::Blanks) --number_;  // no field follows the last
        break;
      case State::Quoted:
        return fail("opens a quote that its line does not close");
    }
    builder_.endLine(number_);
  }

 private:
  enum class State { FieldStart, Unquoted, Quoted, QuoteSeen, AfterQuote };

  bool separates(char c) const {
    switch (separator_) {
      case Separator::Comma:
        return c == ',';
      case Separator::Tab:
        return c == '\t';
      case Separator::Blanks:
        return isBlank(c);
    }
    return false;
  }

  void endField() {
    builder_.field(number_, field_);
    field_.clear();
    state_ = State::FieldStart;
    if (separator_ != Separator::Blanks) ++number_;
  }

  void fail(const char* message) { builder_.failField(number_, message); }

  Separator separator_;
  TableBuilder& builder_;
  State state_ = State::FieldStart;
  long number_ = 0;  // the number of the field in progress
  FieldText field_;
};

}  // namespace

// ---------------------------------------------------------------- numbers

namespace {

// 10^0 .. 10^22, every one a double exactly.
constexpr double EXACT_POWERS_OF_TEN[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// Every whole number of this many digits is a double exactly.
constexpr int EXACT_DIGITS = 15;

}  // namespace

// A plain decimal of at most EXACT_DIGITS significant digits and at most 22
// after the point is a whole number and a power of ten, both exact
// doubles, and their quotient is the nearest double, as readNumberItem
// finds it too; the rest goes to readNumberItem.
NumberItem readFieldNumber(std::string_view text) {
  std::size_t k = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) k = 1;
  std::int64_t whole = 0;
  int digits = 0;  // from the first that is not 0
  int afterPoint = 0;
  bool point = false;
  bool anyDigit = false;
  for (; k < text.size(); ++k) {
    const char c = text[k];
    if (c >= '0' && c <= '9') {
      anyDigit = true;
      afterPoint += point;
      if (c == '0' && digits == 0) continue;
      if (++digits > EXACT_DIGITS) return readNumberItem(text, 0);
      whole = whole * 10 + (c - '0');
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return readNumberItem(text, 0);
    }
  }
  if (!anyDigit || afterPoint >= static_cast<int>(std::size(EXACT_POWERS_OF_TEN)))
    return readNumberItem(text, 0);
  const auto value =
      static_cast<Real32>(static_cast<double>(whole) / EXACT_POWERS_OF_TEN[afterPoint]);
  NumberItem item;
  item.value = negative && value != 0 ? -value : value;
  item.end = text.size();
  item.hasDigit = true;
  return item;
}

// ---------------------------------------------------------------- bytes

class DataTextReader::State {
 public:
  explicit State(bool byteAtATime) : byteAtATime_(byteAtATime) {}

  void feed(std::string_view bytes) {
    while (!bytes.empty()) {
      // Inside a line whose separator is known, or a comment, the bytes up
      // to the next LF, CR or NUL go on together.
      const bool inStretch = mode_ == Mode::Comment || (mode_ == Mode::InLine && decided_);
      if (inStretch && !pendingCr_ && !atStart_ && !byteAtATime_) {
        std::size_t end = 0;
        while (end < bytes.size() && !endsStretch(bytes[end])) ++end;
        if (mode_ == Mode::InLine) {
          splitters_[0]->bytes(bytes.substr(0, end));
          check();
        }
        bytes.remove_prefix(end);
        if (bytes.empty()) break;
      }
      byte(bytes.front());
      bytes.remove_prefix(1);
    }
  }

  DataTable finish() {
    pendingCr_ = false;  // a CR that ends the text ends its last line
    if (bomMatched_ > 0 && bomMatched_ < BOM.size()) replayBom();
    endLine();
    if (!splitters_[0]) return TableBuilder().finish();  // no line that is not skipped
    return builders_[0]->finish();
  }

 private:
  static constexpr std::array<char, 3> BOM = {'\xEF', '\xBB', '\xBF'};

  static bool endsStretch(char c) { return c == '\n' || c == '\r' || c == '\0'; }

  void byte(char c) {
    if (atStart_) {
      if (c == BOM[bomMatched_]) {
        if (++bomMatched_ == BOM.size()) atStart_ = false;
        return;
      }
      replayBom();
    }
    if (pendingCr_) {
      pendingCr_ = false;
      if (c != '\n') take('\r');
    }
    if (c == '\r') {
      pendingCr_ = true;
      return;
    }
    take(c);
  }

  // The bytes that began like a byte-order mark but are none.
  void replayBom() {
    atStart_ = false;
    const std::size_t held = bomMatched_;
    bomMatched_ = 0;
    for (std::size_t k = 0; k < held; ++k) take(BOM[k]);
  }

  void take(char c) {
    if (c == '\0') throw DataTextError(line_, "a NUL byte: this is not a text file");
    if (c == '\n') {
      endLine();
      ++line_;
      return;
    }
    switch (mode_) {
      case Mode::LineStart:
        if (isBlank(c)) {
          if (c == '\t') ++leadingTabs_;
        } else if (c == '#') {
          mode_ = Mode::Comment;
        } else {
          beginLine();
          for (; leadingTabs_ > 0; --leadingTabs_) lineByte('\t');
          lineByte(c);
        }
        break;
      case Mode::Comment:
        break;
      case Mode::InLine:
        lineByte(c);
        break;
    }
  }

  void beginLine() {
    mode_ = Mode::InLine;
    if (!splitters_[0]) startHypotheses();
    for (auto& splitter : splitters_) {
      if (splitter) splitter->beginLine(line_);
    }
  }

  void endLine() {
    leadingTabs_ = 0;
    if (mode_ != Mode::InLine) {
      mode_ = Mode::LineStart;
      return;
    }
    mode_ = Mode::LineStart;
    if (!decided_) settle(sawTab_ ? 1 : 2);
    splitters_[0]->endLine();
    check();
  }

  // The first line goes to one splitter per separator: 0 commas, 1 tabs,
  // 2 blanks.
  void startHypotheses() {
    const Separator separators[] = {Separator::Comma, Separator::Tab, Separator::Blanks};
    for (std::size_t k = 0; k < 3; ++k) {
      builders_[k] = std::make_unique<TableBuilder>();
      splitters_[k] = std::make_unique<LineSplitter>(separators[k], *builders_[k]);
    }
  }

  void lineByte(char c) {
    if (decided_) {
      splitters_[0]->byte(c);
      check();
      return;
    }
    for (auto& splitter : splitters_) {
      if (splitter) splitter->byte(c);
    }
    if (c == '"') {
      inQuotes_ = !inQuotes_;
    } else if (!inQuotes_ && c == ',') {
      settle(0);
      check();
    } else if (!inQuotes_ && c == '\t' && !sawTab_) {
      sawTab_ = true;
      splitters_[2].reset();
      builders_[2].reset();
    }
  }

  // Keeps the splitter of separator k as the only one, in place 0.
  void settle(std::size_t k) {
    decided_ = true;
    if (k != 0) {
      splitters_[0] = std::move(splitters_[k]);
      builders_[0] = std::move(builders_[k]);
    }
    for (std::size_t j = 1; j < 3; ++j) {
      splitters_[j].reset();
      builders_[j].reset();
    }
  }

  void check() const {
    if (builders_[0]->failed()) throw builders_[0]->error();
  }

  enum class Mode { LineStart, Comment, InLine };

  const bool byteAtATime_;
  bool atStart_ = true;
  std::size_t bomMatched_ = 0;
  bool pendingCr_ = false;
  long line_ = 1;
  Mode mode_ = Mode::LineStart;
  long leadingTabs_ = 0;
  // The separator: until decided_, the first line's three hypotheses.
  bool decided_ = false;
  bool inQuotes_ = false;
  bool sawTab_ = false;
  std::array<std::unique_ptr<TableBuilder>, 3> builders_;
  std::array<std::unique_ptr<LineSplitter>, 3> splitters_;
};

DataTextReader::DataTextReader(bool byteAtATime) : state_(std::make_unique<State>(byteAtATime)) {}
DataTextReader::~DataTextReader() = default;
void DataTextReader::feed(std::string_view bytes) { state_->feed(bytes); }
DataTable DataTextReader::finish() { return state_->finish(); }

DataTable readDataText(std::string_view text) {
  DataTextReader reader;
  reader.feed(text);
  return reader.finish();
}

}  // namespace grovan
