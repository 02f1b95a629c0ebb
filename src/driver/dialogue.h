// The dialogue of the main program: the menus, the answers, one analysis
// after another, and the closing question.
#pragma once

#include "core/workspace.h"
#include "devices/console.h"
#include "io/print_statement.h"

namespace grovan {

// Runs analyses until the closing question is answered "N" or "n", which
// raises the stop; never returns normally.  Every fault on the way ends
// it too.
[[noreturn]] void runAnalyses(Workspace& ws, Console& console, PrintStatements& output);

// One analysis on the standardised data from the answers already given:
// the dissimilarities, the header, the agglomeration and the rest of the
// report, all on the printer.
void runAnalysis(Workspace& ws, PrintStatements& output);

}  // namespace grovan
