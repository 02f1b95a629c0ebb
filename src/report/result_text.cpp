/*
 * Decodes UTF-8 one character at a time and measures text in columns. A malformed sequence costs
 * only its first byte, so a caller that advances by the returned length keeps moving and tries
 * again at the very next byte.
 */
#include "report/result_text.h"

namespace grovan {

namespace {

constexpr bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The blocks of wide characters: Hangul Jamo, the CJK blocks and their
// punctuation, Hangul syllables, the compatibility forms, the full-width
// forms, the pictographs and the supplementary ideographs.
constexpr bool isWide(std::uint32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x1F900 && c <= 0x1F9FF) || (c >= 0x20000 && c <= 0x3FFFD);
}

}  // namespace

// `at` must be less than text.size(): the lead byte is read unchecked, and the subtraction below
// relies on it.
Utf8Character utf8CharacterAt(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length;
  std::uint32_t codePoint, lowest;
  if ((lead & 0xE0) == 0xC0) {
    // `lowest` is the smallest code point that needs this length; C0 80 decodes to 0, below 0x80,
    // and is refused as overlong.
    length = 2, codePoint = lead & 0x1Fu, lowest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0Fu, lowest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07u, lowest = 0x10000;
  } else {
    return {lead, 1, false};
  }
  if (text.size() - at < length) return {lead, 1, false};
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(text[at + k]);
    if (!isContinuation(byte)) return {lead, 1, false};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    codePoint = (codePoint << 6) | (byte & 0x3Fu);
  }
  if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
    return {lead, 1, false};
  return {codePoint, length, true};
}

std::size_t displayColumns(std::string_view text) {
  std::size_t columns = 0;
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character c = utf8CharacterAt(text, at);
    // An invalid byte takes one column, like the single replacement character drawn for it.
    columns += c.valid && isWide(c.codePoint) ? 2 : 1;
    at += c.length;
  }
  return columns;
}

}  // namespace grovan
