// Names as the result files write them: UTF-8 characters read one at a
// time, whatever bytes a name holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace grovan {

// The character that stands for a byte that begins no UTF-8 character.
inline constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// The UTF-8 character that starts at byte `at` of `text`: its code point
// and its length in bytes.  A byte that starts no well-formed character
// (a stray continuation byte, a cut sequence, an overlong form, a
// surrogate, a code point above U+10FFFF) is a character of its own, of
// one byte, with `valid` false.
struct Utf8Character {
  std::uint32_t codePoint;
  std::size_t length;
  bool valid;
};
Utf8Character utf8CharacterAt(std::string_view text, std::size_t at);

// The columns a monospaced font gives `text`: 2 for a wide East Asian
// character, 1 for any other.
std::size_t displayColumns(std::string_view text);

}  // namespace grovan
