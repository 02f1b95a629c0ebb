// Printing the dendrogram: one row per case with its glyphs, the distance
// axis, the ticks, the scale values and the caption.
#pragma once

#include "core/workspace.h"
#include "io/print_statement.h"

namespace grovan {

// Lays out the dendrogram, then prints it.
void drawDendrogram(Workspace& ws, PrintStatements& out);

// Prints the dendrogram that layoutDendrogram left in the workspace, ending
// at printer column 0.  The " * 10" note follows for Ward's method.
void printDendrogram(Workspace& ws, PrintStatements& out);

}  // namespace grovan
