/*
 * Checks UTF-8, decodes UTF-16 into UTF-8, and counts or cuts text by characters. Both classes
 * carry a character cut at the end of one piece into the next call, so pieces must come in order
 * and the end of the text needs its own question: inCharacter or atCharacterEnd. check feeds take
 * byte by byte; decode pairs bytes into code units for unit, which passes whole code points to
 * appendUtf8.
 */
#include "text/text_encoding.h"

namespace grovan {

namespace {

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

// A lead byte sets how many continuation bytes follow and the range of the
// first of them, which is what rules out overlong forms, surrogates and
// code points above U+10FFFF; later continuation bytes are 0x80 to 0xBF.
bool Utf8Check::take(unsigned char byte) {
  if (needed_ > 0) {
    if (byte < low_ || byte > high_) {
      // needed_ is not cleared, so after this refusal inCharacter() still says true.
      refused_ = lead_;
      return false;
    }
    --needed_;
    low_ = 0x80;
    high_ = 0xBF;
    return true;
  }
  if (byte < 0x80) return true;
  lead_ = byte;
  low_ = 0x80;
  high_ = 0xBF;
  if (byte >= 0xC2 && byte <= 0xDF) {
    needed_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    needed_ = 2;
    // E0 9F BF would be U+07FF, which two bytes already hold; the first three-byte code point is
    // E0 A0 80, U+0800.
    if (byte == 0xE0) low_ = 0xA0;
    if (byte == 0xED) high_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    needed_ = 3;
    if (byte == 0xF0) low_ = 0x90;
    // F4 8F BF BF is U+10FFFF, so a second byte of 0x90 would already be too high.
    if (byte == 0xF4) high_ = 0x8F;
  } else {
    refused_ = byte;
    return false;
  }
  return true;
}

std::size_t Utf8Check::check(std::string_view bytes) {
  std::size_t k = 0;
  while (k < bytes.size()) {
    // ASCII outside a character goes by without a step of the check.
    if (needed_ == 0) {
      while (k < bytes.size() && static_cast<unsigned char>(bytes[k]) < 0x80) ++k;
      // The skip may have used up the piece, and bytes[k] below would then lie past its end.
      if (k == bytes.size()) break;
    }
    if (!take(static_cast<unsigned char>(bytes[k]))) return k;
    ++k;
  }
  return std::string_view::npos;
}

void appendUtf8(char32_t codePoint, std::string& out) {
  const auto c = static_cast<std::uint32_t>(codePoint);
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

bool Utf16Decoder::unit(std::uint16_t value, std::string& out) {
  // With a high surrogate waiting, even ASCII must go on to the refusal below.
  if (value < 0x80 && highSurrogate_ == 0) {
    out += static_cast<char>(value);
    return true;
  }
  const bool high = value >= 0xD800 && value <= 0xDBFF;
  const bool low = value >= 0xDC00 && value <= 0xDFFF;
  if (highSurrogate_ != 0) {
    if (!low) return false;
    // Each half gives ten bits: D83D DE00 is 0x10000 + 0xF400 + 0x200 = U+1F600.
    const char32_t codePoint = 0x10000 + ((highSurrogate_ - 0xD800u) << 10) + (value - 0xDC00u);
    highSurrogate_ = 0;
    appendUtf8(codePoint, out);
    return true;
  }
  if (low) return false;
  if (high) {
    highSurrogate_ = value;
    return true;
  }
  appendUtf8(value, out);
  return true;
}

bool Utf16Decoder::decode(std::string_view bytes, std::string& out) {
  // A starting size, not a bound: a two-byte unit can become three bytes of UTF-8.
  out.reserve(out.size() + bytes.size());
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (!haveByte_) {
      firstByte_ = byte;
      haveByte_ = true;
      continue;
    }
    haveByte_ = false;
    const auto value =
        static_cast<std::uint16_t>(bigEndian_ ? firstByte_ << 8 | byte : byte << 8 | firstByte_);
    if (!unit(value, out)) return false;
  }
  return true;
}

std::size_t utf8Length(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += !isContinuation(static_cast<unsigned char>(c));
  return count;
}

std::string_view utf8Prefix(std::string_view text, std::size_t characters) {
  std::size_t k = 0;
  for (std::size_t seen = 0; k < text.size(); ++k) {
    // seen counts lead bytes only, and the loop stops at the one after the last wanted character,
    // which keeps that character's continuation bytes. Two characters of 61 C3 A9 62 end at k = 3.
    if (!isContinuation(static_cast<unsigned char>(text[k])) && seen++ == characters) break;
  }
  return text.substr(0, k);
}

}  // namespace grovan
