// The arithmetic model of grovan.
//
// Every number that is stored is a Real32 (an IEEE single).  Inside one
// formula every intermediate is an Extended (the x87 80-bit format, 64-bit
// significand, round to nearest even), and the result is rounded once, by
// store(), when it goes into a variable or an array cell.
//
// Faults are raised where they arise, never deferred:
//   - divide() of a nonzero value by 0 raises "Division by zero";
//     0/0 (an invalid operation) raises "Overflow";
//   - squareRoot() of a negative value (invalid) raises "Overflow";
//   - store() of a NaN (invalid) or of a value that rounds beyond the
//     largest Real32 raises "Overflow".
// Underflow and inexact results pass silently: store() of 1e-50 gives 0.
// Stored values are always finite, and the products and sums of finite
// Real32 values never overflow an Extended, so these three operations, and
// the helpers below built on them, are the only places where the faults
// can arise.
//
// Extended is the hardware long double where that is the x87 format (x86),
// and SoftExtended, the same format computed in software, everywhere else
// or when GROVAN_SOFT_EXTENDED is defined to 1: the results are the same
// bits either way.  Formulas use only what both offer: the operators, the
// conversions from Real32 and whole numbers (double literals convert
// exactly too), static_cast<Real32>, and magnitude(), floorValue() and
// isNaN() below; never a long double literal or a <cmath> function.
#pragma once

#include <cfloat>
#include <cmath>
#include <source_location>

#ifndef GROVAN_SOFT_EXTENDED
#if __LDBL_MANT_DIG__ == 64 && __LDBL_MAX_EXP__ == 16384
#define GROVAN_SOFT_EXTENDED 0
#else
#define GROVAN_SOFT_EXTENDED 1
#endif
#endif

#if GROVAN_SOFT_EXTENDED
#include "core/soft_extended.h"
#endif

