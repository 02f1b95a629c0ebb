// Slow, independent references for checking the number item conversion.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace grovan::testing {

// The value of a decimal number item as the conversion should give it,
// worked out the long way: the blanks removed, the digits after the 18th
// significant one replaced by zeros, the whole text given to strtod as one
// long number with its point and exponent, then rounded to float.  The
// text is the item alone (as far as readNumberItem read it), without a
// type mark.  Nothing when the value overflows a float.
std::optional<float> referenceDecimal(std::string_view item);

// Whether candidate is the double nearest to digits x 10^exponent10 (ties
// to even), checked with exact integer arithmetic.  digits holds decimal
// digits only; candidate must be finite and non-negative.
bool isNearestDouble(const std::string& digits, int exponent10, double candidate);

}  // namespace grovan::testing
