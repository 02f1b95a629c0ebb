// The software 80-bit format against the x87 unit, bit for bit, where the
// hardware long double is that format; and everywhere, a fixed stream of
// operations whose results must hash to the value the x87 unit gives.
#include "core/soft_extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace grovan {
namespace {

#if __LDBL_MANT_DIG__ == 64 && __LDBL_MAX_EXP__ == 16384
#define GROVAN_HAVE_X87 1
#else
#define GROVAN_HAVE_X87 0
#endif

using Word = std::uint64_t;
constexpr Word INTEGER_BIT = SoftExtended::INTEGER_BIT;
constexpr int MAX_FIELD = SoftExtended::EXPONENT_MASK;
constexpr int BIAS = SoftExtended::EXPONENT_BIAS;

[[maybe_unused]] std::string show(SoftExtended x) {
  char text[48];
  std::snprintf(text, sizeof text, "%04X:%016llX", x.signExponent(),
                static_cast<unsigned long long>(x.significand()));
  return text;
}

[[maybe_unused]] bool sameBits(SoftExtended a, SoftExtended b) {
  return a.signExponent() == b.signExponent() && a.significand() == b.significand();
}

SoftExtended make(bool negative, int field, Word significand) {
  return SoftExtended::fromBits(static_cast<std::uint16_t>((negative ? 0x8000 : 0) | field),
                                significand);
}

// Operands from every region that matters: the whole range, around 1, the
// values of Real32s, sparse significands (ties, carries), the ends of the
// range (denormals, overflow), whole numbers and the special values.  Every
// draw is a statement of its own, so that the stream is the same whatever
// order a compiler evaluates arguments in.
class Operands {
 public:
  explicit Operands(Word seed) : random_(seed) {}

  Word word() { return random_(); }
  int below(int n) { return static_cast<int>(random_() % static_cast<Word>(n)); }
  bool coin() { return (random_() & 1) != 0; }
  Word wordOrSparse() {
    if (coin()) return word();
    return sparse();
  }

  SoftExtended finite(int field, Word significand) {
    const bool negative = coin();
    if (field <= 0) {
      significand &= ~INTEGER_BIT;
      return make(negative, 0, significand == 0 ? 1 : significand);
    }
    return make(negative, field > MAX_FIELD - 1 ? MAX_FIELD - 1 : field, significand | INTEGER_BIT);
  }

  // A significand with a few bits set at its top and bottom, or all ones.
  Word sparse() {
    const int kind = below(4);
    if (kind == 0) return ~Word{0};
    const int top = below(kind == 1 ? 8 : 12);
    const Word high = top == 0 ? 0 : word() & (~Word{0} << (64 - top));
    if (kind == 1) return INTEGER_BIT | high;
    const int bottom = below(12);
    return INTEGER_BIT | high | (word() & ((Word{1} << bottom) - 1));
  }

  SoftExtended any() {
    const int kind = below(8);
    if (kind == 2) {
      const auto bits = static_cast<std::uint32_t>(word()) & 0x7F7FFFFFu;  // finite
      const SoftExtended x = std::bit_cast<float>(bits);
      return coin() ? x : -x;
    }
    if (kind == 5) return SoftExtended(static_cast<int>(word() % 2001) - 1000);
    if (kind == 6) return special();
    int field;
    if (kind == 0) {
      field = below(MAX_FIELD);
    } else if (kind == 1) {
      field = BIAS - 40 + below(80);
    } else if (kind == 3) {
      field = BIAS - 80 + below(160);
    } else if (kind == 4) {
      const bool low = coin();
      field = low ? below(70) : MAX_FIELD - 1 - below(70);
    } else {
      field = BIAS - 200 + below(400);
    }
    const Word significand = kind == 3 ? sparse() : kind == 4 ? wordOrSparse() : word();
    return finite(field, significand);
  }

  SoftExtended special() {
    const int kind = below(5);
    const bool negative = coin();
    switch (kind) {
      case 0:
        return make(negative, 0, 0);
      case 1:
        return make(negative, MAX_FIELD, INTEGER_BIT);
      case 2:
        return make(negative, MAX_FIELD, INTEGER_BIT | SoftExtended::QUIET_BIT | (word() >> 2));
      case 3: {
        const int shift = below(64);
        return make(negative, 0, ((word() >> shift) & ~INTEGER_BIT) | 1);  // a denormal
      }
      default:
        return make(negative, 1, INTEGER_BIT);  // the smallest normal
    }
  }

