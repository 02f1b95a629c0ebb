// The built-in data set and its loader.
//
// The ten cases are held as text, two cases a line, and converted at
// start-up with the same item conversions that read the operator's answers,
// so that every value is exactly what an answer of the same text would give.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "core/workspace.h"

namespace grovan {

// The shape of the built-in data set.
inline constexpr int CASE_TABLE_CASES = 10;
inline constexpr int CASE_TABLE_VARIABLES = 4;

// Five lines of two cases each: a name and four values, every item preceded
// by one blank, items separated by commas.
extern const std::array<std::string_view, 5> BUILT_IN_CASE_LINES;

// Reads BUILT_IN_CASE_LINES into caseName(1..CASE_COUNT) and dataMatrix,
// the value of variable j for case i going to index i + (j - 1) * CASE_COUNT.
void loadCaseTable(Workspace& ws);

// The same from any table of lines, CASE_COUNT cases of VARIABLE_COUNT
// values.  After each item blanks are passed over; a comma or the end of the
// line ends it.  A table that does not hold exactly the items the workspace
// needs, or an item that does not convert, is a defect of the program:
// defect() ends it.
void loadCaseTable(Workspace& ws, std::span<const std::string_view> lines);

}  // namespace grovan
