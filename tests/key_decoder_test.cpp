#include "devices/key_decoder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace grovan {
namespace {

Key k(KeyKind kind) { return Key{kind, 0, 0}; }
Key ch(unsigned char byte) { return Key{KeyKind::Character, byte, 0}; }
Key alt(unsigned char byte) { return Key{KeyKind::Alt, byte, 0}; }
Key fn(int number) { return Key{KeyKind::Function, 0, number}; }
const Key UNKNOWN = k(KeyKind::Unknown);

// The parts are fed in order with the wait running out after each one
// (no further byte came in time), as the console does.
std::vector<Key> decode(const std::vector<std::string>& parts) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (const std::string& part : parts) {
    for (char c : part) decoder.feed(static_cast<unsigned char>(c));
    decoder.timeout();
    while (decoder.hasKey()) keys.push_back(decoder.takeKey());
  }
  EXPECT_FALSE(decoder.pending());
  return keys;
}

std::string printable(const std::vector<std::string>& parts) {
  std::string text;
  for (const std::string& part : parts) {
    for (unsigned char c : part) {
      if (c == 0x1b)
        text += "ESC ";
      else if (c < 0x20 || c >= 0x7f)
        text += "\\" + std::to_string(c) + " ";
      else
        text += std::string(1, static_cast<char>(c)) + " ";
    }
    text += "| ";
  }
  return text;
}

TEST(KeyDecoder, DecodesTheTerminalsByteSequences) {
  const struct {
    std::vector<std::string> parts;
    std::vector<Key> keys;
  } table[] = {
      // Characters, control bytes and high bytes are characters.
      {{"a1 ~"}, {ch('a'), ch('1'), ch(' '), ch('~')}},
      {{"\r\t\x7f\x08\x01\x11\x13\x1a\x1c\x1d\n"},
       {ch(13), ch(9), ch(127), ch(8), ch(1), ch(17), ch(19), ch(26), ch(28), ch(29), ch(10)}},
      {{"\x80\xe9\xff"}, {ch(0x80), ch(0xe9), ch(0xff)}},
      {{std::string(1, '\0')}, {ch(0)}},
      {{"\x03"}, {k(KeyKind::Break)}},
      // Esc alone, told from a sequence by the wait.
      {{"\x1b"}, {k(KeyKind::Escape)}},
      {{"\x1b", "[A"}, {k(KeyKind::Escape), ch('['), ch('A')}},
      {{"\x1b\x1b"}, {k(KeyKind::Escape), k(KeyKind::Escape)}},
      {{"\x1b\r"}, {k(KeyKind::Escape), ch(13)}},
      {{"\x1b\x03"}, {k(KeyKind::Escape), k(KeyKind::Break)}},
      // Alt with a letter or a digit; with anything else printable a key
      // the program does not know.
      {{"\x1bx\x1bQ\x1b"
        "7"},
       {alt('x'), alt('Q'), alt('7')}},
      {{"\x1bO"}, {alt('O')}},
      {{"\x1b.\x1b\x7f"}, {UNKNOWN, UNKNOWN}},
      // Arrows, VT100 and xterm forms.
      {{"\x1b[A\x1b[B\x1b[C\x1b[D"},
       {k(KeyKind::Up), k(KeyKind::Down), k(KeyKind::Right), k(KeyKind::Left)}},
      {{"\x1bOA\x1bOB\x1bOC\x1bOD"},
       {k(KeyKind::Up), k(KeyKind::Down), k(KeyKind::Right), k(KeyKind::Left)}},
      // Home and End in all their forms.
      {{"\x1b[H\x1bOH\x1b[1~\x1b[7~"},
       {k(KeyKind::Home), k(KeyKind::Home), k(KeyKind::Home), k(KeyKind::Home)}},
      {{"\x1b[F\x1bOF\x1b[4~\x1b[8~"},
       {k(KeyKind::End), k(KeyKind::End), k(KeyKind::End), k(KeyKind::End)}},
      {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"},
       {k(KeyKind::Insert), k(KeyKind::Delete), k(KeyKind::PageUp), k(KeyKind::PageDown)}},
      // Ctrl combinations: xterm, the older ESC O 5 D and rxvt.
      {{"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F"},
       {k(KeyKind::CtrlLeft), k(KeyKind::CtrlRight), k(KeyKind::CtrlHome), k(KeyKind::CtrlEnd)}},
      {{"\x1b[5;5~\x1b[6;5~\x1b[1;5~\x1b[4;5~"},
       {k(KeyKind::CtrlPageUp), k(KeyKind::CtrlPageDown), k(KeyKind::CtrlHome),
        k(KeyKind::CtrlEnd)}},
      {{"\x1bO5D\x1bOd\x1bOc\x1b[7^\x1b[8^\x1b[5^\x1b[6^"},
       {k(KeyKind::CtrlLeft), k(KeyKind::CtrlLeft), k(KeyKind::CtrlRight), k(KeyKind::CtrlHome),
        k(KeyKind::CtrlEnd), k(KeyKind::CtrlPageUp), k(KeyKind::CtrlPageDown)}},
      {{"\x1b[Z"}, {k(KeyKind::ShiftTab)}},
      // Function keys.
      {{"\x1bOP\x1bOQ\x1bOR\x1bOS"}, {fn(1), fn(2), fn(3), fn(4)}},
      {{"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~"}, {fn(1), fn(2), fn(3), fn(4), fn(5)}},
      {{"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~"},
       {fn(6), fn(7), fn(8), fn(9), fn(10), fn(11), fn(12)}},
      {{"\x1b[[A\x1b[[E"}, {fn(1), fn(5)}},
      // Sequences the program does not know are consumed whole.
      {{"\x1b[1;2D"
        "a"},
       {UNKNOWN, ch('a')}},
      {{"\x1b[3;5~"
        "b"},
       {UNKNOWN, ch('b')}},
      {{"\x1b[1;5A\x1b[1;3C"}, {UNKNOWN, UNKNOWN}},
      {{"\x1b[200~x\x1b[201~"}, {UNKNOWN, ch('x'), UNKNOWN}},
      {{"\x1b[?1;2c"
        "c"},
       {UNKNOWN, ch('c')}},
      {{"\x1b[<0;12;5M"
        "d"},
       {UNKNOWN, ch('d')}},
      {{"\x1b[9~\x1b[16~\x1b[99999999~"}, {UNKNOWN, UNKNOWN, UNKNOWN}},
      {{"\x1b[1;2;3A\x1b[2A"}, {UNKNOWN, UNKNOWN}},
      {{"\x1b[" + std::string(100, '1') + "~e"}, {UNKNOWN, ch('e')}},
      {{"\x1bOM\x1bOx"}, {UNKNOWN, UNKNOWN}},
      {{"\x1b[I\x1b[O"}, {UNKNOWN, UNKNOWN}},
      // A sequence cut off by a byte that cannot belong to it, or by the
      // wait running out.
      {{"\x1b[1\r"}, {UNKNOWN, ch(13)}},
      {{"\x1b[1\x1b[A"}, {UNKNOWN, k(KeyKind::Up)}},
      {{"\x1b[", "A"}, {UNKNOWN, ch('A')}},
      {{"\x1b[1;5", "D"}, {UNKNOWN, ch('D')}},
      {{"\x1bO5", "D"}, {UNKNOWN, ch('D')}},
      {{"\x1b[[", "A"}, {UNKNOWN, ch('A')}},
      {{"\x1b[[\x03"}, {UNKNOWN, k(KeyKind::Break)}},
  };
  for (const auto& row : table) EXPECT_EQ(decode(row.parts), row.keys) << printable(row.parts);
}

