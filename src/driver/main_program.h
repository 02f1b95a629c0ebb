// The whole program: the command line, the devices, start-up, the
// analyses and the report with which every run ends.
#pragma once

#include "driver/case_table.h"

namespace grovan {

// The size of the built-in data set: every array is sized from these.
inline constexpr int CASE_COUNT = CASE_TABLE_CASES;
inline constexpr int VARIABLE_COUNT = CASE_TABLE_VARIABLES;

// Runs grovan with the given command line and returns its exit code (it
// may also end the process by re-raising a SIGINT that broke it off).
int runMain(int argc, char** argv);

}  // namespace grovan
