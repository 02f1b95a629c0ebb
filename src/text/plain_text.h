// What a byte of printed text does to the column, and the scans that find
// the common case fast: a printable ASCII character (32 to 127) moves the
// column by one; a UTF-8 character is one column, counted at its lead byte,
// its continuation bytes (10xxxxxx) moving nothing; a control (below 32)
// moves nothing by itself (CR and backspace are the print statements'
// business).  Every word-at-a-time scan gives what a byte-by-byte one
// gives; the tests hold them to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace grovan {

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

// Whether every character of the text is printable ASCII, one column a
// byte: words of eight (or four) characters, the last one overlapping the
// ones before.
inline bool isPlainText(std::string_view text) {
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

}  // namespace grovan
