/*
 * Holds ten named rows of four values as doubles and copies them into a workspace, narrowing each
 * to float. A second function standardises the filled workspace too, so a test can start from
 * either state.
 */
#include "support/case_values.h"

#include <string>

#include "cluster/standardise.h"

namespace grovan {

const std::array<CaseRow, 10> CASE_VALUE_ROWS = {{
    {"ROMANS", {66.78, 24.39, 5.88, 2.94}},
    {"1stCORR", {67.62, 24.24, 5.58, 2.55}},
    {"2ndCOR", {60.19, 26.96, 8.78, 4.08}},
    {"GALAT", {68.45, 25.67, 2.67, 3.21}},
    {"PHILIP", {41.18, 28.43, 18.63, 11.76}},
    {"COLOS", {28.40, 39.51, 20.99, 11.11}},
    {"1stTHES", {41.98, 28.40, 9.88, 23.46}},
    {"1stTIM", {46.23, 35.85, 8.49, 9.43}},
    {"2ndTIM", {51.41, 31.82, 12.50, 4.55}},
    {"HEBRW", {50.00, 30.32, 11.94, 7.74}},
}};

void fillCaseValues(Workspace& ws) {
  for (long i = 1; i <= 10; ++i) {
    const CaseRow& row = CASE_VALUE_ROWS[static_cast<std::size_t>(i - 1)];
    ws.caseName(i) = std::string(row.name);
    for (long j = 1; j <= 4; ++j) {
      // One 1-based index addresses the matrix, the ten cases of a variable side by side: case 3
      // of variable 2 goes to 3 + 1 * 10 = 13.
      ws.dataMatrix(i + (j - 1) * 10) =
          static_cast<float>(row.values[static_cast<std::size_t>(j - 1)]);
    }
  }
}

Workspace standardisedCaseWorkspace() {
  Workspace ws(10, 4);
  fillCaseValues(ws);
  standardiseVariables(ws);
  return ws;
}

}  // namespace grovan
