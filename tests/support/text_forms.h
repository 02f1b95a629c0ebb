// The texts of number items and template fields as strings, for tests that
// compare them with expected texts; the program itself lays them out into
// buffers of their own.
#pragma once

#include <string>
#include <string_view>

#include "core/arithmetic.h"
#include "text/template_layout.h"

namespace grovan::testing {

// formatNumber's characters.
std::string numberString(Real32 value);

// layoutTemplateItem's characters for a string field and a numeric field.
std::string fieldString(const TemplateField& field, std::string_view text);
std::string fieldString(const TemplateField& field, Real32 value);

}  // namespace grovan::testing
