// readNumberItem on arbitrary bytes: it never crashes or reads out of the
// line, and what it accepts equals a slow reference conversion.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "support/number_reference.h"
#include "text/item_input.h"

namespace {

using grovan::ItemRefusal;
using grovan::NumberItem;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "number_item_fuzz: %s\n", what);
    std::abort();
  }
}

// Comparing the bytes tells 0 from -0, which == would call equal, so the sign of a zero is checked
// too.
bool sameFloat(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The prefixed form the long way: the digits as bits, strtod of a hex
// float, the 16-bit rule.
void checkPrefixed(std::string_view item, const NumberItem& result) {
  // The caller has seen the & at item[0]. With neither H nor O after it the digits are octal,
  // three bits each, just as after O.
  std::size_t at = 1;
  int bits = 3;
  if (at < item.size() && (item[at] == 'H' || item[at] == 'h')) {
    bits = 4;
    ++at;
  } else if (at < item.size() && (item[at] == 'O' || item[at] == 'o')) {
    ++at;
  }
  std::string binary;
  char mark = '\0';
  for (; at < item.size(); ++at) {
    const char c = item[at];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
    // An 8 in octal (8 >= 1 << 3) or any character given 99 ends the digits and counts as the
    // mark, which must be the item's last character.
    if (digit >= (1 << bits)) {
      mark = c;
      check(at + 1 == item.size(), "prefixed item ends after its mark");
      break;
    }
    for (int b = bits - 1; b >= 0; --b) binary += (digit >> b & 1) ? '1' : '0';
  }
  // Without leading zeros the length of binary is the width of the value. If there is no 1, find
  // returns npos and min turns the erase into a full clear, so zero has width 0.
  binary.erase(0, std::min(binary.find('1'), binary.size()));
  std::string hex = "0x0";
  // Padding on the left makes whole groups of four: 11111 becomes 00011111, which gives 0x01f. The
  // 0 already in hex leaves strtod a digit when binary is empty.
  const std::string padded = std::string((4 - binary.size() % 4) % 4, '0') + binary;
  for (std::size_t i = 0; i < padded.size(); i += 4)
    hex += "0123456789abcdef"[std::stoi(padded.substr(i, 4), nullptr, 2)];
  const double exact = std::strtod((hex + "p0").c_str(), nullptr);
  const bool fits16 = binary.size() <= 16;
  if (mark == '%' && !fits16)
    return check(result.refusal == ItemRefusal::TypeMismatch, "% after a wide value");
  if (mark == '&' && binary.size() > 31)
    return check(result.refusal == ItemRefusal::TypeMismatch, "& beyond 32 bits");
  // The 16 bits are read as signed: &HFFFF is 65535 and becomes -1, while &HFFFF& skips this
  // branch and stays 65535.
  if (fits16 && mark != '&') {
    const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(exact));
    return check(result.refusal == ItemRefusal::None && result.value == value, "16-bit value");
  }
  // This is halfway between the largest float and 2^128, the lowest value that rounds to infinity.
  // An infinite result from strtod lands here too.
  if (exact >= 0x1.ffffffp127)
    return check(result.refusal == ItemRefusal::Overflow, "prefixed overflow");
  check(result.refusal == ItemRefusal::None && sameFloat(result.value, static_cast<float>(exact)),
        "prefixed value");
}

void checkDecimal(std::string_view item, const NumberItem& result) {
  char mark = item.empty() ? '\0' : item.back();
  if (mark == '!' || mark == '#' || mark == '%' || mark == '&') {
    item.remove_suffix(1);
  } else {
    mark = '\0';
  }
  if (result.refusal == ItemRefusal::TypeMismatch) {
    return check(mark == '%' || mark == '&', "type mismatch without a mark");
  }
  // The reference gets the digits without their mark; an empty result from it means the number
  // must have been refused as an overflow.
  const auto expected = grovan::testing::referenceDecimal(item);
  if (!expected) return check(result.refusal == ItemRefusal::Overflow, "overflow missed");
  check(result.refusal == ItemRefusal::None, "refused a good number");
  check(sameFloat(result.value, *expected), "value differs from the reference");
  if (mark == '%') check(result.value >= -32768 && result.value <= 32767, "% range");
  if (mark == '%' || mark == '&') check(result.value == std::trunc(result.value), "whole number");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  // The first byte also stays in the line. A position up to 3 can lie beyond a short line, hence
  // the min below.
  const std::size_t position = size > 0 ? data[0] % 4 : 0;
  const NumberItem result = grovan::readNumberItem(line, position);
  std::size_t start = std::min(position, line.size());
  while (start < line.size() && isBlank(line[start])) ++start;
  check(result.end >= start && result.end <= line.size(), "end outside the line");
  check(std::isfinite(result.value), "a value that is not finite");
  if (result.refusal != ItemRefusal::None) check(result.value == 0, "a refusal with a value");
  const std::string_view item = std::string_view(line).substr(start, result.end - start);
  if (!item.empty() && item[0] == '&') {
    checkPrefixed(item, result);
  } else {
    checkDecimal(item, result);
  }
  return 0;
}
