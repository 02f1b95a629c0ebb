/*
 * Runs tables of byte strings through the UTF-8 check, the UTF-16 decoder and the two functions
 * that count characters. Each UTF-8 case is checked twice, in one call and a byte at a time, and
 * both results must match the same row. UTF-16 input is built from code units by a helper, cut
 * into pieces and decoded into UTF-8. The check and the decoder carry a half-read character from
 * call to call, so every case starts with a new object.
 */
#include "text/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace grovan {
namespace {

// Where the check refuses a text (npos: nowhere), given whole and byte by
// byte, and whether it ends inside a character.
struct Checked {
  std::size_t refusedAt;
  bool inCharacter;
  unsigned refusedByte;
};

Checked checkWhole(std::string_view text) {
  Utf8Check check;
  const std::size_t at = check.check(text);
  // refusedByte() is read only after a refusal; an accepted text gets 0, as in checkByBytes.
  return {at, check.inCharacter(), at == std::string_view::npos ? 0u : check.refusedByte()};
}

Checked checkByBytes(std::string_view text) {
  Utf8Check check;
  for (std::size_t k = 0; k < text.size(); ++k) {
    // One check sees all the pieces, so it has to remember a lead byte between calls. The position
    // reported is k, because a position within a one-byte piece says nothing about the text: in
    // "Gen\xE8ve" the E8 at 3 passes and the v at 4 is refused.
    if (check.check(text.substr(k, 1)) != std::string_view::npos)
      return {k, check.inCharacter(), check.refusedByte()};
  }
  return {std::string_view::npos, check.inCharacter(), 0};
}

TEST(Utf8Check, StrictUtf8) {
  constexpr auto NONE = std::string_view::npos;
  struct Case {
    std::string text;
    std::size_t refusedAt;
    unsigned refusedByte;  // the lead byte of the character broken off
    bool inCharacter;      // at the end, when accepted
  };
  // A broken character is refused at the byte that cannot follow, not at its lead: E0 9F gives
  // position 1 and byte 0xE0. A byte that cannot begin a character is refused where it stands and
  // is its own refusedByte.
  const Case cases[] = {
      {"plain ASCII, tabs\t and ~", NONE, 0, false},
      {"Z\xC3\xBCrich Gen\xC3\xA8ve \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80", NONE, 0, false},
      {"\xEF\xBB\xBF", NONE, 0, false},      // U+FEFF
      {"\xF4\x8F\xBF\xBF", NONE, 0, false},  // U+10FFFF
      {"\xC2\x80", NONE, 0, false},          // U+0080
      {"\xED\x9F\xBF", NONE, 0, false},      // U+D7FF
      {"Z\xFCrich", 1, 0xFC, false},         // Latin-1
      {"Gen\xE8ve", 4, 0xE8, false},         // a lead byte, then no continuation
      {"caf\xE9", NONE, 0, true},            // ends inside a character
      {"\xC3\n", 1, 0xC3, false},
      {"\x80", 0, 0x80, false},      // a continuation alone
      {"\xC0\xAF", 0, 0xC0, false},  // overlong
      {"\xC1\xBF", 0, 0xC1, false},
      {"\xE0\x9F\xBF", 1, 0xE0, false},      // overlong of three bytes
      {"\xF0\x8F\xBF\xBF", 1, 0xF0, false},  // overlong of four
      {"\xED\xA0\x80", 1, 0xED, false},      // a surrogate
      {"\xF4\x90\x80\x80", 1, 0xF4, false},  // above U+10FFFF
      {"\xF5\x80\x80\x80", 0, 0xF5, false},
      {"\xFF", 0, 0xFF, false},
      {"\xE6\x9D\xB1\xE6\x9D", NONE, 0, true},
  };
  for (const Case& c : cases) {
    for (const Checked& got : {checkWhole(c.text), checkByBytes(c.text)}) {
      EXPECT_EQ(got.refusedAt, c.refusedAt) << c.text;
      if (c.refusedAt != NONE) {
        EXPECT_EQ(got.refusedByte, c.refusedByte) << c.text;
      } else {
        EXPECT_EQ(got.inCharacter, c.inCharacter) << c.text;
      }
    }
  }
}

std::string utf16(std::u16string_view units, bool bigEndian) {
  std::string bytes;
  for (const char16_t u : units) {
    // U+6771 becomes 67 71 in big-endian order and 71 67 in little-endian. Surrogates are written
    // like other units, so a text may hold one alone.
    const char high = static_cast<char>(u >> 8), low = static_cast<char>(u & 0xFF);
    bytes += bigEndian ? high : low;
    bytes += bigEndian ? low : high;
  }
  return bytes;
}

TEST(Utf16Decoder, BothByteOrdersInPiecesOfAnySize) {
  const std::u16string text = u"Z\u00FCrich\t1,5\r\n\u6771\u4EAC \U0001F600 ~";
  const std::string expected = "Z\xC3\xBCrich\t1,5\r\n\xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80 ~";
  for (const bool bigEndian : {false, true}) {
    const std::string bytes = utf16(text, bigEndian);
    // Odd sizes cut units in half, and a size of 2 parts the two surrogates of U+1F600.
    for (std::size_t piece = 1; piece <= 5; ++piece) {
      Utf16Decoder decoder(bigEndian);
      std::string out;
      for (std::size_t at = 0; at < bytes.size(); at += piece)
        EXPECT_TRUE(decoder.decode(std::string_view(bytes).substr(at, piece), out));
      EXPECT_EQ(out, expected) << bigEndian << piece;
      EXPECT_TRUE(decoder.atCharacterEnd());
    }
  }
}

TEST(Utf16Decoder, SurrogatesWithoutTheirPartnerAndHalfCharacters) {
  struct Case {
    std::u16string units;
    bool accepted;
    std::string before;  // what is decoded before the refusal
  };
  const Case cases[] = {
      {u"a\xDC00", false, "a"},     // a low surrogate alone
      {u"ab\xD800x", false, "ab"},  // a high one followed by no low one
      {u"\xD800\xD800", false, ""},
      {u"\xD83D\xDE00", true, "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) {
    Utf16Decoder decoder(false);
    std::string out;
    // A refusal keeps what was decoded before it: out still holds "ab" when the x after D800 is
    // refused.
    EXPECT_EQ(decoder.decode(utf16(c.units, false), out), c.accepted);
    EXPECT_EQ(out, c.before);
  }
  // Input that stops early is not an error for decode, since the rest may come in the next piece;
  // atCharacterEnd() is what tells.
  Utf16Decoder odd(false);
  std::string out;
  EXPECT_TRUE(odd.decode("a\0b", out));
  EXPECT_FALSE(odd.atCharacterEnd());
  Utf16Decoder alone(true);
  EXPECT_TRUE(alone.decode(utf16(u"\xD800", true), out));
  EXPECT_FALSE(alone.atCharacterEnd());
}

TEST(Utf8Text, LengthAndPrefixCountCharacters) {
  const std::string_view name = "S\xC3\xA3o Paulo \xE6\x9D\xB1\xE4\xBA\xAC";
  EXPECT_EQ(utf8Length(name), 12u);
  EXPECT_EQ(utf8Prefix(name, 0), "");
  // Two characters are three bytes here, so a prefix counted in bytes would cut the second one.
  EXPECT_EQ(utf8Prefix(name, 2), "S\xC3\xA3");
  EXPECT_EQ(utf8Prefix(name, 11), "S\xC3\xA3o Paulo \xE6\x9D\xB1");
  EXPECT_EQ(utf8Prefix(name, 12), name);
  EXPECT_EQ(utf8Prefix(name, 99), name);
  EXPECT_EQ(utf8Length(""), 0u);
}

}  // namespace
}  // namespace grovan
