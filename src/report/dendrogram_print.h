// Printing the dendrogram: one row per case with its glyphs, the distance
// axis, the ticks, the scale values and the caption.
#pragma once

#include "core/workspace.h"
#include "io/print_statement.h"
#include "report/dendrogram_state.h"

namespace grovan {

// Lays out the dendrogram in `dendrogram`, then prints it.
void drawDendrogram(Workspace& ws, DendrogramState& dendrogram, PrintStatements& out);

// Prints the dendrogram that layoutDendrogram left in the workspace and in
// `dendrogram`, ending at printer column 0.  The " * 10" note follows for
// Ward's method.
void printDendrogram(Workspace& ws, DendrogramState& dendrogram, PrintStatements& out);

}  // namespace grovan
