// The dialogue of the main program: the menus, the answers, one analysis
// after another, and the closing question.
#pragma once

#include "core/workspace.h"
#include "devices/console.h"
#include "driver/work_progress.h"
#include "io/print_statement.h"
#include "report/dendrogram_state.h"
#include "report/result_files.h"

namespace grovan {

// Runs analyses until the closing question is answered "N" or "n", which
// raises the stop; never returns normally.  Every fault on the way ends
// it too.  Each analysis goes to the result files too, when there are any;
// the progress, when given, watches each analysis's long work.  The
// dendrogram's tables are made once, before the first menu, and serve every
// analysis.
[[noreturn]] void runAnalyses(Workspace& ws, Console& console, PrintStatements& output,
                              ResultFiles* results = nullptr, WorkProgress* progress = nullptr);

// One analysis on the standardised data from the answers already given:
// the dissimilarities, the header, the agglomeration and the rest of the
// report, all on the printer; then its result into the result files.  The
// progress, when given, shows how far the dissimilarities and the
// agglomeration are, and a break ends them.
void runAnalysis(Workspace& ws, DendrogramState& dendrogram, PrintStatements& output,
                 ResultFiles* results = nullptr, WorkProgress* progress = nullptr);

}  // namespace grovan