namespace grovan {

using Real32 = float;
static_assert(sizeof(Real32) == 4, "Real32 must be an IEEE single");

#if GROVAN_SOFT_EXTENDED
using Extended = SoftExtended;
inline Extended magnitude(Extended x) { return fabs(x); }
inline Extended floorValue(Extended x) { return floor(x); }
inline bool isNaN(Extended x) { return isnan(x); }
inline Extended extendedRoot(Extended x) { return sqrt(x); }
#else
using Extended = long double;
static_assert(__LDBL_MANT_DIG__ == 64 && __LDBL_MAX_EXP__ == 16384 && __LDBL_MIN_EXP__ == -16381,
              "the hardware Extended must be the x87 80-bit format; elsewhere the software one "
              "is chosen (GROVAN_SOFT_EXTENDED)");
inline Extended magnitude(Extended x) { return std::fabs(x); }
inline Extended floorValue(Extended x) { return std::floor(x); }
inline bool isNaN(Extended x) { return std::isnan(x); }
inline Extended extendedRoot(Extended x) { return std::sqrt(x); }
#endif

// A float expression's value as a Real32.  Where the machine evaluates
// float and double expressions in a wider format (FLT_EVAL_METHOD 2: the
// x87 unit of 32-bit x86 without SSE2), the compiler may keep a result in a
// register with more digits than a Real32 until it happens to be written
// to memory, and compare or reuse it unrounded; GCC does so for C++ even
// across casts and assignments.  The round trip through a volatile rounds
// it here, once.  Elsewhere the value is already a Real32 and this is
// nothing.
inline Real32 roundedToReal32(Real32 value) {
#if FLT_EVAL_METHOD == 0 || FLT_EVAL_METHOD == 1
  return value;
#else
  volatile Real32 held = value;
  return held;
#endif
}

// Raises the fault of a stored operation; out of line, so that the checks
// below stay small enough to be inlined into every formula.
[[noreturn]] void raiseArithmeticFault(bool divisionByZero, const std::source_location& where);

// The smallest magnitude that rounds beyond the largest Real32: halfway
// between it and 2^128, where the tie goes to the even 2^128.
inline constexpr Extended STORE_OVERFLOW_LIMIT = 0x1.ffffffp127;

// Rounds once to Real32; a NaN or an overflow raises "Overflow".  The test
// is made on the Extended value, before the rounding, so that the rounded
// value goes straight to its variable.
inline Real32 store(Extended value,
                    const std::source_location& where = std::source_location::current()) {
  if (!(magnitude(value) < STORE_OVERFLOW_LIMIT)) [[unlikely]]
    raiseArithmeticFault(false, where);
  return roundedToReal32(static_cast<Real32>(value));
}

// numerator / denominator at Extended precision, with the division faults.
inline Extended divide(Extended numerator, Extended denominator,
                       const std::source_location& where = std::source_location::current()) {
  if (denominator == 0) [[unlikely]]
    raiseArithmeticFault(numerator != 0 && !isNaN(numerator), where);
  return numerator / denominator;
}

// The square root at Extended precision; a negative argument raises "Overflow".
inline Extended squareRoot(Extended value,
                           const std::source_location& where = std::source_location::current()) {
  if (!(value >= 0)) [[unlikely]]
    raiseArithmeticFault(false, where);
  return extendedRoot(value);
}

// The root of a stored value, rounded once to Real32: store(squareRoot(x))
// without the detour.  An Extended carries more than twice the digits of a
// Real32 plus two, so the root rounded to Extended and then to Real32 is
// the root rounded once, which the single-precision root gives directly.
inline Real32 storedSquareRoot(
    Real32 value, const std::source_location& where = std::source_location::current()) {
  if (!(value >= 0)) [[unlikely]]
    raiseArithmeticFault(false, where);
#if defined(__x86_64__)
  // The instruction itself: the library's sqrtf, which the compiler calls
  // to keep errno, is the same correctly rounded root at a call's cost, and
  // the test above leaves nothing for errno.
  Real32 root;
  asm("sqrtss %1, %0" : "=x"(root) : "x"(value));
  return root;
#else
  return roundedToReal32(__builtin_sqrtf(value));
#endif
}

// The mean of two stored values, rounded once to Real32:
// store((Extended{a} + b) * 0.5) without the x87 unit.  The sum of two
// Real32s rounded to a double, or to an Extended, and then to a Real32 is
// the sum rounded once: either carries more than twice the digits of a
// Real32 plus two.  Halving is exact in both, and it commutes with the
// rounding to a Real32 wherever that rounding gives a normal value.  So
// where the double mean lies from 2^-125 to 2^127 in magnitude (and so
// the Extended one too, far from an overflow) or is 0 (the sum then
// cancelled exactly, with the same sign of zero either way), the bits are
// the same.  Elsewhere, and for a NaN or an infinity, the Extended way is
// taken, with its fault.
//
// provenHalfSum() is that double way alone: it sets out to the mean and
// returns true where the bits are proven the same.
inline bool provenHalfSum(Real32 a, Real32 b, Real32& out) {
  const double mean = (static_cast<double>(a) + static_cast<double>(b)) * 0.5;
  const double size = std::fabs(mean);
  out = static_cast<Real32>(mean);
  return (size >= 0x1p-125 && size < 0x1p127) || mean == 0;
}

inline Real32 storedHalfSum(Real32 a, Real32 b,
                            const std::source_location& where = std::source_location::current()) {
  Real32 mean;
  if (provenHalfSum(a, b, mean)) [[likely]]
    return roundedToReal32(mean);
  return store((Extended{a} + b) * 0.5, where);
}

// A Real32 used as a whole number (an index, a formula choice): the nearest
// whole number, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -0.5 -> 0).  Values beyond the range of long are clamped.
long wholeNumberOutOfLine(Real32 value);
inline long wholeNumber(Real32 value) {
  // Below 2^23 in magnitude the whole part cut off towards zero and the
  // rest are both exact, whatever precision the machine evaluates float
  // expressions in (x87 registers keep more than a float's), so the
  // rounding is decided on the exact rest: beyond a half away from zero,
  // and at a half too when the whole part is odd.
  constexpr Real32 TWO_TO_23 = 8388608.0f;
  if (std::fabs(value) < TWO_TO_23) [[likely]] {
    const auto whole = static_cast<long>(value);
    const Real32 rest = value - static_cast<Real32>(whole);
    const long away = value < 0 ? -1 : 1;
    const Real32 size = std::fabs(rest);
    return size > 0.5f || (size == 0.5f && (whole & 1) != 0) ? whole + away : whole;
  }
  return wholeNumberOutOfLine(value);
}

}  // namespace grovan
