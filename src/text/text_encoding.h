// UTF-8 and UTF-16 as text files hold them: a check that bytes are UTF-8,
// read piece by piece; the decoding of UTF-16 into UTF-8; and the length
// of a text in characters.
//
// UTF-8 here is the strict form: no overlong sequence, no surrogate
// (U+D800 to U+DFFF), nothing above U+10FFFF.  A character is a lead byte
// with its continuation bytes; the pieces a text comes in may cut one
// anywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace grovan {

// Checks bytes as they come.  Invariant: between calls it holds how many
// continuation bytes the character in progress still needs and the range
// the next one must lie in.
class Utf8Check {
 public:
  // The offset in `bytes` of the first byte that breaks UTF-8 (a byte that
  // cannot begin a character, or one that does not continue the character
  // in progress), or npos when all of them are UTF-8 so far.
  std::size_t check(std::string_view bytes);
  // A character has begun and not ended: the text must not end here.
  bool inCharacter() const { return needed_ > 0; }
  // After a refusal: the byte that began the character it broke off, or
  // the byte refused where none was in progress.
  unsigned char refusedByte() const { return refused_; }
  // Inside a character: the byte that began it.
  unsigned char leadByte() const { return lead_; }

 private:
  bool take(unsigned char byte);

  int needed_ = 0;
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
  unsigned char lead_ = 0;
  unsigned char refused_ = 0;
};

// Decodes UTF-16 of one byte order into UTF-8 as the bytes come.
// Invariant: between calls it holds at most one byte of a code unit and
// one high surrogate waiting for its low one.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(bool bigEndian) : bigEndian_(bigEndian) {}

  // Appends the UTF-8 of the characters completed by `bytes` to `out`.
  // Returns false at a surrogate without its partner, having appended
  // what came before it.
  bool decode(std::string_view bytes, std::string& out);
  // Nothing is left half read: no odd byte, no high surrogate alone.
  bool atCharacterEnd() const { return !haveByte_ && highSurrogate_ == 0; }

 private:
  bool unit(std::uint16_t value, std::string& out);

  bool bigEndian_;
  bool haveByte_ = false;
  unsigned char firstByte_ = 0;
  std::uint16_t highSurrogate_ = 0;
};

// Appends the UTF-8 of one code point.
void appendUtf8(char32_t codePoint, std::string& out);

// The number of characters of UTF-8 text (the bytes that are no
// continuation byte).
std::size_t utf8Length(std::string_view text);

// The bytes of the first `characters` characters of UTF-8 text (all of
// it when it has no more).
std::string_view utf8Prefix(std::string_view text, std::size_t characters);

}  // namespace grovan
