// The item conversions: a number or a text read from an answer line (or
// from the built-in data set) at a position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/arithmetic.h"

namespace grovan {

// Why readNumberItem refused the line; None when it converted.
enum class ItemRefusal { None, Overflow, TypeMismatch };

struct NumberItem {
  Real32 value = 0;
  std::size_t end = 0;  // the position after the item
  ItemRefusal refusal = ItemRefusal::None;
  bool hasDigit = false;  // the item holds at least one digit of its base
};

struct TextItem {
  std::string text;
  std::size_t end = 0;  // the position after the item (after a closing quote)
};

// readNumberItem: blanks anywhere, sign, digits with one point, an exponent
// with E or D, the type marks ! # % &, the prefixed forms &H &O &.  What
// follows the item is the caller's to examine.
NumberItem readNumberItem(std::string_view line, std::size_t position);

// The double nearest to the whole number of the decimal digits (at most
// 18, the first not 0) times 10^scale, ties to even: the first rounding of
// a number item, before the one to Real32.
double nearestDouble(std::string_view digits, std::int64_t scale);

// readTextItem: leading blanks skipped; a quoted text, or a text up to a
// comma with its trailing spaces removed.
TextItem readTextItem(std::string_view line, std::size_t position);

// The message a refusal shows: "Overflow", "Type mismatch".
std::string_view refusalMessage(ItemRefusal refusal);

}  // namespace grovan
