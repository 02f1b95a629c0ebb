// The merges of one analysis as other tools number them, and the tree
// they make.
//
// Cases are numbered from 0 in input order (case i of the workspace is
// i - 1), and the cluster made at step k, counted from 0, is N + k.  A row
// [a, b, level, size] of the linkage names the two clusters merged at its
// step, a < b, the stored level of the merge and the number of cases in the
// new cluster: the linkage matrix that numerical libraries take.  The rows
// stand in the order of the steps.  Every cluster but the last is merged
// exactly once, at a later step than the one that made it.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "core/workspace.h"

namespace grovan {

// One step of the agglomeration: case `absorbed` (1..N) joined the cluster
// of case `partner` (1..absorbed-1) at `level`.
struct MergeStep {
  std::int32_t absorbed;
  std::int32_t partner;
  Real32 level;
};

struct LinkageRow {
  std::int32_t a;
  std::int32_t b;
  Real32 level;
  std::int32_t size;
};

// The steps of the last agglomeration, in the order it made them, from
// mergeOrder, mergePartner and mergeLevel.  Call it before the report body,
// which rewrites the levels.
std::vector<MergeStep> mergeStepsOf(Workspace& ws);

// The linkage of caseCount cases merged by `steps`.  Steps that do not
// merge two separate clusters, caseCount - 1 times, are a defect of the
// caller (defect()).
std::vector<LinkageRow> linkageOf(std::span<const MergeStep> steps, int caseCount);

// The two parts of each cluster N + k, in the order a drawing stands them
// top to bottom: by the first position in `rows` (cases from 0, top to
// bottom) that a case of each part takes.  Without rows: a, then b.
std::vector<std::pair<std::int32_t, std::int32_t>> clusterParts(std::span<const LinkageRow> merges,
                                                                int caseCount,
                                                                std::span<const std::int32_t> rows);

// The cases from 0, top to bottom, as a drawing of the tree with the parts
// of `clusterParts` stands them: no two of its links cross.  Where every
// cluster's cases stand together in `rows`, it is `rows` itself.
std::vector<std::int32_t> treeLeafOrder(
    std::span<const std::pair<std::int32_t, std::int32_t>> parts, int caseCount);

}  // namespace grovan
