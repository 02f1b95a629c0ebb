/*
 * Turns the workspace's merges into numbered clusters and then into a leaf order. mergeStepsOf
 * copies the steps out of the workspace, linkageOf renumbers them, clusterParts decides which part
 * of each merge stands above the other, and treeLeafOrder walks those parts. Cases count from 1 in
 * the steps and from 0 afterwards, where cluster caseCount + k is the one made by step k.
 */
#include "report/result_linkage.h"

#include <algorithm>
#include <string>

#include "core/fault.h"

namespace grovan {

namespace {

[[noreturn]] void badStep(std::size_t k, const char* what) {
  defect("result linkage: merge step " + std::to_string(k) + ": " + what);
}

}  // namespace

std::vector<MergeStep> mergeStepsOf(Workspace& ws) {
  std::vector<MergeStep> steps;
  // Without the max, zero cases would turn -1 into a huge unsigned size.
  steps.reserve(static_cast<std::size_t>(std::max(ws.CASE_COUNT - 1, 0)));
  for (long k = 1; k < ws.CASE_COUNT; ++k) {
    const std::int32_t absorbed = ws.mergeOrder(k);
    // Checked before the case is used as an index. Case 1 is never absorbed, because a partner
    // must have a smaller number.
    if (absorbed < 2 || absorbed > ws.CASE_COUNT)
      badStep(static_cast<std::size_t>(k - 1), "no case");
    steps.push_back({absorbed, static_cast<std::int32_t>(wholeNumber(ws.mergePartner(absorbed))),
                     ws.mergeLevel(absorbed)});
  }
  return steps;
}

// With 3 cases and steps absorbing 3 into 1, then 2 into 1, the rows are (0, 2) of size 2, which
// becomes cluster 3, and (1, 3) of size 3, which becomes cluster 4.
std::vector<LinkageRow> linkageOf(std::span<const MergeStep> steps, int caseCount) {
  const auto n = static_cast<std::size_t>(caseCount);
  if (steps.size() + 1 != std::max<std::size_t>(n, 1)) badStep(steps.size(), "not N - 1 steps");
  // cluster[c] is the number of the cluster that case c + 1 represents
  // while it is active, -1 once it has been absorbed; size[c] its cases.
  std::vector<std::int32_t> cluster(n), size(n, 1);
  for (std::size_t c = 0; c < n; ++c) cluster[c] = static_cast<std::int32_t>(c);
  std::vector<LinkageRow> rows;
  rows.reserve(steps.size());
  for (std::size_t k = 0; k < steps.size(); ++k) {
    const MergeStep& step = steps[k];
    // Together these tests put both numbers in 1..caseCount, so the two indexes below stay within
    // the vectors.
    if (step.partner < 1 || step.partner >= step.absorbed || step.absorbed > caseCount)
      badStep(k, "cases out of order");
    const auto high = static_cast<std::size_t>(step.absorbed - 1);
    const auto low = static_cast<std::size_t>(step.partner - 1);
    if (cluster[high] < 0 || cluster[low] < 0) badStep(k, "a case merged twice");
    const std::int32_t a = std::min(cluster[low], cluster[high]);
    const std::int32_t b = std::max(cluster[low], cluster[high]);
    size[low] += size[high];
    rows.push_back({a, b, step.level, size[low]});
    // The partner's slot now stands for the merged cluster, so later steps that name this case
    // find the new number.
    cluster[low] = static_cast<std::int32_t>(n + k);
    cluster[high] = -1;
  }
  return rows;
}

std::vector<std::pair<std::int32_t, std::int32_t>> clusterParts(
    std::span<const LinkageRow> merges, int caseCount, std::span<const std::int32_t> rows) {
  const auto n = static_cast<std::size_t>(caseCount);
  std::vector<std::pair<std::int32_t, std::int32_t>> parts;
  parts.reserve(merges.size());
  // Without printed rows the smaller cluster number comes first.
  if (rows.empty()) {
    for (const LinkageRow& row : merges) parts.emplace_back(row.a, row.b);
    return parts;
  }
  // first[x]: the first row that a case of cluster x stands on.
  std::vector<std::int32_t> first(n + merges.size());
  for (std::size_t p = 0; p < rows.size(); ++p)
    first[static_cast<std::size_t>(rows[p])] = static_cast<std::int32_t>(p);
  for (std::size_t k = 0; k < merges.size(); ++k) {
    const std::int32_t a = merges[k].a, b = merges[k].b;
    const std::int32_t firstA = first[static_cast<std::size_t>(a)];
    const std::int32_t firstB = first[static_cast<std::size_t>(b)];
    parts.push_back(firstA <= firstB ? std::pair{a, b} : std::pair{b, a});
    // Filled in step order, since a later merge may name cluster n + k. For merges (0, 2), (1, 3)
    // and rows 2, 0, 1, the parts become (2, 0) and (3, 1).
    first[n + k] = std::min(firstA, firstB);
  }
  return parts;
}

std::vector<std::int32_t> treeLeafOrder(
    std::span<const std::pair<std::int32_t, std::int32_t>> parts, int caseCount) {
  std::vector<std::int32_t> order;
  if (caseCount < 1) return order;
  order.reserve(static_cast<std::size_t>(caseCount));
  // Depth first from the root, the upper part first; a stack instead of
  // recursion, since a chain of merges is as deep as the cases are many.
  std::vector<std::int32_t> pending{static_cast<std::int32_t>(caseCount - 1 + parts.size())};
  // The start is the last cluster made: 3 cases and 2 merges give 4. A single case gives 0,
  // already a leaf.
  while (!pending.empty()) {
    const std::int32_t x = pending.back();
    pending.pop_back();
    if (x < caseCount) {
      order.push_back(x);
    } else {
      const auto& [upper, lower] = parts[static_cast<std::size_t>(x - caseCount)];
      // The lower part goes in first, so that the upper one is popped next. Parts (2, 0) and (3,
      // 1) give the order 2, 0, 1.
      pending.push_back(lower);
      pending.push_back(upper);
    }
  }
  return order;
}

}  // namespace grovan