  // A partner for a: independent, or near it in exponent (overlapping
  // significands, cancellation), or its own value a few places away.
  SoftExtended partner(SoftExtended a) {
    const int field = a.signExponent() & MAX_FIELD;
    if (field == 0 || field == MAX_FIELD || coin()) return any();
    const int kind = below(3);
    if (kind == 0) {
      const int near = field - 70 + below(141);
      return finite(near, wordOrSparse());
    }
    if (kind == 1) {
      const int places = below(64);
      const Word changed = word() & ((Word{1} << places) - 1);
      const bool negative = coin();
      return make(negative, field, a.significand() ^ changed);
    }
    const int near = field - 66 + below(3);  // just off the last place
    return finite(near, word());
  }

 private:
  std::mt19937_64 random_;
};

#if GROVAN_HAVE_X87
long double hardware(SoftExtended x) {
  unsigned char bytes[sizeof(long double)] = {};
  const Word significand = x.significand();
  const std::uint16_t signExponent = x.signExponent();
  std::memcpy(bytes, &significand, 8);
  std::memcpy(bytes + 8, &signExponent, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

SoftExtended fromHardware(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof value);
  Word significand;
  std::uint16_t signExponent;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signExponent, bytes + 8, 2);
  return SoftExtended::fromBits(signExponent, significand);
}

struct BinaryOperation {
  const char* name;
  std::function<SoftExtended(SoftExtended, SoftExtended)> soft;
  std::function<long double(long double, long double)> x87;
};

TEST(SoftExtended, ArithmeticIsTheX87sBitForBit) {
  const std::vector<BinaryOperation> operations = {
      {"+", [](SoftExtended a, SoftExtended b) { return a + b; },
       [](long double a, long double b) { return a + b; }},
      {"-", [](SoftExtended a, SoftExtended b) { return a - b; },
       [](long double a, long double b) { return a - b; }},
      {"*", [](SoftExtended a, SoftExtended b) { return a * b; },
       [](long double a, long double b) { return a * b; }},
      {"/", [](SoftExtended a, SoftExtended b) { return a / b; },
       [](long double a, long double b) { return a / b; }},
  };
  Operands operands(19);
  for (const BinaryOperation& op : operations) {
    for (int k = 0; k < 1'000'000; ++k) {
      const SoftExtended a = operands.any(), b = operands.partner(a);
      const SoftExtended expected = fromHardware(op.x87(hardware(a), hardware(b)));
      const SoftExtended got = op.soft(a, b);
      ASSERT_TRUE(sameBits(got, expected)) << show(a) << ' ' << op.name << ' ' << show(b) << ": "
                                           << show(got) << " instead of " << show(expected);
    }
  }
}

TEST(SoftExtended, HardCasesOfAdditionAndMultiplication) {
  const SoftExtended one = 1, lastPlace = make(false, BIAS - 63, INTEGER_BIT);
  const SoftExtended halfPlace = make(false, BIAS - 64, INTEGER_BIT);
  const SoftExtended largest = make(false, MAX_FIELD - 1, ~Word{0});
  const SoftExtended smallestNormal = make(false, 1, INTEGER_BIT);
  const SoftExtended smallestDenormal = make(false, 0, 1);
  struct Case {
    SoftExtended a, b;
  };
  const std::vector<Case> cases = {
      {one, halfPlace},                                         // a tie to even: stays 1
      {one + lastPlace, halfPlace},                             // a tie to even: goes up
      {make(false, BIAS, ~Word{0}), halfPlace},                 // up to 2: the next power of two
      {one, -make(false, BIAS - 65, INTEGER_BIT)},              // just below 1
      {one, -(one + lastPlace)},                                // cancellation to one place
      {one + lastPlace, -one},                                  // the same, the other way
      {largest, make(false, MAX_FIELD - 1 - 64, INTEGER_BIT)},  // the tie past the largest
      {largest, largest},                                       // overflow
      {smallestNormal, -smallestDenormal},                      // into the denormals
      {smallestDenormal, smallestDenormal},
      {make(false, 0, ~INTEGER_BIT), smallestDenormal},  // a denormal up to normal
      {make(false, BIAS + 31, 0xFFFFFFFF00000000u), make(false, BIAS + 31, 0xFFFFFFFF00000000u)},
      {make(false, 1, INTEGER_BIT | 1), make(false, BIAS - 1, INTEGER_BIT)},  // halved to denormal
      {make(false, 1, INTEGER_BIT | 3), make(false, BIAS - 2, INTEGER_BIT)},  // a denormal tie
  };
  for (const Case& c : cases) {
    for (const bool negate : {false, true}) {
      const SoftExtended a = negate ? -c.a : c.a, b = negate ? -c.b : c.b;
      const std::vector<std::pair<SoftExtended, long double>> results = {
          {a + b, hardware(a) + hardware(b)}, {a - b, hardware(a) - hardware(b)},
          {b - a, hardware(b) - hardware(a)}, {a * b, hardware(a) * hardware(b)},
          {a / b, hardware(a) / hardware(b)}, {b / a, hardware(b) / hardware(a)}};
      for (const auto& [got, expected] : results)
        EXPECT_TRUE(sameBits(got, fromHardware(expected)))
            << show(a) << ", " << show(b) << ": " << show(got) << " instead of "
            << show(fromHardware(expected));
    }
  }
}

TEST(SoftExtended, SquareRootAndFloorAreTheX87s) {
  Operands operands(23);
  std::vector<SoftExtended> values;
  for (int k = 0; k < 1'000'000; ++k) values.push_back(operands.any());
  for (long n = 0; n < 5000; ++n) {  // squares, and their neighbours
    const SoftExtended square = SoftExtended(n * n);
    values.push_back(square);
    values.push_back(make(false, square.signExponent() & MAX_FIELD, square.significand() + 1));
  }
  for (int k = 0; k < 200'000; ++k)  // around the units, where floor works
    values.push_back(operands.finite(BIAS - 3 + operands.below(70),
                                     operands.coin() ? operands.word() : operands.sparse()));
  for (const SoftExtended x : values) {
    const long double h = hardware(x);
    ASSERT_TRUE(sameBits(sqrt(x), fromHardware(std::sqrt(h)))) << "sqrt " << show(x);
    ASSERT_TRUE(sameBits(floor(x), fromHardware(std::floor(h)))) << "floor " << show(x);
    ASSERT_TRUE(sameBits(fabs(x), fromHardware(std::fabs(h)))) << "fabs " << show(x);
    ASSERT_EQ(isnan(x), std::isnan(h)) << show(x);
  }
}

TEST(SoftExtended, ComparisonsAreTheX87s) {
  Operands operands(29);
  for (int k = 0; k < 1'000'000; ++k) {
    const SoftExtended a = operands.any();
    const SoftExtended b = operands.coin() ? operands.partner(a) : operands.coin() ? a : -a;
    const long double x = hardware(a), y = hardware(b);
    ASSERT_EQ(a == b, x == y) << show(a) << " == " << show(b);
    ASSERT_EQ(a != b, x != y) << show(a) << " != " << show(b);
    ASSERT_EQ(a < b, x < y) << show(a) << " < " << show(b);
    ASSERT_EQ(a <= b, x <= y) << show(a) << " <= " << show(b);
    ASSERT_EQ(a > b, x > y) << show(a) << " > " << show(b);
    ASSERT_EQ(a >= b, x >= y) << show(a) << " >= " << show(b);
  }
}

TEST(SoftExtended, ConversionsAreTheX87s) {
  Operands operands(31);
  // Every kind of float, subnormals, infinities and NaNs included, and
  // doubles likewise: exact.
  for (int k = 0; k < 1'000'000; ++k) {
    const auto bits = static_cast<std::uint32_t>(operands.word());
    const float f = std::bit_cast<float>(k < 1000 ? static_cast<std::uint32_t>(k) : bits);
    ASSERT_TRUE(sameBits(SoftExtended(f), fromHardware(f))) << std::hex << bits;
    const double d = std::bit_cast<double>(operands.word() >> (k % 3 == 0 ? 12 : 0));
    ASSERT_TRUE(sameBits(SoftExtended(d), fromHardware(d))) << d;
  }
  // To float: values around the float range, the largest values before
  // overflow and the subnormal ones, rounded once.
  for (int k = 0; k < 1'000'000; ++k) {
    SoftExtended x;
    switch (k % 4) {
      case 0:
        x = operands.finite(BIAS - 160 + operands.below(300), operands.word());
        break;
      case 1:
        x = operands.finite(BIAS + 126 + operands.below(3),
                            operands.coin() ? ~Word{0} << operands.below(42) : operands.sparse());
        break;
      case 2:
        x = operands.finite(BIAS - 152 + operands.below(30),
                            operands.coin() ? operands.word() : operands.sparse());
        break;
      default:
        x = operands.any();
    }
    const float expected = static_cast<float>(hardware(x));
    ASSERT_EQ(std::bit_cast<std::uint32_t>(static_cast<float>(x)),
              std::bit_cast<std::uint32_t>(expected))
        << show(x);
  }
  // Whole numbers of every width, the extremes included.
  std::vector<long long> wholes = {0, 1, -1, std::numeric_limits<long long>::max(),
                                   std::numeric_limits<long long>::min()};
  for (int k = 0; k < 100'000; ++k)
    wholes.push_back(static_cast<long long>(operands.word() >> operands.below(64)) *
                     (operands.coin() ? 1 : -1));
  for (const long long w : wholes) {
    ASSERT_TRUE(sameBits(SoftExtended(w), fromHardware(static_cast<long double>(w)))) << w;
    const auto u = static_cast<unsigned long long>(w);
    ASSERT_TRUE(sameBits(SoftExtended(u), fromHardware(static_cast<long double>(u)))) << u;
    const auto i = static_cast<int>(w);
    ASSERT_TRUE(sameBits(SoftExtended(i), fromHardware(static_cast<long double>(i)))) << i;
  }
}
#endif  // GROVAN_HAVE_X87

// A fixed stream of every operation on the operands above, hashed: the
// hash is the x87's (worked out from it where it exists), so a machine
// without it still shows that its software type gives the same bits.
class StreamHash {
 public:
  void mix(std::uint64_t value) {
    for (int shift = 0; shift < 64; shift += 8) {
      hash_ ^= (value >> shift) & 0xFF;
      hash_ *= 1099511628211u;
    }
  }
  void mix(SoftExtended x) { mix(x.significand() ^ Word{x.signExponent()} << 48); }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = 14695981039346656037u;
};

TEST(SoftExtended, AFixedStreamHashesAsOnTheX87) {
  constexpr std::uint64_t X87_HASH = 16824160835788487434u;
  Operands operands(37);
  StreamHash soft;
#if GROVAN_HAVE_X87
  StreamHash x87;
#endif
  for (int k = 0; k < 100'000; ++k) {
    const SoftExtended a = operands.any(), b = operands.partner(a);
    soft.mix(a + b);
    soft.mix(a - b);
    soft.mix(a * b);
    soft.mix(a / b);
    soft.mix(sqrt(fabs(a)));
    soft.mix(floor(a));
    soft.mix(std::bit_cast<std::uint32_t>(static_cast<float>(a)));
    soft.mix((a < b) | (a == b) << 1 | (a > b) << 2);
#if GROVAN_HAVE_X87
    const long double x = hardware(a), y = hardware(b);
    x87.mix(fromHardware(x + y));
    x87.mix(fromHardware(x - y));
    x87.mix(fromHardware(x * y));
    x87.mix(fromHardware(x / y));
    x87.mix(fromHardware(std::sqrt(std::fabs(x))));
    x87.mix(fromHardware(std::floor(x)));
    x87.mix(std::bit_cast<std::uint32_t>(static_cast<float>(x)));
    x87.mix((x < y) | (x == y) << 1 | (x > y) << 2);
#endif
  }
#if GROVAN_HAVE_X87
  EXPECT_EQ(x87.value(), X87_HASH);
#endif
  EXPECT_EQ(soft.value(), X87_HASH);
}

TEST(SoftExtended, NamedConstantsAreExact) {
  constexpr SoftExtended limit = 0x1.ffffffp127;
  static_assert(limit.signExponent() == BIAS + 127 && limit.significand() == 0xFFFFFF8000000000u);
  constexpr SoftExtended ten = 10;
  static_assert(ten.signExponent() == BIAS + 3 && ten.significand() == 0xA000000000000000u);
  constexpr SoftExtended tiny = 0x1p-149f;  // the smallest subnormal float, normalised
  static_assert(tiny.signExponent() == BIAS - 149 && tiny.significand() == INTEGER_BIT);
  EXPECT_EQ(static_cast<float>(limit), std::numeric_limits<float>::infinity());  // the tie goes up
  EXPECT_EQ(static_cast<float>(limit - SoftExtended(0x1p64)), std::numeric_limits<float>::max());
}

}  // namespace
}  // namespace grovan
