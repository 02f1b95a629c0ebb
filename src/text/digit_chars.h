// Decimal digits into a character buffer, two at a time from the right:
// one division by 100 and a table look-up per pair instead of a division
// by 10 per digit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace grovan {

namespace digit_chars {

// "00", "01", ... "99" one after another.
inline constexpr std::array<char, 200> PAIRS = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

}  // namespace digit_chars

// Writes the `count` lowest decimal digits of n, leading zeros included,
// into the `count` characters from `out` (count at most 9); returns the
// place after them.
inline char* putDigits(char* out, std::uint32_t n, int count) {
  char* const end = out + count;
  char* at = end;
  if (count % 2 != 0) {  // the last digit alone, then whole pairs
    *--at = static_cast<char>('0' + n % 10);
    n /= 10;
  }
  while (at != out) {
    const std::uint32_t pair = n % 100 * 2;
    n /= 100;
    at -= 2;
    at[0] = digit_chars::PAIRS[pair];
    at[1] = digit_chars::PAIRS[pair + 1];
  }
  return end;
}

// The same for any count: the digits above the ninth go first, so that
// every division is a 32-bit one, which costs less than a 64-bit one.
inline char* putDigits(char* out, std::uint64_t n, int count) {
  constexpr std::uint64_t TEN_TO_9 = 1000000000;
  if (count > 9) {
    out = putDigits(out, n / TEN_TO_9, count - 9);
    n %= TEN_TO_9;
    count = 9;
  }
  return putDigits(out, static_cast<std::uint32_t>(n), count);
}

// The exponent part of a number in exponent form: "E", the sign and the
// magnitude in two digits, or three from 100 on; at most five characters.
inline char* putExponent(char* out, int exponent) {
  *out++ = 'E';
  *out++ = exponent < 0 ? '-' : '+';
  const auto magnitude = static_cast<std::uint32_t>(exponent < 0 ? -exponent : exponent);
  return putDigits(out, magnitude, magnitude >= 100 ? 3 : 2);
}

}  // namespace grovan
