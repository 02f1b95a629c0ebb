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
#include <cmath>
#include <vector>
#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "cluster/worker_team.h"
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

// A team of k pays when the time it saves, about (1 - 1/k) of the pairs'
// time, at some 5 ns a pair, is more than the k - 1 threads cost to start
// and end, some 40 us each: measured, k members pay from about
// k^2 x PAIRS_PER_SQUARED_MEMBER pairs.  Below 4 x that (up to 256 cases)
// the calling thread does every column alone; from 1,025 cases on the team
// is as large as it gets.
constexpr long PAIRS_PER_SQUARED_MEMBER = 8192;
// More members gain little more: the machine's other work and the stores
// of the cells take the rest.
constexpr int LARGEST_TEAM = 8;
// Chunks per member, so that a member the machine holds up holds up only a
// small part of the job.
constexpr int CHUNKS_PER_MEMBER = 8;

int automaticTeamSize(long pairs) {
  int size = 1;
  while (size < LARGEST_TEAM && long{size + 1} * (size + 1) * PAIRS_PER_SQUARED_MEMBER <= pairs)
    ++size;
  // No thread and no look at the processors for a few cases.
  return size > 1 ? std::min(size, usableProcessors()) : 1;
}

// The first columns of `chunks` chunks of the columns 2 .. n, then n + 1:
// chunk c starts at the first column before which lie at least c / chunks
// of all pairs (column j holds j - 1 of them).  A chunk may be empty.
std::vector<long> chunkColumns(long n, int chunks) {
  const long pairs = n * (n - 1) / 2;
  std::vector<long> firsts;
  firsts.reserve(static_cast<std::size_t>(chunks) + 1);
  long j = 2;
  for (int c = 0; c < chunks; ++c) {
    const long before = pairs / chunks * c + pairs % chunks * c / chunks;
    while (triangleIndex(1, j) - 1 < before) ++j;
    firsts.push_back(j);
  }
  firsts.push_back(n + 1);
  return firsts;
}

template <Metric metric, bool checked, bool rooted>
void computeAll(Workspace& ws, int teamSize) {
  const long n = ws.CASE_COUNT;
  const long variables = ws.VARIABLE_COUNT;
  const Real32* data = &ws.dataMatrix(1);
  Real32* triangle = n > 1 ? &ws.dissimilarity(1) : nullptr;
  const int size = teamSize > 0 ? teamSize : automaticTeamSize(ws.PAIR_COUNT);
  // The checked stores stay on the calling thread, in the plain order, so
  // that a fault comes from the first pair that meets one.
  if (checked || size < 2 || n < 3) {
    computeColumns<metric, checked, rooted>(data, n, variables, triangle, 2, n + 1);
    return;
  }
  const long chunkLimit = std::min<long>(n - 1, WorkerTeam::MAX_CHUNKS);
  const int chunks = static_cast<int>(std::min<long>(long{size} * CHUNKS_PER_MEMBER, chunkLimit));
  const std::vector<long> firsts = chunkColumns(n, chunks);
  auto job = [&](int chunk) {
    computeColumns<metric, checked, rooted>(data, n, variables, triangle, firsts[chunk],
                                            firsts[chunk + 1]);
  };
  WorkerTeam team(size);
  team.run(chunks, job);
}

template <Metric metric>
void computeFor(Workspace& ws, bool rooted, int teamSize) {
  const bool checked = !storesCannotOverflow(ws);
  if (checked) {
    rooted ? computeAll<metric, true, true>(ws, teamSize)
           : computeAll<metric, true, false>(ws, teamSize);
  } else {
    rooted ? computeAll<metric, false, true>(ws, teamSize)
           : computeAll<metric, false, false>(ws, teamSize);
  }
}

}  // namespace

void computeDissimilarities(Workspace& ws, int teamSize) {
  // Ward's method works on the squared Euclidean distance: no root for it.
  const bool rooted = ws.metricCode == EUCLIDEAN_METRIC && ws.methodCode != WARD_METHOD;
  switch (metricOf(ws.metricCode)) {
    case Metric::CityBlock:
      computeFor<Metric::CityBlock>(ws, false, teamSize);
      break;
    case Metric::Euclidean:
      computeFor<Metric::Euclidean>(ws, rooted, teamSize);
      break;
    case Metric::Maximum:
      computeFor<Metric::Maximum>(ws, false, teamSize);
      break;
    case Metric::None:
      computeAll<Metric::None, false, false>(ws, teamSize);
      break;
  }
}

}  // namespace grovan
