/*
 * Handles the rare cases the inline arithmetic hands over: faults, and NaN or huge values.
 */
#include "core/arithmetic.h"

#include <cmath>
#include <limits>

#include "core/fault.h"

namespace grovan {

void raiseArithmeticFault(bool divisionByZero, const std::source_location& where) {
  raiseFault(divisionByZero ? FaultCode::DivisionByZero : FaultCode::Overflow, where);
}

long wholeNumberOutOfLine(Real32 value) {
  // A NaN fails both comparisons below and would reach lrint.
  if (std::isnan(value)) return 0;
  constexpr auto lowest = static_cast<Real32>(std::numeric_limits<long>::min());
  if (value <= lowest) return std::numeric_limits<long>::min();
  // -lowest is a power of two, exact in a Real32; the largest long is not.
  if (value >= -lowest) return std::numeric_limits<long>::max();
  return std::lrint(value);  // the default rounding mode: nearest, ties to even
}

}  // namespace grovan
