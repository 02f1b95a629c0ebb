// The data text reader, in four layers: the State takes the bytes (the
// encoding and its byte-order mark, the UTF-8 check, the line ends, NUL,
// skipped lines, the choice of the separator); a LineSplitter cuts one
// line into fields for one separator; a FieldBytes holds one field as it
// comes; a TableBuilder makes the header and the cases of the fields.
//
// Until the first line that is not skipped shows its separator, it goes to
// four splitters at once, one per separator, each with a builder of its
// own; the first semicolon outside quotes settles it on semicolons, the
// first comma outside quotes rules out tabs and blanks, the first tab
// outside quotes rules out blanks, and the end of the line settles what is
// left.  A splitter or builder that meets a broken rule keeps the first
// error and takes nothing more, so the ones that lose cost nothing; the
// winner's error, if it has one, is the text's.
//
// The bytes of a line up to its end (or a CR or a NUL; before the
// separator is known, up to a byte that may decide it) go to the UTF-8
// check and the splitters together, and the bytes of an unquoted field up
// to a separator or a quote to the field together: the same steps as byte
// by byte, without a call per byte.  A field that
// is a plain decimal is converted directly (readFieldNumber).
//
// Once the first case has set the shape, each line is first offered whole
// to the builder (plainCase): a plain case line (a printable name, short
// unquoted values that read as numbers, the right number of fields, its
// end in the same piece of bytes) is split and taken there in one pass,
// without the splitter, the field's kept bytes or its number's text.
// Anything else leaves the table as it was and the line goes the long way
// from its first byte, which gives the same table or the refusal with its
// line.  A line is offered once, so its bytes are looked at once more at
// most.  The reader that takes every byte on its own never offers one: it
// stays the tests' reference.
#include "text/data_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "text/item_input.h"
#include "text/text_encoding.h"

namespace grovan {

namespace {

enum class FieldSeparator { Semicolon, Comma, Tab, Blanks };

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Names and header names are shown in messages when printable, cut here
// (in characters).
constexpr std::size_t SHOWN_WIDTH = 24;
// Header names are kept for the messages of this many variables.
constexpr long NAMED_VARIABLES = 4096;
// A case line may hold at most this many fields (the workspace counts in int).
constexpr long FIELD_LIMIT = 1L << 30;

std::string hexDigits(unsigned value, int digits) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += HEX[value >> shift & 15];
  return text;
}

// One field's content, quotes taken off, as the splitter hands it over
// (valid UTF-8, the reader has checked it): its first FIELD_KEEP bytes
// after the leading blanks, how long it is up to its last non-blank, the
// first control character in that stretch, and the text its number reads
// as.
class FieldBytes {
 public:
  explicit FieldBytes(bool decimalComma = false) : number_(decimalComma) {}

  void clear() {
    kept_.clear();
    length_ = 0;
    trimmed_ = 0;
    control_ = -1;
    pendingTab_ = false;
    afterC2_ = false;
    number_.clear();
  }

