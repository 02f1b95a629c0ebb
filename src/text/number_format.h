// The text of a plain number item: a sign character ("-" or a blank) and
// at most seven significant digits, in the plain form (" 100", "-2.5",
// " .001") or the exponent form (" 1.234568E+07", " 1E-08").  The blank
// that follows a number item is the print statement's business.
#pragma once

#include <string_view>

#include "core/arithmetic.h"

namespace grovan {

// The characters of a number item in a buffer of its own, with room left
// for the item's trailing blank (and for the formatting's own wide copies).
struct NumberText {
  static constexpr int CAPACITY = 24;
  char characters[CAPACITY];
  int length = 0;

  std::string_view view() const { return {characters, static_cast<std::size_t>(length)}; }
};

// Seven significant digits of the exact decimal value, the 8th digit
// rounding the 7th up when it is 5 or more; trailing zeros dropped.  Zero
// of either sign gives " 0".  At most 13 characters.
NumberText formatNumber(Real32 value);

}  // namespace grovan
