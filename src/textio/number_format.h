// The text of a plain number item: a sign character ("-" or a blank) and
// at most seven significant digits, in the plain form (" 100", "-2.5",
// " .001") or the exponent form (" 1.234568E+07", " 1E-08").  The blank
// that follows a number item is the print statement's business.
#pragma once

#include <string>

#include "textio/arithmetic.h"

namespace grovan {

// Seven significant digits of the exact decimal value, the 8th digit
// rounding the 7th up when it is 5 or more; trailing zeros dropped.  Zero
// of either sign gives " 0".  The result (13 characters at most) fits the
// string's own small buffer, so no call allocates.
std::string formatNumber(Real32 value);

}  // namespace grovan