TEST(KeyDecoder, ASequenceSplitBetweenReadsIsOneKey) {
  // Without the wait running out in between, the bytes of one sequence
  // may come in any number of reads.
  KeyDecoder decoder;
  for (char c : std::string("\x1b[1;")) decoder.feed(static_cast<unsigned char>(c));
  EXPECT_TRUE(decoder.pending());
  EXPECT_FALSE(decoder.hasKey());
  decoder.feed('5');
  decoder.feed('D');
  EXPECT_FALSE(decoder.pending());
  ASSERT_TRUE(decoder.hasKey());
  EXPECT_EQ(decoder.takeKey(), k(KeyKind::CtrlLeft));
  EXPECT_FALSE(decoder.hasKey());
}

TEST(KeyDecoder, KeysTypedAheadComeOutInOrder) {
  KeyDecoder decoder;
  for (char c : std::string("2\x1b[D3\x1b[3~\r")) decoder.feed(static_cast<unsigned char>(c));
  std::vector<Key> keys;
  while (decoder.hasKey()) keys.push_back(decoder.takeKey());
  EXPECT_EQ(keys,
            (std::vector<Key>{ch('2'), k(KeyKind::Left), ch('3'), k(KeyKind::Delete), ch(13)}));
}

TEST(KeyDecoder, ClearDropsKeysAndTheUnfinishedSequence) {
  KeyDecoder decoder;
  for (char c : std::string("ab\x1b[1")) decoder.feed(static_cast<unsigned char>(c));
  decoder.clear();
  EXPECT_FALSE(decoder.hasKey());
  EXPECT_FALSE(decoder.pending());
  decoder.feed('A');
  ASSERT_TRUE(decoder.hasKey());
  EXPECT_EQ(decoder.takeKey(), ch('A'));
}

TEST(KeyDecoder, TimeoutWithNothingPendingDoesNothing) {
  KeyDecoder decoder;
  decoder.timeout();
  EXPECT_FALSE(decoder.hasKey());
  decoder.feed('x');
  decoder.timeout();
  ASSERT_TRUE(decoder.hasKey());
  EXPECT_EQ(decoder.takeKey(), ch('x'));
  EXPECT_FALSE(decoder.hasKey());
}

}  // namespace
}  // namespace grovan
