/*
 * Arithmetic that raises a fault at the caller's place instead of letting a NaN or an infinity
 * into a stored Real32; wholeNumber raises none and clamps instead.
 */
#include "textio/arithmetic.h"

#include <cmath>
#include <limits>

#include "textio/fault.h"

namespace grovan {

Real32 store(Extended value, const std::source_location& where) {
  if (std::isnan(value)) raiseFault(FaultCode::Overflow, where);
  // A finite Extended can still round to infinity here, so the range test must follow the
  // conversion.
  const Real32 rounded = static_cast<Real32>(value);
  if (std::isinf(rounded)) raiseFault(FaultCode::Overflow, where);
  return rounded;
}

Extended divide(Extended numerator, Extended denominator, const std::source_location& where) {
  if (denominator == 0) {
    if (numerator == 0 || std::isnan(numerator)) raiseFault(FaultCode::Overflow, where);
    raiseFault(FaultCode::DivisionByZero, where);
  }
  return numerator / denominator;
}

Extended squareRoot(Extended value, const std::source_location& where) {
  if (value < 0 || std::isnan(value)) raiseFault(FaultCode::Overflow, where);
  return std::sqrt(value);
}

long wholeNumber(Real32 value) {
  if (std::isnan(value)) return 0;
  constexpr auto lowest = static_cast<Real32>(std::numeric_limits<long>::min());
  if (value <= lowest) return std::numeric_limits<long>::min();
  // The largest long has no exact Real32, but -lowest, a power of two, has; below it lrint stays
  // in range.
  if (value >= -lowest) return std::numeric_limits<long>::max();
  return std::lrint(value);  // the default rounding mode: nearest, ties to even
}

}  // namespace grovan
