// The values of the built-in data set, written into a workspace directly
// (without the loader), each the nearest float of the nearest double of its
// decimal text: what the item conversion gives for the same text.
#pragma once

#include <array>
#include <string_view>

#include "core/workspace.h"

namespace grovan {

struct CaseRow {
  std::string_view name;
  std::array<double, 4> values;
};

extern const std::array<CaseRow, 10> CASE_VALUE_ROWS;

// Fills caseName and dataMatrix of a workspace of 10 cases and 4 variables.
void fillCaseValues(Workspace& ws);

// A 10 x 4 workspace with the built-in data, standardised.
Workspace standardisedCaseWorkspace();

}  // namespace grovan
