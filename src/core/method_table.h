// The clustering methods and the distance functions, each named once.
//
// A method or metric is chosen by a Real32 code that the operator types,
// and a code need not be a whole number: every rule below is an equality
// or an ordering test of the stored code, never a rounding.  A code that
// equals no entry's code is no method: it has no menu or report line of
// its own, and where a rule must still say something about it (whether the
// metric is forced), the entry just below it speaks for it.  The
// agglomeration alone rounds the code to pick its formula.
//
// The tables are in code order, the codes 1, 2, 3, ... without gaps; the
// menus show the entries in that order.
#pragma once

#include <array>
#include <string_view>

#include "core/arithmetic.h"

namespace grovan {

struct MethodEntry {
  Real32 code;
  std::string_view menuLine;    // shown in the method menu
  std::string_view reportLine;  // the report's method line (ALPHA follows it where asked)
  std::string_view name;        // the method's name in result files
  bool forcesMetric;            // the metric is FORCED_METRIC, not asked
  bool asksAlpha;               // ALPHA is asked for and printed after the report line
};

struct MetricEntry {
  Real32 code;
  std::string_view menuLine;    // shown in the distance menu
  std::string_view reportLine;  // the report's metric line
  std::string_view name;        // the metric's name in result files
};

// "STRAEGY" on the flexible strategy's report line (and so in its name) is
// spelt as the program has always printed it; reports are compared to the
// byte, so it stays.
inline constexpr std::array<MethodEntry, 8> METHODS = {{
    {1, "  (1) SINGLE LINK", " SINGLE LINK", "SINGLE LINK", false, false},
    {2, "  (2) COMPLETE LINK", " COMPLETE LINK", "COMPLETE LINK", false, false},
    {3, "  (3) AVERAGE LINK", " AVERAGE LINK", "AVERAGE LINK", false, false},
    {4, "  (4) WEIGHTED AVERAGE LINK", " WEIGHTED AVERAGE LINK", "WEIGHTED AVERAGE LINK", false,
     false},
    {5, "  (5) MEDIAN METHOD", " MEDIAN METHOD", "MEDIAN METHOD", true, false},
    {6, "  (6) CENTROID METHOD", " CENTROID METHOD", "CENTROID METHOD", true, false},
    {7, "  (7) WARD'S METHOD", " WARD'S METHOD", "WARD'S METHOD", true, false},
    {8, "  (8) FLEXIBLE STRATEGY", " FLEXIBLE STRAEGY, ALPHA= ", "FLEXIBLE STRAEGY", false, true},
}};

// The trailing blank of the third menu line is the program's own.
inline constexpr std::array<MetricEntry, 3> METRICS = {{
    {1, "  (1) L1 METRIC (CITY-BLOCK METRIC)", " L1 METRIC", "L1 METRIC"},
    {2, "  (2) L2 METRIC (EUCLIDEAN DISTANCE)", " L2 METRIC", "L2 METRIC"},
    {3, "  (3) L-inf METRIC ", " L-inf METRIC", "L-inf METRIC"},
}};

// The codes that more than the menus and the report tell apart.
inline constexpr Real32 CITY_BLOCK_METRIC = METRICS[0].code;
inline constexpr Real32 EUCLIDEAN_METRIC = METRICS[1].code;
inline constexpr Real32 MAXIMUM_METRIC = METRICS[2].code;
// Ward's method works on squared Euclidean distances, and its levels are
// printed in tenths in the dendrogram.
inline constexpr Real32 WARD_METHOD = METHODS[6].code;
// The metric of every method that forces it.
inline constexpr Real32 FORCED_METRIC = EUCLIDEAN_METRIC;

// The accepted answers to the menus: every code from the first entry's to
// the last entry's, both included.
inline constexpr Real32 FIRST_METHOD = METHODS.front().code;
inline constexpr Real32 LAST_METHOD = METHODS.back().code;
inline constexpr Real32 FIRST_METRIC = METRICS.front().code;
inline constexpr Real32 LAST_METRIC = METRICS.back().code;

// The entry whose code equals `code`, or nullptr: a fractional or NaN code
// names no method.
constexpr const MethodEntry* methodEntry(Real32 code) {
  for (const MethodEntry& method : METHODS)
    if (method.code == code) return &method;
  return nullptr;
}

constexpr const MetricEntry* metricEntry(Real32 code) {
  for (const MetricEntry& metric : METRICS)
    if (metric.code == code) return &metric;
  return nullptr;
}

// Whether the metric is FORCED_METRIC rather than asked, for an accepted
// method code: the entry at or just below the code decides, so that 7.5
// forces it like 7 and 4.5 asks like 4.
constexpr bool metricIsForced(Real32 code) {
  bool forced = false;
  for (const MethodEntry& method : METHODS)
    if (method.code <= code) forced = method.forcesMetric;
  return forced;
}

// Whether ALPHA is asked for this method code (only an entry's own code
// asks).
constexpr bool asksAlpha(Real32 code) {
  const MethodEntry* method = methodEntry(code);
  return method != nullptr && method->asksAlpha;
}

}  // namespace grovan
