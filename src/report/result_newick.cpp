#include "report/result_newick.h"

#include <string_view>
#include <utility>
#include <vector>

#include "report/result_json.h"

namespace grovan {

namespace {

bool needsQuotes(std::string_view name) {
  return name.empty() || name.find_first_of(" \t()[]':;,") != std::string_view::npos;
}

void appendName(std::string& out, std::string_view name) {
  if (!needsQuotes(name)) {
    out.append(name);
    return;
  }
  out += '\'';
  for (char c : name) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
}

}  // namespace

std::string newickRecord(const AnalysisResult& result, std::span<const std::string> names) {
  const auto n = static_cast<std::int32_t>(names.size());
  const auto parts = clusterParts(result.merges, n, result.rows);
  const std::size_t nodes = names.size() + result.merges.size();
  // level[x] of every node x, 0 for a case; parent[x], -1 for the root.
  std::vector<double> level(nodes, 0.0);
  std::vector<std::int32_t> parent(nodes, -1);
  for (std::size_t k = 0; k < result.merges.size(); ++k) {
    const auto x = static_cast<std::int32_t>(names.size() + k);
    level[static_cast<std::size_t>(x)] = result.merges[k].level;
    parent[static_cast<std::size_t>(result.merges[k].a)] = x;
    parent[static_cast<std::size_t>(result.merges[k].b)] = x;
  }
  std::string out;
  out.reserve(names.size() * 32);
  // A node is entered (0), then has written its upper part (1), then its
  // lower part (2).  A stack instead of recursion: a chain of merges is as
  // deep as the cases are many.
  std::vector<std::pair<std::int32_t, int>> pending;
  if (nodes > 0) pending.emplace_back(static_cast<std::int32_t>(nodes - 1), 0);
  while (!pending.empty()) {
    auto& [x, stage] = pending.back();
    const auto node = static_cast<std::size_t>(x);
    if (x < n || stage == 2) {
      if (x < n)
        appendName(out, names[node]);
      else
        out += ')';
      if (parent[node] >= 0) {
        out += ':';
        appendJsonNumber(out, level[static_cast<std::size_t>(parent[node])] - level[node]);
      }
      pending.pop_back();
      continue;
    }
    const auto& [upper, lower] = parts[node - names.size()];
    out += stage == 0 ? '(' : ',';
    const std::int32_t next = stage == 0 ? upper : lower;
    ++stage;
    pending.emplace_back(next, 0);
  }
  out += ";\n";
  return out;
}

}  // namespace grovan
