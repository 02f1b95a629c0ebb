// The printed report of one analysis: the title with the method and the
// metric, then the irregularity count, the link table and the dendrogram.
#pragma once

#include "core/workspace.h"
#include "io/print_statement.h"
#include "report/dendrogram_state.h"

namespace grovan {

// Two empty lines, the title, the method line and the metric line.  A code
// that equals none of the whole-number codes prints no line of its own.
void printReportHeader(Workspace& ws, PrintStatements& out);

// The IER line; then, when IER is not 0, "*** DENDROGRAM NOT VALID ***" and
// nothing more.  Otherwise the link table, the dendrogram and the form feed.
// For Ward's method every level is divided by 10 after its table line, so
// that the dendrogram draws the tenths.  The dendrogram is laid out in
// `dendrogram`, which is for the workspace's case count.
void printReportBody(Workspace& ws, DendrogramState& dendrogram, PrintStatements& out);

}  // namespace grovan
