// The dissimilarities of every pair of cases, into the packed triangle.
//
// Invariants:
//   - every cell is its own pair's running value, stored after every
//     variable in variable order: no cell depends on another, so the
//     columns may be shared out among threads in any way, and every cell
//     is the same for every team size;
//   - data within the safe bounds are stored without the overflow test;
//     beyond them every store is tested, by the calling thread alone, in
//     pair order;
//   - a Euclidean cell is the root of its stored sum, rounded once.
#include "cluster/dissimilarity.h"

#include <algorithm>
#include <array>
#include <cmath>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "core/method_table.h"

namespace grovan {
namespace {

// Data within these bounds cannot make a running value overflow.  Every
// difference is then at most 2^51 in magnitude, its square at most 2^102,
// and every running value at most v x 2^102 after v variables: rounding to
// nearest never passes a bound that is itself representable, and v x 2^102
// is, for v up to 2^24.  With at most 2^20 variables that stays below
// 2^122, far under the overflow limit of store(); a NaN or an infinity
// fails the test.
constexpr Real32 SAFE_MAGNITUDE = 0x1p50f;
constexpr long SAFE_VARIABLES = 1L << 20;

bool storesCannotOverflow(Workspace& ws) {
  if (ws.VARIABLE_COUNT > SAFE_VARIABLES) return false;
  bool within = true;
  const long values = static_cast<long>(ws.CASE_COUNT) * ws.VARIABLE_COUNT;
  for (long k = 1; k <= values; ++k) within &= std::fabs(ws.dataMatrix(k)) <= SAFE_MAGNITUDE;
  return within;
}

// The rounding of store(); without its overflow test where the data are
// known to be within the safe bounds, where the test always passes.
template <bool checked>
Real32 storeValue(Extended value) {
  if constexpr (checked) return store(value);
  return static_cast<Real32>(value);
}

enum class Metric { CityBlock, Euclidean, Maximum, None };

// The three codes are separate equality tests on the stored code; a code
// that is none of them leaves every value at 0.
Metric metricOf(Real32 code) {
  if (code == CITY_BLOCK_METRIC) return Metric::CityBlock;
  if (code == EUCLIDEAN_METRIC) return Metric::Euclidean;
  if (code == MAXIMUM_METRIC) return Metric::Maximum;
  return Metric::None;
}

// The pairs (i, j) of one j are worked on in blocks: every pair keeps its
// own running value, stored after every variable in variable order, but the
// pairs of a block advance together, so that their rounding chains overlap.
constexpr long PAIR_BLOCK = 8;

// The running values of the pairs (i, j) for i = first .. first+count-1,
// advanced variable by variable.  caseI and caseJ point at the values of
// case first and case j for the first variable; a variable's values lie
// caseCount cells after the previous one's.  A full block's count is known
// at compile time (fixedCount), and its pairs' steps follow one another
// unrolled.
template <Metric metric, bool checked, long fixedCount>
void sumBlock(const Real32* caseI, const Real32* caseJ, long caseCount, long variables, long count,
              Real32* pairSum) {
  const long pairs = fixedCount > 0 ? fixedCount : count;
  for (long v = 0; v < variables; ++v) {
    const Extended xj = caseJ[v * caseCount];
    const Real32* xi = caseI + v * caseCount;
#pragma GCC unroll 8
    for (long b = 0; b < pairs; ++b) {
      const Extended d = Extended{xi[b]} - xj;  // case i minus case j
      if constexpr (metric == Metric::CityBlock)
        pairSum[b] = storeValue<checked>(magnitude(d) + pairSum[b]);
      if constexpr (metric == Metric::Euclidean)
        pairSum[b] = storeValue<checked>(d * d + pairSum[b]);
      if constexpr (metric == Metric::Maximum) {
        const Real32 t = storeValue<checked>(magnitude(d));
        if (pairSum[b] < t) pairSum[b] = t;
      }
    }
  }
}

// The cells of a block: its sums, or their roots.
template <bool rooted>
inline void storeCells(const Real32* pairSum, long count, Real32* cells) {
  for (long b = 0; b < count; ++b) cells[b] = rooted ? storedSquareRoot(pairSum[b]) : pairSum[b];
}

#if defined(__x86_64__)
// A full block's roots four at a time: each lane of the SSE root is the
// correctly rounded root of its value, the same as storedSquareRoot()
// gives one at a time.  A value below 0 or a NaN (never met: the sums are
// sums of squares, each stored) goes the one-at-a-time way, which raises.
template <>
inline void storeCells<true>(const Real32* pairSum, long count, Real32* cells) {
  static_assert(PAIR_BLOCK % 4 == 0);
  if (count != PAIR_BLOCK) {
    for (long b = 0; b < count; ++b) cells[b] = storedSquareRoot(pairSum[b]);
    return;
  }
  const __m128 zero = _mm_setzero_ps();
  __m128 outside = zero;
  for (long b = 0; b < PAIR_BLOCK; b += 4)
    outside = _mm_or_ps(outside, _mm_cmpnge_ps(_mm_loadu_ps(pairSum + b), zero));
  if (_mm_movemask_ps(outside) != 0) [[unlikely]] {
    for (long b = 0; b < count; ++b) cells[b] = storedSquareRoot(pairSum[b]);
    return;
  }
  for (long b = 0; b < PAIR_BLOCK; b += 4)
    _mm_storeu_ps(cells + b, _mm_sqrt_ps(_mm_loadu_ps(pairSum + b)));
}
#endif

// The cells of columns firstColumn .. lastColumn - 1 of the triangle: of
// each column j the pairs (1, j) .. (j - 1, j), whose cells follow one
// another.
template <Metric metric, bool checked, bool rooted>
void computeColumns(const Real32* data, long n, long variables, Real32* triangle, long firstColumn,
                    long lastColumn) {
  for (long j = firstColumn; j < lastColumn; ++j) {
    Real32* cells = triangle + (triangleIndex(1, j) - 1);
    for (long first = 1; first < j; first += PAIR_BLOCK) {
      const long count = std::min(PAIR_BLOCK, j - first);
      Real32 pairSum[PAIR_BLOCK] = {};
      if constexpr (metric != Metric::None) {
        const Real32* caseI = data + (first - 1);
        const Real32* caseJ = data + (j - 1);
        if (count == PAIR_BLOCK) {
          sumBlock<metric, checked, PAIR_BLOCK>(caseI, caseJ, n, variables, count, pairSum);
        } else {
          sumBlock<metric, checked, 0>(caseI, caseJ, n, variables, count, pairSum);
        }
      }
      storeCells<rooted>(pairSum, count, cells + (first - 1));
    }
  }
}

// The columns are done in rounds of about ROUND_STEPS pair-variables
// each: some 20 ms on one thread at the slowest (the checked stores), so
// that a watch that ends the work ends it within a few hundredths of a
// second, and long enough that the rounds' hand-overs cost nothing to
// speak of.  A round is at least one column.
constexpr long ROUND_STEPS = 1L << 24;
// What a pair-variable costs one thread, for membersFor(): measured with
// BM_Dissimilarities (bench/engine_bench.cpp) on the machine of
// docs/performance.md.
constexpr double PAIR_STEP_NANOSECONDS = 0.5;
// Chunks per member, so that a member the machine holds up holds up only a
// small part of the round.
constexpr int CHUNKS_PER_MEMBER = 8;

// The columns first .. last - 1 of the triangle, shared out among
// `members` members of `team` in `chunks` chunks of contiguous columns:
// chunk c starts at the first column before which lie at least c / chunks
// of the round's pairs (column j holds j - 1 of them).  A chunk may be
// empty.
struct Round {
  long first, last;
  int members;
};

template <Metric metric, bool checked, bool rooted>
void computeRound(const Real32* data, long n, long variables, Real32* triangle, const Round& round,
                  WorkerTeam* team) {
  const long columns = round.last - round.first;
  const int chunks = static_cast<int>(std::min<long>(
      {long{round.members} * CHUNKS_PER_MEMBER, columns, long{WorkerTeam::MAX_CHUNKS}}));
  if (team == nullptr || round.members < 2 || chunks < 2) {
    computeColumns<metric, checked, rooted>(data, n, variables, triangle, round.first, round.last);
    return;
  }
  std::array<long, WorkerTeam::MAX_CHUNKS + 1> firsts;
  const long before = triangleIndex(1, round.first);
  const long pairs = triangleIndex(1, round.last) - before;
  long j = round.first;
  for (int c = 0; c < chunks; ++c) {
    const long share = pairs / chunks * c + pairs % chunks * c / chunks;
    while (triangleIndex(1, j) - before < share) ++j;
    firsts[static_cast<std::size_t>(c)] = j;
  }
  firsts[static_cast<std::size_t>(chunks)] = round.last;
  auto job = [&](int chunk) {
    const auto c = static_cast<std::size_t>(chunk);
    computeColumns<metric, checked, rooted>(data, n, variables, triangle, firsts[c], firsts[c + 1]);
  };
  team->run(round.members, chunks, job);
}

// The team and its size: the tests' own, or the shared team as the work
// is worth it (none for the checked stores: they stay on the calling
// thread, in the plain order, so that a fault comes from the first pair
// that meets one).
struct Sharing {
  WorkerTeam* team;  // nullptr: the shared team, if a round is worth it
  int members;
};

template <Metric metric, bool checked, bool rooted>
void computeAll(Workspace& ws, Sharing sharing, WorkWatch* watch) {
  const long n = ws.CASE_COUNT;
  if (n < 2) return;
  const long variables = ws.VARIABLE_COUNT;
  const long weight = std::max(variables, 1L);  // a column's cells cost even without variables
  const Real32* data = &ws.dataMatrix(1);
  Real32* triangle = &ws.dissimilarity(1);
  for (long first = 2; first <= n;) {
    Round round{first, first + 1, 1};
    long steps = (first - 1) * weight;
    while (round.last <= n && steps + (round.last - 1) * weight <= ROUND_STEPS)
      steps += (round.last++ - 1) * weight;
    WorkerTeam* team = sharing.team;
    if (!checked) {
      round.members = team != nullptr
                          ? sharing.members
                          : membersFor(static_cast<double>(steps) * PAIR_STEP_NANOSECONDS);
      if (team == nullptr && round.members > 1) team = &sharedTeam();
    }
    computeRound<metric, checked, rooted>(data, n, variables, triangle, round, team);
    first = round.last;
    if (watch != nullptr)
      watch->checkIn(WorkPhase::Dissimilarities, triangleIndex(1, first) - 1, ws.PAIR_COUNT);
  }
}

template <Metric metric>
void computeFor(Workspace& ws, bool rooted, Sharing sharing, WorkWatch* watch) {
  const bool checked = !storesCannotOverflow(ws);
  if (checked) {
    rooted ? computeAll<metric, true, true>(ws, sharing, watch)
           : computeAll<metric, true, false>(ws, sharing, watch);
  } else {
    rooted ? computeAll<metric, false, true>(ws, sharing, watch)
           : computeAll<metric, false, false>(ws, sharing, watch);
  }
}

void computeShared(Workspace& ws, Sharing sharing, WorkWatch* watch) {
  // Ward's method works on the squared Euclidean distance: no root for it.
  const bool rooted = ws.metricCode == EUCLIDEAN_METRIC && ws.methodCode != WARD_METHOD;
  switch (metricOf(ws.metricCode)) {
    case Metric::CityBlock:
      computeFor<Metric::CityBlock>(ws, false, sharing, watch);
      break;
    case Metric::Euclidean:
      computeFor<Metric::Euclidean>(ws, rooted, sharing, watch);
      break;
    case Metric::Maximum:
      computeFor<Metric::Maximum>(ws, false, sharing, watch);
      break;
    case Metric::None:
      computeAll<Metric::None, false, false>(ws, sharing, watch);
      break;
  }
}

}  // namespace

void computeDissimilarities(Workspace& ws, WorkWatch* watch) {
  computeShared(ws, Sharing{nullptr, 1}, watch);
}

void computeDissimilaritiesOn(Workspace& ws, WorkerTeam& team, int members, WorkWatch* watch) {
  computeShared(ws, Sharing{&team, members}, watch);
}

}  // namespace grovan
