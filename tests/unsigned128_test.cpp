// The 128-bit whole numbers: the portable product and quotient against the
// compiler's 128-bit type where it has one, and everywhere against the
// identities that define them (a x b read back by division, n = q d + r
// with r < d), on chosen edge operands and on random ones.
#include "core/unsigned128.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace grovan {
namespace {

using Word = std::uint64_t;
constexpr Word MAX = ~Word{0};
// Or-ed into a divisor below, it sets the top bit, so that no divisor is zero or small.
constexpr Word TOP = Word{1} << 63;

// Words where carries and corrections happen: 0, 1, the ends of each
// half, single bits, all ones and the patterns next to them.
std::vector<Word> edgeWords() {
  std::vector<Word> words = {0,
                             1,
                             2,
                             3,
                             0xFFFFFFFFu,
                             0x100000000u,
                             0x1FFFFFFFFu,
                             MAX,
                             MAX - 1,
                             TOP,
                             TOP + 1,
                             TOP - 1,
                             0x8000000080000000u,
                             0xFFFFFFFF00000000u,
                             0x00000000FFFFFFFEu,
                             0x7FFFFFFFFFFFFFFFu,
                             10000000000000000000u};
  for (int bit = 0; bit < 64; bit += 7) words.push_back(Word{1} << bit);
  return words;
}

// Random words, many with long runs of ones or zeros.
std::vector<Word> randomWords(int count) {
  // The fixed seed gives the same words on every run, so a failure can be repeated.
  std::mt19937_64 random(20261225);
  std::vector<Word> words;
  for (int i = 0; i < count; ++i) {
    Word w = random();
    switch (i % 4) {
      case 1:
        // A shift of at most 32 keeps all 32 ones and slides them from the upper half towards the
        // lower.
        w |= 0xFFFFFFFF00000000u >> (random() % 33);
        break;
      case 2:
        // Clears up to 63 low bits; a shift by 64 would be undefined.
        w &= MAX << (random() % 64);
        break;
      case 3:
        // The top bit, then a run of zeros as long as the shift makes it.
        w = TOP | (w >> (random() % 64));
        break;
      default:
        break;
    }
    words.push_back(w);
  }
  return words;
}

// 27 edge words and 400 random ones. The tests pair each with each, 182,329 pairs, so the time
// grows with the square of the count.
std::vector<Word> operands() {
  std::vector<Word> all = edgeWords();
  for (Word w : randomWords(400)) all.push_back(w);
  return all;
}

#ifdef __SIZEOF_INT128__
__extension__ typedef unsigned __int128 Native;
// The high word is widened before the shift: shifting a 64-bit word by 64 is undefined.
Native native(Unsigned128 v) { return Native{v.high} << 64 | v.low; }
Unsigned128 fromNative(Native v) { return {static_cast<Word>(v >> 64), static_cast<Word>(v)}; }

TEST(Unsigned128, PortableProductAndQuotientAreTheBuiltInTypes) {
  const std::vector<Word> words = operands();
  for (Word a : words) {
    for (Word b : words) {
      ASSERT_EQ(native(portable::multiplyWide(a, b)), Native{a} * b) << a << " x " << b;
      ASSERT_EQ(native(multiplyWide(a, b)), Native{a} * b) << a << " x " << b;
      const Word divisor = b | TOP;
      // With high below the divisor the quotient fits one word. With high equal to it the quotient
      // would be at least 2^64, and the cast of n / divisor would lose its upper part.
      const Word high = a % divisor;
      const Native n = Native{high} << 64 | b;
      Word rest = 0;
      ASSERT_EQ(portable::divideWide(high, b, divisor, &rest), static_cast<Word>(n / divisor))
          << high << ":" << b << " / " << divisor;
      ASSERT_EQ(rest, static_cast<Word>(n % divisor)) << high << ":" << b << " / " << divisor;
    }
  }
}

TEST(Unsigned128, ShiftsSumsAndOrderAreTheBuiltInTypes) {
  const std::vector<Word> words = randomWords(64);
  for (std::size_t i = 0; i + 1 < words.size(); ++i) {
    const Unsigned128 a{words[i], words[i + 1]};
    // The same two words with the halves exchanged, so one of a - b and b - a wraps below zero
    // unless the words are equal. Both types are compared modulo 2^128.
    const Unsigned128 b{words[i + 1], words[i]};
    // Takes in 0 and 64, where no bits cross between the words or a whole word moves, and the
    // shifts beyond 64, where one word of the result is empty.
    for (int shift = 0; shift < 128; ++shift) {
      ASSERT_EQ(native(a << shift), native(a) << shift) << shift;
      ASSERT_EQ(native(a >> shift), native(a) >> shift) << shift;
    }
    EXPECT_EQ(native(a + b), native(a) + native(b));
    EXPECT_EQ(native(a - b), native(a) - native(b));
    EXPECT_EQ(native(~a), ~native(a));
    EXPECT_EQ(native(a | b), native(a) | native(b));
    EXPECT_EQ(native(a & b), native(a) & native(b));
    EXPECT_EQ(a < b, native(a) < native(b));
    EXPECT_EQ(a == fromNative(native(a)), true);
  }
}
#endif

// Needs no built-in 128-bit type, so it also runs where the two tests above are left out.
TEST(Unsigned128, QuotientAndRemainderRebuildTheDividend) {
  const std::vector<Word> words = operands();
  for (Word a : words) {
    for (Word b : words) {
      const Word divisor = b | TOP;
      const Word high = a % divisor;
      Word rest = 0;
      const Word q = portable::divideWide(high, b, divisor, &rest);
      // The identity alone would also accept a quotient one too small with a remainder one divisor
      // too large; this bound leaves a single answer.
      ASSERT_LT(rest, divisor);
      // The parentheses around the last operand keep the macro from splitting it at the comma
      // inside the braces.
      ASSERT_EQ(portable::multiplyWide(q, divisor) + Unsigned128{rest}, (Unsigned128{high, b}))
          << high << ":" << b << " / " << divisor;
    }
  }
}

TEST(Unsigned128, ProductsOfKnownValues) {
  struct Case {
    Word a, b;
    Unsigned128 product;
  };
  // Products are written high word first. MAX x MAX is 2^128 - 2^65 + 1, so its high word is 2^64
  // - 2 and its low word 1; 10^20 is 5 x 2^64 and a remainder.
  const Case cases[] = {
      {0, MAX, {0, 0}},
      {MAX, MAX, {MAX - 1, 1}},
      {TOP, 2, {1, 0}},
      {0xFFFFFFFFu, 0xFFFFFFFFu, {0, 0xFFFFFFFE00000001u}},
      {10000000000000000000u, 10, {5, 0x6BC75E2D63100000u}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(portable::multiplyWide(c.a, c.b), c.product) << c.a << " x " << c.b;
    EXPECT_EQ(multiplyWide(c.a, c.b), c.product) << c.a << " x " << c.b;
  }
  // Evaluated while compiling, so a wrong value or a function that is no longer constexpr stops
  // the build instead of failing a test.
  static_assert(multiplyHigh(MAX, MAX) == MAX - 1, "usable in constant expressions");
}

}  // namespace
}  // namespace grovan
