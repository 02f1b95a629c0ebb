/*
 * Copies the characters that formatNumber and layoutTemplateItem produce into strings, which own
 * their bytes and so outlast the local FieldText that the views point into.
 */
#include "support/text_forms.h"

#include "text/number_format.h"

namespace grovan::testing {

std::string numberString(Real32 value) { return std::string(formatNumber(value).view()); }

std::string fieldString(const TemplateField& field, std::string_view text) {
  FieldText out;
  layoutTemplateItem(field, text, out);
  return std::string(out.view());
}

std::string fieldString(const TemplateField& field, Real32 value) {
  FieldText out;
  layoutTemplateItem(field, value, out);
  return std::string(out.view());
}

}  // namespace grovan::testing