  void add(char c) {
    if (length_ == 0 && isBlank(c)) return;
    if (length_ < FIELD_KEEP) kept_ += c;
    ++length_;
    number_.add(c);
    if (isBlank(c)) {
      pendingTab_ = pendingTab_ || c == '\t';
      afterC2_ = false;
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
    if (length_ < FIELD_KEEP) kept_.append(run.data(), std::min(run.size(), FIELD_KEEP - length_));
    number_.add(run);
    std::size_t lastNonBlank = 0;  // the offset after it, 0 for none
    for (std::size_t j = 0; j < run.size(); ++j) {
      const char c = run[j];
      // A printable ASCII byte after one of its kind changes nothing but
      // where the field ends.
      if (c > ' ' && c < 127 && !pendingTab_ && !afterC2_) {
        lastNonBlank = j + 1;
        continue;
      }
      if (isBlank(c)) {
        pendingTab_ = pendingTab_ || c == '\t';
        afterC2_ = false;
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
    return std::string_view(kept_).substr(0, std::min(trimmed_, FIELD_KEEP));
  }
  // The code point of the first control character, -1 for none.
  long control() const { return control_; }
  const FieldNumber& number() const { return number_; }

  // The text for a message: in quotes, shortened; nothing when it holds a
  // control character.
  std::string shown() const {
    if (control_ >= 0) return "";
    const std::string_view t = text();
    const std::string_view start = utf8Prefix(t, SHOWN_WIDTH);
    // Built from the front: a literal put before a string inserts at its
    // start, where GCC 12 sees an overlap that cannot be (-Wrestrict).
    std::string result = "\"";
    result += start;
    if (start.size() < t.size() || cut()) result += "...";
    result += '"';
    return result;
  }

 private:
  // A byte that is not a blank: a tab before it is inside the field, not
  // at its end.  The C1 controls are U+0080 to U+009F, 0xC2 0x80 to 0xC2
  // 0x9F in UTF-8.
  void nonBlank(char c) {
    if (pendingTab_ && control_ < 0) control_ = '\t';
    pendingTab_ = false;
    const auto u = static_cast<unsigned char>(c);
    if ((u < 32 || u == 127) && control_ < 0) control_ = u;
    if (afterC2_ && u >= 0x80 && u <= 0x9F && control_ < 0) control_ = u;
    afterC2_ = u == 0xC2;
  }

  std::string kept_;
  std::size_t length_ = 0;
  std::size_t trimmed_ = 0;
  long control_ = -1;
  bool pendingTab_ = false;
  bool afterC2_ = false;
  FieldNumber number_;
};

// Whether a field reads as one number: the whole of it, with a digit.  A
// number beyond the range of a stored value still reads as one (it is then
// refused as a value, not taken for a header).
bool readsAsNumber(const FieldBytes& field, NumberItem& item) {
  if (field.empty() || field.control() >= 0 || !field.number().possible()) return false;
  const std::string_view text = field.number().text();
  item = readFieldNumber(text);
  return item.end == text.size() && item.hasDigit;
}

bool readsAsNumber(const FieldBytes& field) {
  NumberItem item;
  return readsAsNumber(field, item);
}

std::string controlText(long codePoint) {
  return "the control character U+" + hexDigits(static_cast<unsigned>(codePoint), 4);
}

std::string fieldPrefix(long number) { return "field " + std::to_string(number) + " "; }

std::string withText(const FieldBytes& field) {
  const std::string shown = field.shown();
  if (shown.empty()) return "";
  std::string text = ": ";
  text += shown;
  return text;
}

const char* separatorName(FieldSeparator separator) {
  switch (separator) {
    case FieldSeparator::Semicolon:
      return "semicolons";
    case FieldSeparator::Comma:
      return "commas";
    case FieldSeparator::Tab:
      return "tabs";
    case FieldSeparator::Blanks:
      return "blanks";
  }
  return "";
}

// What a byte is to a plain case line (TableBuilder::plainCase): printable
// ASCII but the quote, a space, a tab, a byte of a UTF-8 character, a line
// end, or anything else (a quote, a control character), which sends the
// line the long way.
enum class PlainByte : unsigned char { Printable, Space, Tab, Utf8, LineEnd, Other };

constexpr std::array<PlainByte, 256> PLAIN_BYTES = [] {
  std::array<PlainByte, 256> kinds{};
  for (int c = 0; c < 256; ++c) {
    PlainByte kind = PlainByte::Other;
    if (c > ' ' && c < 127 && c != '"') kind = PlainByte::Printable;
    if (c >= 0x80) kind = PlainByte::Utf8;
    if (c == ' ') kind = PlainByte::Space;
    if (c == '\t') kind = PlainByte::Tab;
    if (c == '\n' || c == '\r') kind = PlainByte::LineEnd;
    kinds[static_cast<std::size_t>(c)] = kind;
  }
  return kinds;
}();

PlainByte plainByte(char c) { return PLAIN_BYTES[static_cast<unsigned char>(c)]; }

// A plain field of a plain case line: at most this many bytes of printable
// ASCII, without a blank inside, is read as a number straight from its
// bytes.  Its number's text (FieldNumber) is then the field itself, a
// decimal comma given as '.': no blank is dropped, no run of digits is cut.
constexpr std::size_t PLAIN_NUMBER_LIMIT = 64;

// Whether a plain field reads as one number, as readsAsNumber finds it.
bool plainNumber(std::string_view field, bool decimalComma, NumberItem& item) {
  char text[PLAIN_NUMBER_LIMIT];
  if (decimalComma && field.find(',') != std::string_view::npos) {
    std::copy(field.begin(), field.end(), text);
    std::replace(text, text + field.size(), ',', '.');
    field = std::string_view(text, field.size());
  }
  item = readFieldNumber(field);
  return item.end == field.size() && item.hasDigit;
}

// The bytes of a name hold no C1 control character (U+0080 to U+009F,
// 0xC2 0x80 to 0xC2 0x9F) and are UTF-8.
bool plainUtf8(std::string_view name) {
  for (std::size_t k = 0; k + 1 < name.size(); ++k) {
    const auto next = static_cast<unsigned char>(name[k + 1]);
    if (name[k] == '\xC2' && next >= 0x80 && next <= 0x9F) return false;
  }
  Utf8Check check;
  return check.check(name) == std::string_view::npos && !check.inCharacter();
}

// Makes the header and the cases of one line's fields after another.
class TableBuilder {
 public:
  TableBuilder(const DataTextOptions& options, FieldSeparator separator)
      : options_(options), separator_(separator) {}

  bool failed() const { return error_.has_value(); }
  const DataTextError& error() const { return *error_; }
  // The splitter's errors come here too: the builder keeps the first one.
  void failField(long number, const std::string& message) {
    fail(line_, fieldPrefix(number) + message);
  }

  void beginLine(long line) {
    line_ = line;
    firstLine_ = !seenLine_;
    seenLine_ = true;
    role_ = Role::Case;
    if (firstLine_) role_ = options_.header ? Role::Header : Role::Unknown;
    decidedByField_ = 0;
  }

  // A case line after the first case, taken whole when it is plain: a name
  // of printable text (UTF-8, blanks inside it with separators other than
  // blanks) and values of at most PLAIN_NUMBER_LIMIT bytes of printable
  // ASCII that read as numbers within range, as many fields as the first
  // case, nothing quoted, no tab but a separator, no control character, the
  // line's end in `bytes` (which begin the line after any blanks at its
  // start).  Returns the offset of the line's end (its LF or CR), having
  // taken the case as the splitter would; or npos, having changed nothing,
  // for a line that must go through the splitter: one that is not plain,
  // breaks a rule or is skipped.
  std::size_t plainCase(long line, std::string_view bytes) {
    constexpr std::size_t NOT_TAKEN = std::string_view::npos;
    if (failed() || caseFields_ == 0 || table_.caseCount >= DATA_CASE_LIMIT) return NOT_TAKEN;
    const std::size_t valuesBefore = table_.values.size();
    const std::size_t end = plainFields(bytes);
    if (end == NOT_TAKEN) {
      table_.values.resize(valuesBefore);
      return NOT_TAKEN;
    }
    beginLine(line);
    if (options_.names == NameColumn::None) {
      table_.names.push_back(std::to_string(table_.caseCount + 1));
    } else {
      allNamesAreNumbers_ = allNamesAreNumbers_ && plainNameIsNumber_;
      table_.names.emplace_back(plainName_);
    }
    addCase();
    return end;
  }

  void field(long number, const FieldBytes& field) {
    if (failed()) return;
    if (role_ == Role::Unknown) {
      if (!decide(number, field)) return;
    } else if (decidedByField_ != 0) {
      checkFirstLine(number, field);
      if (failed()) return;
    }
    take(number, field);
  }

  void endLine(long fields) {
    if (failed()) return;
    if (role_ == Role::Unknown) {  // a first line of one field: no other field is a number
      role_ = Role::Header;
      take(1, held_);
      if (failed()) return;
    }
    if (role_ == Role::Header) {
      headerFields_ = fields;
      headerLine_ = line_;
      return;
    }
    if (fields == 1 && options_.names != NameColumn::None) {
      return fail(line_, std::string("one field only, but a case is a name and its values: the ") +
                             "fields here are split by " + separatorName(separator_) +
                             " (the first line decides: a semicolon, else a comma, else a tab, " +
                             "else blanks)");
    }
    if (caseFields_ == 0) return setShape(fields);
    if (fields != caseFields_) {
      fail(line_, std::to_string(fields) + " fields, but the first case (line " +
                      std::to_string(firstCaseLine_) + ") has " + std::to_string(caseFields_));
    }
  }

  DataTable finish() {
    if (!failed()) {
      if (table_.caseCount == 0) {
        fail(0, headerLine_ != 0 ? "a header but no cases" : "no cases");
      } else if (table_.caseCount == 1) {
        fail(0, "only one case; at least 2 are needed");
      } else if (options_.names == NameColumn::Decide && allNamesAreNumbers_ &&
                 !headerShowsNames()) {
        fail(0,
             "every name in field 1 is a number, so the file most likely has no column of "
             "names; give --no-names to read field 1 as a variable, or --names to keep the "
             "numbers as names");
      }
    }
    if (failed()) throw *error_;
    return std::move(table_);
  }

 private:
  enum class Role { Unknown, Header, Case };

  // plainCase's fields: each one taken (values appended to the table,
  // the name held) until the line's end, whose offset is returned; npos
  // at the first thing that is not plain.
  std::size_t plainFields(std::string_view bytes) {
    constexpr std::size_t NOT_TAKEN = std::string_view::npos;
    const bool blanks = separator_ == FieldSeparator::Blanks;
    const char separator = separator_ == FieldSeparator::Semicolon ? ';'
                           : separator_ == FieldSeparator::Comma   ? ','
                                                                   : '\t';
    const std::size_t size = bytes.size();
    std::size_t k = 0;
    long number = 0;
    for (;;) {
      // The blanks before a field; with blanks as the separator, the line
      // may end after them.
      while (k < size && (bytes[k] == ' ' || (blanks && bytes[k] == '\t'))) ++k;
      if (k == size) return NOT_TAKEN;
      if (number == 0 && bytes[k] == '#') return NOT_TAKEN;  // a comment
      if (blanks && plainByte(bytes[k]) == PlainByte::LineEnd) break;
      const std::size_t start = k;
      std::size_t last = k;  // the offset after the field's last non-blank
      bool utf8 = false, blankInside = false;
      if (number == 0 && options_.names != NameColumn::None) {
        bool blankSeen = false;
        for (; k < size; ++k) {
          const char c = bytes[k];
          if (c == separator && !blanks) break;
          const PlainByte kind = plainByte(c);
          if (kind == PlainByte::Printable || kind == PlainByte::Utf8) {
            utf8 = utf8 || kind == PlainByte::Utf8;
            blankInside = blankInside || blankSeen;
            last = k + 1;
          } else if (kind == PlainByte::Space && !blanks) {
            blankSeen = true;
          } else {
            break;
          }
        }
      } else {
        // A value: printable ASCII, then only blanks up to its end (a byte
        // after them that is neither the separator nor the line's end sends
        // the line the long way below).
        while (k < size && bytes[k] != separator && plainByte(bytes[k]) == PlainByte::Printable)
          ++k;
        last = k;
        while (!blanks && k < size && bytes[k] == ' ') ++k;
      }
      if (k == size) return NOT_TAKEN;
      if (!plainField(++number, bytes.substr(start, last - start), utf8, blankInside))
        return NOT_TAKEN;
      const PlainByte kind = plainByte(bytes[k]);
      if (blanks && (kind == PlainByte::Space || kind == PlainByte::Tab)) continue;
      if (!blanks && bytes[k] == separator) {
        ++k;
        continue;
      }
      if (kind != PlainByte::LineEnd) return NOT_TAKEN;
      break;
    }
    return number == caseFields_ ? k : NOT_TAKEN;
  }

  // One field of a plain line: the name is held, a value appended.
  bool plainField(long number, std::string_view field, bool utf8, bool blankInside) {
    if (field.empty() || number > caseFields_) return false;
    const bool decimalComma = separator_ == FieldSeparator::Semicolon;
    const bool plainAscii = !utf8 && !blankInside && field.size() <= PLAIN_NUMBER_LIMIT;
    NumberItem item;
    if (number == 1 && options_.names != NameColumn::None) {
      if (field.size() > NAME_LIMIT || (utf8 && !plainUtf8(field))) return false;
      // Whether the name reads as a number matters only while every name
      // so far did.
      plainNameIsNumber_ = false;
      if (allNamesAreNumbers_) {
        if (!plainAscii) return false;
        plainNameIsNumber_ = plainNumber(field, decimalComma, item);
      }
      plainName_ = field;
      return true;
    }
    if (!plainAscii || !plainNumber(field, decimalComma, item) || item.refusal != ItemRefusal::None)
      return false;
    table_.values.push_back(item.value);
    return true;
  }

  void fail(long line, std::string message) {
    if (!failed()) error_.emplace(line, std::move(message));
  }

  // Whether field `number` is one of those that decide the first line's
  // role: all of them without a column of names, else all but the first.
  bool decides(long number) const { return options_.names == NameColumn::None || number > 1; }

  // The first line's role: a header when its first field is empty, else
  // as the first field that decides reads.  Holds the first field until
  // then; false while the role is still unknown.
  bool decide(long number, const FieldBytes& field) {
    if (number == 1 && field.empty()) {
      role_ = Role::Header;
      return true;
    }
    if (!decides(number)) {
      held_ = field;
      return false;
    }
    role_ = readsAsNumber(field) ? Role::Case : Role::Header;
    decidedByField_ = number;
    if (number == 2) {
      take(1, held_);
      if (failed()) return false;
    }
    return true;
  }

  // The first line's other fields must read as the deciding one did.
  void checkFirstLine(long number, const FieldBytes& field) {
    if (!decides(number) || field.empty()) return;
    const bool isNumber = readsAsNumber(field);
    if (isNumber == (role_ == Role::Case)) return;
    const long numberField = isNumber ? number : decidedByField_;
    const long textField = isNumber ? decidedByField_ : number;
    fail(line_, "neither a header nor a case: field " + std::to_string(numberField) +
                    " is a number and field " + std::to_string(textField) +
                    " is not (--header reads the first line as a header)");
  }

  bool headerShowsNames() const {
    return headerLine_ != 0 && (headerFirstEmpty_ || headerFields_ == caseFields_ - 1);
  }

  void take(long number, const FieldBytes& field) {
    if (role_ == Role::Header)
      headerField(number, field);
    else if (number == 1)
      firstField(field);
    else
      valueField(number, field);
  }

  void headerField(long number, const FieldBytes& field) {
    if (number == 1) headerFirstEmpty_ = field.empty();
    if (number > 1 && field.empty()) return failField(number, "is empty");
    if (number > NAMED_VARIABLES + 1) return;
    std::string name;
    if (field.control() < 0) name = std::string(utf8Prefix(field.text(), SHOWN_WIDTH));
    headerNames_.push_back(std::move(name));
  }

  // A case's first field: its name, or its first value when no column
  // holds names.
  void firstField(const FieldBytes& field) {
    if (table_.caseCount == DATA_CASE_LIMIT)
      return fail(line_, "more than " + std::to_string(DATA_CASE_LIMIT) + " cases");
    if (options_.names == NameColumn::None) {
      table_.names.push_back(std::to_string(table_.caseCount + 1));
      addCase();
      return valueField(1, field);
    }
    if (field.empty()) return failField(1, "(the name) is empty");
    if (field.control() >= 0)
      return failField(1, "(the name) holds " + controlText(field.control()) +
                              "; a name holds no control characters");
    if (field.cut())
      return failField(1, "(the name) is longer than " + std::to_string(NAME_LIMIT) + " bytes");
    allNamesAreNumbers_ = allNamesAreNumbers_ && readsAsNumber(field);
    table_.names.emplace_back(field.text());
    addCase();
  }

  void addCase() {
    ++table_.caseCount;
    if (table_.caseCount == 1) firstCaseLine_ = line_;
  }

  void valueField(long number, const FieldBytes& field) {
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

  // The first case sets the number of fields of every case; the header has
  // as many, or one fewer (no field above the names).
  void setShape(long fields) {
    caseFields_ = fields;
    const long values = options_.names == NameColumn::None ? fields : fields - 1;
    table_.variableCount = values;
    if (headerLine_ != 0 && headerFields_ != fields && headerFields_ != fields - 1) {
      return fail(headerLine_, "the header has " + std::to_string(headerFields_) +
                                   " fields; the cases (from line " + std::to_string(line_) +
                                   ") have " + std::to_string(fields) + ", and a header has " +
                                   "as many or one fewer");
    }
    // The header's field above the names, when it has one.
    const long offset = headerFields_ == fields && values < fields ? 1 : 0;
    const long named = std::min<long>(values, NAMED_VARIABLES);
    table_.variableNames.assign(static_cast<std::size_t>(named), std::string());
    for (long j = 1; j <= named && headerLine_ != 0; ++j) {
      const auto k = static_cast<std::size_t>(j - 1 + offset);
      if (k < headerNames_.size())
        table_.variableNames[static_cast<std::size_t>(j - 1)] = headerNames_[k];
    }
    headerNames_.clear();
    headerNames_.shrink_to_fit();
  }

  const DataTextOptions options_;
  const FieldSeparator separator_;
  std::optional<DataTextError> error_;
  DataTable table_;
  long line_ = 0;
  bool seenLine_ = false;
  bool firstLine_ = false;
  Role role_ = Role::Unknown;
  FieldBytes held_;          // the first line's first field, until its role is known
  long decidedByField_ = 0;  // on the first line: the field that decided its role
  long headerLine_ = 0;
  long headerFields_ = 0;
  bool headerFirstEmpty_ = false;
  std::vector<std::string> headerNames_;
  long caseFields_ = 0;  // fields of every case line, once the first case has ended
  long firstCaseLine_ = 0;
  bool allNamesAreNumbers_ = true;
  // The name of the plain line in progress, and whether it reads as a number.
  std::string_view plainName_;
  bool plainNameIsNumber_ = false;
};

// Cuts the lines into fields for one separator and hands them to a builder.
class LineSplitter {
 public:
  LineSplitter(FieldSeparator separator, TableBuilder& builder)
      : separator_(separator), builder_(builder), field_(separator == FieldSeparator::Semicolon) {}

  void beginLine(long line) {
    builder_.beginLine(line);
    state_ = State::FieldStart;
    number_ = separator_ == FieldSeparator::Blanks ? 0 : 1;
    field_.clear();
  }

  void byte(char c) {
    if (builder_.failed()) return;
    switch (state_) {
      case State::FieldStart:
        if (separates(c)) {
          if (separator_ != FieldSeparator::Blanks) endField();
        } else if (isBlank(c)) {
          // a leading blank
        } else {
          if (separator_ == FieldSeparator::Blanks) ++number_;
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
        if (separator_ == FieldSeparator::Blanks) break;
        [[fallthrough]];
      case State::Unquoted:
      case State::QuoteSeen:
      case State::AfterQuote:
        endField();
        if (separator_ != FieldSeparator::Blanks) --number_;  // no field follows the last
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
      case FieldSeparator::Semicolon:
        return c == ';';
      case FieldSeparator::Comma:
        return c == ',';
      case FieldSeparator::Tab:
        return c == '\t';
      case FieldSeparator::Blanks:
        return isBlank(c);
    }
    return false;
  }

  void endField() {
    builder_.field(number_, field_);
    field_.clear();
    state_ = State::FieldStart;
    if (separator_ != FieldSeparator::Blanks) ++number_;
  }

  void fail(const char* message) { builder_.failField(number_, message); }

  FieldSeparator separator_;
  TableBuilder& builder_;
  State state_ = State::FieldStart;
  long number_ = 0;  // the number of the field in progress
  FieldBytes field_;
};

}  // namespace

// ---------------------------------------------------------------- bytes

class DataTextReader::State {
 public:
  State(const DataTextOptions& options, bool byteAtATime)
      : options_(options), byteAtATime_(byteAtATime) {}

  void feed(std::string_view bytes) {
    while (encoding_ == Encoding::Unknown && !bytes.empty()) {
      start_ += bytes.front();
      bytes.remove_prefix(1);
      chooseEncoding();
    }
    if (encoding_ == Encoding::Unknown) return;
    if (!utf16_) return feedText(bytes);
    decoded_.clear();
    const bool whole = utf16_->decode(bytes, decoded_);
    feedText(decoded_);
    if (!whole) throw DataTextError(line_, "not UTF-16 text: a surrogate without its partner");
  }

  DataTable finish() {
    if (encoding_ == Encoding::Unknown) {  // fewer bytes than a byte-order mark
      encoding_ = Encoding::Utf8;
      const std::string held = std::move(start_);
      feedText(held);
    }
    if (utf16_ && !utf16_->atCharacterEnd())
      throw DataTextError(line_, "not UTF-16 text: it ends inside a character");
    if (utf8_.inCharacter()) refuseUtf8(utf8_.leadByte());
    lfEnds_ = false;
    endLine();
    if (!splitters_[0]) return TableBuilder(options_, FieldSeparator::Blanks).finish();
    return builders_[0]->finish();
  }

 private:
  enum class Encoding { Unknown, Utf8, Utf16 };
  static constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";
  static constexpr std::string_view UTF16_LE_MARK = "\xFF\xFE";
  static constexpr std::string_view UTF16_BE_MARK = "\xFE\xFF";
  static constexpr std::size_t HYPOTHESES = 4;  // one per FieldSeparator, in its order

  // The first bytes: a byte-order mark, or the beginning of UTF-8 text.
  void chooseEncoding() {
    const std::string_view start = start_;
    if (start == UTF8_MARK) {
      encoding_ = Encoding::Utf8;
    } else if (start == UTF16_LE_MARK || start == UTF16_BE_MARK) {
      encoding_ = Encoding::Utf16;
      utf16_ = std::make_unique<Utf16Decoder>(start == UTF16_BE_MARK);
    } else if (!UTF8_MARK.starts_with(start) && !UTF16_LE_MARK.starts_with(start) &&
               !UTF16_BE_MARK.starts_with(start)) {
      encoding_ = Encoding::Utf8;
      const std::string held = std::move(start_);
      start_.clear();
      feedText(held);
      return;
    } else {
      return;
    }
    start_.clear();
  }

  static bool endsStretch(char c) { return c == '\n' || c == '\r' || c == '\0'; }
  // The bytes that the first line's separator is decided by.
  static bool maySeparate(char c) { return c == '"' || c == ';' || c == ',' || c == '\t'; }

  // UTF-8 text.
  void feedText(std::string_view bytes) {
    while (!bytes.empty()) {
      if (mode_ == Mode::LineStart && !plainTried_ && decided_ && leadingTabs_ == 0 &&
          !byteAtATime_) {
        // After a CR, a byte that is no LF only ends what the CR began.
        if (lfEnds_ && bytes.front() != '\n') lfEnds_ = false;
        if (!lfEnds_) {
          if (plainLine(bytes)) continue;
          plainTried_ = true;  // not again before the line ends: each byte is tried once
        }
      }
      // Inside a line or a comment, the bytes up to the next LF, CR or NUL
      // go on together; on the first line, while the separator is not
      // known, only up to the next byte that may decide it.
      const bool inStretch = mode_ == Mode::Comment || mode_ == Mode::InLine;
      if (inStretch && !lfEnds_ && !byteAtATime_) {
        const bool deciding = mode_ == Mode::InLine && !decided_;
        std::size_t end = 0;
        while (end < bytes.size() && !endsStretch(bytes[end]) &&
               !(deciding && maySeparate(bytes[end])))
          ++end;
        const std::size_t refused = utf8_.check(bytes.substr(0, end));
        if (mode_ == Mode::InLine) {
          for (auto& splitter : splitters_) {
            if (splitter) splitter->bytes(bytes.substr(0, std::min(end, refused)));
          }
          if (decided_) check();
        }
        if (refused != std::string_view::npos) refuseUtf8(utf8_.refusedByte());
        bytes.remove_prefix(end);
        if (bytes.empty()) break;
      }
      byte(bytes.front());
      bytes.remove_prefix(1);
    }
  }

  // A plain case line whole in `bytes` goes to the builder at once (the
  // blanks at a line's start that went before it change nothing for any
  // separator), and its end is taken as byte() takes it: an LF, a CR LF, or
  // a CR, whose LF may come with the next bytes.  False when the line is
  // not taken.
  bool plainLine(std::string_view& bytes) {
    const std::size_t end = builders_[0]->plainCase(line_, bytes);
    if (end == std::string_view::npos) return false;
    std::size_t taken = end + 1;
    if (bytes[end] == '\r') {
      if (taken == bytes.size())
        lfEnds_ = true;
      else if (bytes[taken] == '\n')
        ++taken;
    }
    bytes.remove_prefix(taken);
    ++line_;
    return true;
  }

  [[noreturn]] void refuseUtf8(unsigned char byte) const {
    throw DataTextError(line_, "not UTF-8 text (byte 0x" + hexDigits(byte, 2) +
                                   "): save the file as UTF-8, or as UTF-16 with its byte-order "
                                   "mark");
  }

  // A line ends at LF, at CR LF or at a CR alone.
  void byte(char c) {
    if (utf8_.check(std::string_view(&c, 1)) != std::string_view::npos)
      refuseUtf8(utf8_.refusedByte());
    if (lfEnds_) {
      lfEnds_ = false;
      if (c == '\n') return;  // the LF of a CR LF
    }
    if (c == '\r') {
      lfEnds_ = true;
      c = '\n';
    }
    take(c);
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
    plainTried_ = false;
    if (mode_ != Mode::InLine) {
      mode_ = Mode::LineStart;
      return;
    }
    mode_ = Mode::LineStart;
    if (!decided_) settle(sawComma_ ? 1 : sawTab_ ? 2 : 3);
    splitters_[0]->endLine();
    check();
  }

  // The first line goes to one splitter per separator: 0 semicolons,
  // 1 commas, 2 tabs, 3 blanks.
  void startHypotheses() {
    const FieldSeparator separators[HYPOTHESES] = {FieldSeparator::Semicolon, FieldSeparator::Comma,
                                                   FieldSeparator::Tab, FieldSeparator::Blanks};
    for (std::size_t k = 0; k < HYPOTHESES; ++k) {
      builders_[k] = std::make_unique<TableBuilder>(options_, separators[k]);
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
    } else if (inQuotes_) {
      // a separator inside quotes decides nothing
    } else if (c == ';') {
      settle(0);
      check();
    } else if (c == ',' && !sawComma_) {
      sawComma_ = true;
      drop(2);
      drop(3);
    } else if (c == '\t' && !sawTab_) {
      sawTab_ = true;
      drop(3);
    }
  }

  void drop(std::size_t k) {
    splitters_[k].reset();
    builders_[k].reset();
  }

  // Keeps the splitter of separator k as the only one, in place 0.
  void settle(std::size_t k) {
    decided_ = true;
    if (k != 0) {
      splitters_[0] = std::move(splitters_[k]);
      builders_[0] = std::move(builders_[k]);
    }
    for (std::size_t j = 1; j < HYPOTHESES; ++j) drop(j);
  }

  void check() const {
    if (builders_[0]->failed()) throw builders_[0]->error();
  }

  enum class Mode { LineStart, Comment, InLine };

  const DataTextOptions options_;
  const bool byteAtATime_;
  Encoding encoding_ = Encoding::Unknown;
  std::string start_;  // the first bytes, until they show the encoding
  std::unique_ptr<Utf16Decoder> utf16_;
  std::string decoded_;  // a piece of UTF-16 as UTF-8
  Utf8Check utf8_;
  bool lfEnds_ = false;  // a CR has ended the line: an LF right after belongs to it
  long line_ = 1;
  Mode mode_ = Mode::LineStart;
  long leadingTabs_ = 0;
  bool plainTried_ = false;  // the line in progress is not a plain case line
  // The separator: until decided_, the first line's hypotheses.
  bool decided_ = false;
  bool inQuotes_ = false;
  bool sawComma_ = false;
  bool sawTab_ = false;
  std::array<std::unique_ptr<TableBuilder>, HYPOTHESES> builders_;
  std::array<std::unique_ptr<LineSplitter>, HYPOTHESES> splitters_;
};

DataTextReader::DataTextReader(bool byteAtATime) : DataTextReader(DataTextOptions{}, byteAtATime) {}
DataTextReader::DataTextReader(const DataTextOptions& options, bool byteAtATime)
    : state_(std::make_unique<State>(options, byteAtATime)) {}
DataTextReader::~DataTextReader() = default;
void DataTextReader::feed(std::string_view bytes) { state_->feed(bytes); }
DataTable DataTextReader::finish() { return state_->finish(); }

DataTable readDataText(std::string_view text, const DataTextOptions& options) {
  DataTextReader reader(options);
  reader.feed(text);
  return reader.finish();
}

std::string shortName(std::string_view name) {
  std::string_view shown = utf8Prefix(name, NAME_WIDTH);
  while (!shown.empty() && shown.back() == ' ') shown.remove_suffix(1);
  return std::string(shown);
}

}  // namespace grovan
