#include "text/field_number.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace grovan {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isMark(char c) { return c == '!' || c == '#' || c == '%' || c == '&'; }
bool isDecimalDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) {
  return isDecimalDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

void FieldNumber::clear() {
  text_.clear();
  form_ = Form::Unknown;
  impossible_ = false;
  blankPending_ = false;
  inRun_ = false;
  runZeros_ = 0;
  runRest_ = 0;
}

bool FieldNumber::isDigit(char c) const {
  switch (form_) {
    case Form::Decimal:
      return isDecimalDigit(c);
    case Form::Prefixed:
      return c >= '0' && c <= '7';
    case Form::Hexadecimal:
      return isHexDigit(c);
    case Form::Unknown:
    case Form::PrefixStart:
      break;
  }
  return false;
}

void FieldNumber::append(std::string_view bytes) {
  if (text_.size() + bytes.size() > TEXT_LIMIT) {
    impossible_ = true;
    text_ = std::string();
    return;
  }
  text_.append(bytes);
}

// Digits of the form, one run or a part of one: its leading zeros and the
// digits after them, each up to RUN_KEEP.
void FieldNumber::digits(std::string_view run) {
  if (!inRun_) {
    inRun_ = true;
    runZeros_ = 0;
    runRest_ = 0;
  }
  std::size_t k = 0;
  if (runRest_ == 0) {
    while (k < run.size() && run[k] == '0') ++k;
    if (runZeros_ < RUN_KEEP) append(run.substr(0, std::min(k, RUN_KEEP - runZeros_)));
    runZeros_ += k;
  }
  const std::size_t rest = run.size() - k;
  if (runRest_ < RUN_KEEP) append(run.substr(k, std::min(rest, RUN_KEEP - runRest_)));
  runRest_ += rest;
}

void FieldNumber::other(char c) {
  inRun_ = false;
  append(std::string_view(&c, 1));
}

void FieldNumber::add(char c) {
  if (impossible_) return;
  if (decimalComma_ && c == ',') c = '.';
  if (isBlank(c)) {
    blankPending_ = true;
    return;
  }
  if (blankPending_) {
    blankPending_ = false;
    // A prefixed number ends at a blank, and the field goes on after it.
    if (form_ != Form::Decimal) {
      impossible_ = true;
      text_ = std::string();
      return;
    }
    // The decimal form passes blanks over, but a mark must follow the
    // number directly.
    if (isMark(c)) other(' ');
  }
  switch (form_) {
    case Form::Unknown:
      form_ = c == '&' ? Form::PrefixStart : Form::Decimal;
      break;
    case Form::PrefixStart:
      if (c == 'H' || c == 'h') {
        form_ = Form::Hexadecimal;
        return other(c);
      }
      form_ = Form::Prefixed;
      if (c == 'O' || c == 'o') return other(c);
      break;
    default:
      break;
  }
  if (isDigit(c))
    digits(std::string_view(&c, 1));
  else
    other(c);
}

// The same as add() of every byte in turn, a stretch of digits at once.
void FieldNumber::add(std::string_view run) {
  std::size_t k = 0;
  while (k < run.size() && !impossible_) {
    if (form_ == Form::Unknown || form_ == Form::PrefixStart || blankPending_ || !isDigit(run[k])) {
      add(run[k++]);
      continue;
    }
    std::size_t end = k + 1;
    while (end < run.size() && isDigit(run[end])) ++end;
    digits(run.substr(k, end - k));
    k = end;
  }
}

// ---------------------------------------------------------------- plain decimals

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
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p != end && *p == '-';
  if (p != end && (*p == '-' || *p == '+')) ++p;
  // The digits go into `whole` as they come, in unsigned arithmetic: a
  // text of more than EXACT_DIGITS of them goes to readNumberItem, so
  // what wrapped around is never used, and what is used is below 10^15.
  std::uint64_t whole = 0;
  const char* const first = p;
  while (p != end && *p == '0') ++p;
  const char* significant = p;
  while (p != end && isDecimalDigit(*p)) whole = whole * 10 + static_cast<unsigned>(*p++ - '0');
  bool anyDigit = p != first;
  std::ptrdiff_t digits = p - significant;  // from the first that is not 0
  std::ptrdiff_t afterPoint = 0;
  if (p != end && *p == '.') {
    const char* const fraction = ++p;
    if (digits == 0) {
      while (p != end && *p == '0') ++p;
    }
    significant = p;
    while (p != end && isDecimalDigit(*p)) whole = whole * 10 + static_cast<unsigned>(*p++ - '0');
    digits += p - significant;
    afterPoint = p - fraction;
    anyDigit = anyDigit || afterPoint > 0;
  }
  if (p != end || !anyDigit || digits > EXACT_DIGITS ||
      afterPoint >= static_cast<std::ptrdiff_t>(std::size(EXACT_POWERS_OF_TEN)))
    return readNumberItem(text, 0);
  const auto value = static_cast<Real32>(static_cast<double>(static_cast<std::int64_t>(whole)) /
                                         EXACT_POWERS_OF_TEN[afterPoint]);
  NumberItem item;
  item.value = negative && value != 0 ? -value : value;
  item.end = text.size();
  item.hasDigit = true;
  return item;
}

}  // namespace grovan
