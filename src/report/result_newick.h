// One analysis as a tree in Newick form, one line ending in ";".
//
// A leaf is its case's whole name, in single quotes (a quote inside
// doubled) when it is empty or holds a blank, a tab or any of ()[]':;, .
// Every node but the root has a branch length: its parent's level less its
// own, a case's own level being 0, so that every leaf lies at the depth of
// the root's level and the path between two cases is twice the level at
// which they met.  A tree whose levels go down has negative lengths.  The
// two parts of a cluster stand in the order of `clusterParts`: as the
// printed dendrogram has them, top first, when there is one.
#pragma once

#include <span>
#include <string>

#include "report/result_record.h"

namespace grovan {

// The tree and its line end.
std::string newickRecord(const AnalysisResult& result, std::span<const std::string> names);

}  // namespace grovan
