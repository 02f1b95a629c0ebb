// Templates: literal text with fields that lay out one item each.
//
//   "\      \"         a string field; its width is 2 + the blanks between
//                      the two backslashes (8 here)
//   "######.####"      a numeric field of p "#", a point and q "#" (the
//                      point and the q run may be left out; ".##" is p = 0)
//
// Everything else in a template is literal text, written as it stands.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/arithmetic.h"

namespace grovan {

enum class FieldKind { None, String, Numeric };

struct TemplateField {
  FieldKind kind = FieldKind::None;
  int width = 0;          // columns of the field in the template
  int integerDigits = 0;  // p: the "#" before the point
  int decimals = 0;       // q: the "#" after it
  bool hasPoint = false;
};

// One step of reading a template from a position: the literal text up to
// the next field, that field (kind None when the template has no more), and
// the position just after the field.
struct TemplatePiece {
  std::string_view literal;
  TemplateField field;
  std::size_t next = 0;
};

TemplatePiece readTemplate(std::string_view pattern, std::size_t position);

// The characters of one field.  Every field the program's templates hold
// fits `characters`, so that laying it out neither allocates nor goes
// through a string; a wider field goes into `wide`, which keeps its buffer
// from one field to the next.
struct FieldText {
  static constexpr std::size_t CAPACITY = 40;
  char characters[CAPACITY];
  std::size_t length = 0;
  std::string wide;
  bool isWide = false;

  std::string_view view() const {
    return isWide ? std::string_view(wide) : std::string_view(characters, length);
  }
};

// The characters of one field for one item, one entry for each kind of
// field, into `out` (replacing what it held).
//
// A string field holds the first `width` characters of the text, padded
// with blanks to `width` characters; a UTF-8 character (its lead byte and
// the continuation bytes after it) is one character.
void layoutTemplateItem(const TemplateField& field, std::string_view text, FieldText& out);

// A numeric field holds the value rounded (half away from zero, from its
// exact decimal value) to q decimals, right-aligned in p columns before
// the point, with "0" before the point when there is room and "-" for a
// negative value; a value too wide for the field is marked with "%" and
// printed wider, or in exponent form when it exceeds the field by more
// than four characters.
void layoutTemplateItem(const TemplateField& field, Real32 value, FieldText& out);

// A numeric field laid out digit by digit from the full expansion: the
// layout of fields too wide for the leading digits of a value (p + q above
// 14, or p = 0), and the reference the faster layout is tested against.
void layoutNumericByDigits(const TemplateField& field, Real32 value, std::string& out);

}  // namespace grovan
