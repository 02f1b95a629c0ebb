/*
 * Formats a number from its exact decimal digits. formatNumber deals with the sign and zero,
 * roundToSeven reduces the digits to an integer D and a power of ten E, and E with the digit count
 * then chooses the plain or the exponent form.
 */
#include "textio/number_format.h"

#include "textio/exact_decimal.h"

namespace grovan {

namespace {

constexpr int SIGNIFICANT_DIGITS = 7;

// The digits D of the value rounded to seven significant digits and the
// exponent E with |value| = D x 10^E, D without trailing zeros.
struct RoundedDigits {
  char digits[SIGNIFICANT_DIGITS];
  int count;
  int exponent;
};

RoundedDigits roundToSeven(const ExactDecimal& exact) {
  RoundedDigits rounded{};
  long whole = 0;
  for (int i = 0; i < SIGNIFICANT_DIGITS; ++i) whole = whole * 10 + exact.digit(i);
  // whole is read as a seven-digit integer, short values filled up with zeros. For 2.5 it is
  // 2500000 with exponent -6, which the stripping below turns into 25 and -1.
  int exponent = exact.pointExponent - SIGNIFICANT_DIGITS;
  if (exact.digit(SIGNIFICANT_DIGITS) >= 5) ++whole;
  if (whole == 10000000) {  // 9999999 carried over into an eighth digit
    whole = 1000000;
    ++exponent;
  }
  // Ends only because whole is not zero: formatNumber returns before this for a zero value.
  while (whole % 10 == 0) {
    whole /= 10;
    ++exponent;
  }
  char reversed[SIGNIFICANT_DIGITS];
  int count = 0;
  for (; whole != 0; whole /= 10) reversed[count++] = static_cast<char>('0' + whole % 10);
  for (int i = 0; i < count; ++i) rounded.digits[i] = reversed[count - 1 - i];
  rounded.count = count;
  rounded.exponent = exponent;
  return rounded;
}

void appendExponentForm(std::string& text, const RoundedDigits& d) {
  text += d.digits[0];
  if (d.count > 1) {
    text += '.';
    text.append(d.digits + 1, static_cast<std::size_t>(d.count - 1));
  }
  // The point moves behind the first digit: 1234568 x 10^1 has x = 1 + 7 - 1 = 7, written E+07.
  const int x = d.exponent + d.count - 1;
  text += 'E';
  text += x < 0 ? '-' : '+';
  const int magnitude = x < 0 ? -x : x;
  if (magnitude >= 100) text += static_cast<char>('0' + magnitude / 100);
  text += static_cast<char>('0' + magnitude / 10 % 10);
  text += static_cast<char>('0' + magnitude % 10);
}

void appendPlainForm(std::string& text, const RoundedDigits& d) {
  // 25 x 10^-1 gives 1 and prints 2.5; 1 x 10^-3 gives -2, so two zeros follow the point in .001.
  const int before = d.exponent + d.count;  // digits before the point
  const auto count = static_cast<std::size_t>(d.count);
  if (before > 0 && d.exponent >= 0) {
    text.append(d.digits, count);
    text.append(static_cast<std::size_t>(d.exponent), '0');
  } else if (before > 0) {
    text.append(d.digits, static_cast<std::size_t>(before));
    text += '.';
    text.append(d.digits + before, count - static_cast<std::size_t>(before));
  } else {
    text += '.';
    text.append(static_cast<std::size_t>(-before), '0');
    text.append(d.digits, count);
  }
}

}  // namespace

std::string formatNumber(Real32 value) {
  std::string text;
  // Negative zero does not compare below 0, so it gets the blank too.
  text += value < 0 ? '-' : ' ';
  const ExactDecimal exact = exactDecimal(value);
  if (exact.count == 0) {
    text += '0';
    return text;
  }
  const RoundedDigits d = roundToSeven(exact);
  const int e = d.exponent;
  // The lower limit is on E, not on the size of the value: 1 x 10^-7 prints as .0000001, but
  // .001234568 has E = -9 and prints as 1.234568E-03.
  if (e > 7 || e < -7 || e + d.count > 7)
    appendExponentForm(text, d);
  else
    appendPlainForm(text, d);
  return text;
}

}  // namespace grovan
