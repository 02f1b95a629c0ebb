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
#include <chrono>
#include <cmath>
#include <cstdint>
#include <type_traits>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "cluster/double_steps.h"
#include "cluster/wide_lanes.h"
#include "core/method_table.h"
#include "core/zeroed_cells.h"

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

// A block's running values from 0 by the Extended formula: a full block's
// steps unrolled, a partial one's in a loop.  pairSum has room for a full
// block.
template <Metric metric, bool checked>
void extendedBlock(const Real32* caseI, const Real32* caseJ, long caseCount, long variables,
                   long count, Real32* pairSum) {
  std::fill(pairSum, pairSum + PAIR_BLOCK, Real32{0});
  if (count == PAIR_BLOCK) {
    sumBlock<metric, checked, PAIR_BLOCK>(caseI, caseJ, caseCount, variables, count, pairSum);
  } else {
    sumBlock<metric, checked, 0>(caseI, caseJ, caseCount, variables, count, pairSum);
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
      Real32 pairSum[PAIR_BLOCK];
      extendedBlock<metric, checked>(data + (first - 1), data + (j - 1), n, variables, count,
                                     pairSum);
      storeCells<rooted>(pairSum, count, cells + (first - 1));
    }
  }
}

// ------------------------------------------------------------ the fast way
//
// Within the safe bounds a block's running values come from the steps of
// double_steps.h: each is the Extended formula's stored value where its
// check proves it (the maximum always).  A block where one step of one
// pair proves nothing is done again from the start by the Extended
// formula.  A full block's pairs go four or eight at a time through the
// processor's vector lanes, each lane the step of double_steps.h; a
// partial block, or a processor without such lanes, one at a time.

// A block's running values one pair at a time, each step proven by
// `proof`; false where a step proves nothing.
template <Metric metric, StepProof proof>
bool stepOneByOne(const Real32* caseI, const Real32* caseJ, long caseCount, long variables,
                  long count, Real32* pairSum) {
  bool proven = true;
  for (long v = 0; v < variables; ++v) {
    const Real32 xj = caseJ[v * caseCount];
    const Real32* xi = caseI + v * caseCount;
    for (long b = 0; b < count; ++b) {
      if constexpr (metric == Metric::Maximum) {
        pairSum[b] = maximumStep(xi[b], xj, pairSum[b]);
      } else {
        const double t = metric == Metric::CityBlock ? cityBlockSum(xi[b], xj, pairSum[b])
                                                     : euclideanSum(xi[b], xj, pairSum[b]);
        if constexpr (proof == StepProof::Exact) {
          pairSum[b] = static_cast<Real32>(t);
        } else {
          const DoubleStep step = proof == StepProof::FromBits ? clearStep(t) : boundedStep(t);
          pairSum[b] = step.value;
          proven &= step.proven;
        }
      }
    }
  }
  return proven;
}

// The lanes' full blocks take a StepProof (double_steps.h); the narrow
// lanes, without 64-bit integer comparisons, bracket the steps where the
// proof is from the bits.
struct OneByOne {
  static constexpr long BIG_BLOCK = PAIR_BLOCK;  // none bigger
  static constexpr long LIST_BLOCK = PAIR_BLOCK;
  template <Metric metric, StepProof proof, long pairs = PAIR_BLOCK>
  static bool fullBlock(const Real32* caseI, const Real32* caseJ, long caseCount, long variables,
                        Real32* pairSum) {
    static_assert(pairs == PAIR_BLOCK);
    return stepOneByOne<metric, proof>(caseI, caseJ, caseCount, variables, PAIR_BLOCK, pairSum);
  }
};

#if defined(__x86_64__)
// A full block in SSE2's lanes: two doubles or four singles an instruction.
struct NarrowLanes {
  static constexpr long BIG_BLOCK = PAIR_BLOCK;
  static constexpr long LIST_BLOCK = PAIR_BLOCK;
  template <Metric metric, StepProof proof, long pairs = PAIR_BLOCK>
  static bool fullBlock(const Real32* caseI, const Real32* caseJ, long caseCount, long variables,
                        Real32* pairSum) {
    static_assert(pairs == PAIR_BLOCK && PAIR_BLOCK == 8);
    constexpr bool exact = proof == StepProof::Exact;
    if constexpr (metric == Metric::Maximum) {
      const __m128 magnitudeBits = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
      __m128 s0 = _mm_setzero_ps(), s1 = _mm_setzero_ps();
      for (long v = 0; v < variables; ++v) {
        const __m128 b = _mm_set1_ps(caseJ[v * caseCount]);
        const Real32* a = caseI + v * caseCount;
        // max(t, s) is t where s < t, else s: maximumStep.
        s0 = _mm_max_ps(_mm_and_ps(_mm_sub_ps(_mm_loadu_ps(a), b), magnitudeBits), s0);
        s1 = _mm_max_ps(_mm_and_ps(_mm_sub_ps(_mm_loadu_ps(a + 4), b), magnitudeBits), s1);
      }
      _mm_storeu_ps(pairSum, s0);
      _mm_storeu_ps(pairSum + 4, s1);
      return true;
    } else {
      const __m128d magnitudeBits = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
      const __m128d below = _mm_set1_pd(STEP_BELOW), above = _mm_set1_pd(STEP_ABOVE);
      __m128d s[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
      __m128 unproven = _mm_setzero_ps();
      for (long v = 0; v < variables; ++v) {
        const __m128d b = _mm_set1_pd(double{caseJ[v * caseCount]});
        const Real32* x = caseI + v * caseCount;
        const __m128 x0 = _mm_loadu_ps(x), x1 = _mm_loadu_ps(x + 4);
        const __m128d a[4] = {_mm_cvtps_pd(x0), _mm_cvtps_pd(_mm_movehl_ps(x0, x0)),
                              _mm_cvtps_pd(x1), _mm_cvtps_pd(_mm_movehl_ps(x1, x1))};
        for (int h = 0; h < 4; ++h) {
          const __m128d d = _mm_sub_pd(a[h], b);
          const __m128d t = metric == Metric::CityBlock
                                ? _mm_add_pd(_mm_and_pd(d, magnitudeBits), s[h])
                                : _mm_add_pd(_mm_mul_pd(d, d), s[h]);
          // boundedStep: the two upper lanes are 0 in both.
          const __m128 low = _mm_cvtpd_ps(exact ? t : _mm_mul_pd(t, below));
          if constexpr (!exact) {
            const __m128 high = _mm_cvtpd_ps(_mm_mul_pd(t, above));
            unproven = _mm_or_ps(unproven, _mm_cmpneq_ps(low, high));
          }
          s[h] = _mm_cvtps_pd(low);
        }
      }
      if (_mm_movemask_ps(unproven) != 0) return false;
      _mm_storeu_ps(pairSum, _mm_movelh_ps(_mm_cvtpd_ps(s[0]), _mm_cvtpd_ps(s[1])));
      _mm_storeu_ps(pairSum + 4, _mm_movelh_ps(_mm_cvtpd_ps(s[2]), _mm_cvtpd_ps(s[3])));
      return true;
    }
  }
};

// A full block in AVX2's lanes: four doubles or eight singles, and the
// doubles' bits as four 64-bit integers.
struct WideLanes {
  // A column's pairs in blocks of two (four chains of roundings in flight
  // instead of two, which keeps the lanes busy while each chain's step
  // waits for the one before it), the cells of a case with the list's
  // (CellsFromData) in blocks of four.  A whole run of 2,000 cases, one
  // core: with the columns in blocks of four, whose eight chains spill
  // the bits' proof's constants, Ward's took 3 % more time and the
  // size-weighted mean's 4 %; with the list's in blocks of two, single
  // link's 2 to 3 % more.
  static constexpr long BIG_BLOCK = 2 * PAIR_BLOCK;
  static constexpr long LIST_BLOCK = 4 * PAIR_BLOCK;

  // clearStep in four lanes, where clearSteps holds (every t is 0 or from
  // 2^-126 to 2^122): a lane whose low bits lie within MIDWAY_MARGIN of
  // the midway point gets its sign bit set in bad; the others round to
  // nearest by their bits (half a Real32's last place added, the bits
  // below it cleared: no tie is met), which leaves the Real32 as a double.
  // A zero stays 0.
  __attribute__((target("avx2"))) static __m256d clearLanes(__m256d t, __m256i& bad) {
    const __m256i below = _mm256_set1_epi64x(BELOW_REAL32_BITS);
    const auto bits = _mm256_castpd_si256(t);
    // k + MIDWAY_MARGIN - 1, k the low bits less the midway point's: the
    // lane is not clear where that lies from 0 to 2 MIDWAY_MARGIN - 2, so
    // where it is below 2 MIDWAY_MARGIN - 1 and its sign bit is clear.
    const __m256i k = _mm256_sub_epi64(_mm256_and_si256(bits, below),
                                       _mm256_set1_epi64x(MIDWAY_BITS - (MIDWAY_MARGIN - 1)));
    const __m256i near =
        _mm256_andnot_si256(k, _mm256_cmpgt_epi64(_mm256_set1_epi64x(2 * MIDWAY_MARGIN - 1), k));
    bad = _mm256_or_si256(bad, near);
    const __m256i rounded = _mm256_add_epi64(bits, _mm256_set1_epi64x(MIDWAY_BITS));
    return _mm256_castsi256_pd(_mm256_andnot_si256(below, rounded));
  }

  template <Metric metric, StepProof proof, long pairs = PAIR_BLOCK>
  __attribute__((target("avx2"))) static bool fullBlock(const Real32* caseI, const Real32* caseJ,
                                                        long caseCount, long variables,
                                                        Real32* pairSum) {
    static_assert(pairs % 8 == 0);
    constexpr bool exact = proof == StepProof::Exact;
    if constexpr (metric == Metric::Maximum) {
      const __m256 magnitudeBits = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
      __m256 s[pairs / 8];
      for (auto& sum : s) sum = _mm256_setzero_ps();
      for (long v = 0; v < variables; ++v) {
        const __m256 b = _mm256_set1_ps(caseJ[v * caseCount]);
        const Real32* x = caseI + v * caseCount;
#pragma GCC unroll 8
        for (long h = 0; h < pairs / 8; ++h) {
          const __m256 d = _mm256_sub_ps(_mm256_loadu_ps(x + 8 * h), b);
          s[h] = _mm256_max_ps(_mm256_and_ps(d, magnitudeBits), s[h]);
        }
      }
      for (long h = 0; h < pairs / 8; ++h) _mm256_storeu_ps(pairSum + 8 * h, s[h]);
      return true;
    } else {
      const __m256d magnitudeBits = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFF));
      const __m256d below = _mm256_set1_pd(STEP_BELOW), above = _mm256_set1_pd(STEP_ABOVE);
      __m256d s[pairs / 4];
      for (auto& sum : s) sum = _mm256_setzero_pd();
      __m128 unproven = _mm_setzero_ps();
      __m256i bad = _mm256_setzero_si256();  // a lane not clear of a midway point
      for (long v = 0; v < variables; ++v) {
        const __m256d b = _mm256_set1_pd(double{caseJ[v * caseCount]});
        const Real32* x = caseI + v * caseCount;
#pragma GCC unroll 8
        for (long h = 0; h < pairs / 4; ++h) {
          const __m256d d = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps(x + 4 * h)), b);
          const __m256d t = metric == Metric::CityBlock
                                ? _mm256_add_pd(_mm256_and_pd(d, magnitudeBits), s[h])
                                : _mm256_add_pd(_mm256_mul_pd(d, d), s[h]);
          if constexpr (proof == StepProof::FromBits) {
            s[h] = clearLanes(t, bad);
            continue;
          }
          const __m128 low = _mm256_cvtpd_ps(exact ? t : _mm256_mul_pd(t, below));
          if constexpr (!exact) {
            const __m128 high = _mm256_cvtpd_ps(_mm256_mul_pd(t, above));
            unproven = _mm_or_ps(unproven, _mm_cmpneq_ps(low, high));
          }
          s[h] = _mm256_cvtps_pd(low);
        }
      }
      if (_mm_movemask_ps(unproven) != 0 || _mm256_movemask_pd(_mm256_castsi256_pd(bad)) != 0)
        return false;
      for (long h = 0; h < pairs / 4; ++h) _mm_storeu_ps(pairSum + 4 * h, _mm256_cvtpd_ps(s[h]));
      return true;
    }
  }
};
#endif

// Calls work(std::integral_constant<StepProof, proof>{}) for the proof
// given, so that each proof has a loop of its own.
template <typename Work>
bool byProof(StepProof proof, Work&& work) {
  switch (proof) {
    case StepProof::Exact:
      return work(std::integral_constant<StepProof, StepProof::Exact>{});
    case StepProof::FromBits:
      return work(std::integral_constant<StepProof, StepProof::FromBits>{});
    default:
      return work(std::integral_constant<StepProof, StepProof::Bracketed>{});
  }
}

// A full block of `pairs` pairs (PAIR_BLOCK, or the lanes' BIG_BLOCK or
// LIST_BLOCK) by the given proof.
template <typename Lanes, Metric metric, long pairs = PAIR_BLOCK>
bool fullBlockOf(StepProof proof, const Real32* caseI, const Real32* caseJ, long caseCount,
                 long variables, Real32* pairSum) {
  return byProof(proof, [&](auto p) {
    return Lanes::template fullBlock<metric, p.value, pairs>(caseI, caseJ, caseCount, variables,
                                                             pairSum);
  });
}

// A partial block one pair at a time by the given proof.
template <Metric metric>
bool partialBlockOf(StepProof proof, const Real32* caseI, const Real32* caseJ, long caseCount,
                    long variables, long count, Real32* pairSum) {
  return byProof(proof, [&](auto p) {
    return stepOneByOne<metric, p.value>(caseI, caseJ, caseCount, variables, count, pairSum);
  });
}

// What a way's columns work on: the data, the triangle, and the bounds of
// each case's values (cases[k - 1]) and of each block's eight cases
// (groups[g] for the cases 8g + 1 .. 8g + 8), for exactSteps().
struct ColumnsInput {
  const Real32* data;
  long n, variables;
  Real32* triangle;
  const ValueBounds* cases;
  const ValueBounds* groups;
};

// The cells of columns firstColumn .. lastColumn - 1 the fast way, with
// the Extended formula for a block the steps do not prove.
template <Metric metric, bool rooted, typename Lanes>
void fastColumns(const ColumnsInput& in, long firstColumn, long lastColumn) {
  const long n = in.n, variables = in.variables;
  for (long j = firstColumn; j < lastColumn; ++j) {
    Real32* cells = in.triangle + (triangleIndex(1, j) - 1);
    const Real32* caseJ = in.data + (j - 1);
    long first = 1;
    if constexpr (Lanes::BIG_BLOCK > PAIR_BLOCK) {
      constexpr long BIG = Lanes::BIG_BLOCK;
      for (; first + BIG <= j; first += BIG) {
        const Real32* caseI = in.data + (first - 1);
        Real32 pairSum[BIG] = {};
        StepProof proof = StepProof::Bracketed;
        if constexpr (metric != Metric::Maximum) {
          ValueBounds bounds = in.cases[j - 1];
          for (long g = 0; g < BIG / PAIR_BLOCK; ++g)
            bounds.join(in.groups[(first - 1) / PAIR_BLOCK + g]);
          proof = stepProofFor(bounds, variables, metric == Metric::Euclidean);
        }
        const bool proven =
            fullBlockOf<Lanes, metric, BIG>(proof, caseI, caseJ, n, variables, pairSum);
        if (!proven) [[unlikely]] {
          for (long b = 0; b < BIG; b += PAIR_BLOCK)
            extendedBlock<metric, false>(caseI + b, caseJ, n, variables, PAIR_BLOCK, pairSum + b);
        }
        for (long b = 0; b < BIG; b += PAIR_BLOCK)
          storeCells<rooted>(pairSum + b, PAIR_BLOCK, cells + (first - 1 + b));
      }
    }
    for (; first < j; first += PAIR_BLOCK) {
      const long count = std::min(PAIR_BLOCK, j - first);
      const Real32* caseI = in.data + (first - 1);
      Real32 pairSum[PAIR_BLOCK] = {};
      StepProof proof = StepProof::Bracketed;
      if constexpr (metric != Metric::Maximum) {
        ValueBounds bounds = in.groups[(first - 1) / PAIR_BLOCK];
        bounds.join(in.cases[j - 1]);
        proof = stepProofFor(bounds, variables, metric == Metric::Euclidean);
      }
      const bool proven =
          count == PAIR_BLOCK
              ? fullBlockOf<Lanes, metric>(proof, caseI, caseJ, n, variables, pairSum)
              : partialBlockOf<metric>(proof, caseI, caseJ, n, variables, count, pairSum);
      if (!proven) [[unlikely]]
        extendedBlock<metric, false>(caseI, caseJ, n, variables, count, pairSum);
      storeCells<rooted>(pairSum, count, cells + (first - 1));
    }
  }
}

// Each way's columns as one function, its lanes' steps inlined into it
// (flatten: the wide lanes' instructions are allowed only in a function
// that is itself for them).
using ColumnsFunction = void (*)(const ColumnsInput&, long, long);

template <Metric metric, bool checked, bool rooted>
void columnsPlain(const ColumnsInput& in, long firstColumn, long lastColumn) {
  computeColumns<metric, checked, rooted>(in.data, in.n, in.variables, in.triangle, firstColumn,
                                          lastColumn);
}

template <Metric metric, bool rooted>
__attribute__((flatten)) void columnsOneByOne(const ColumnsInput& in, long firstColumn,
                                              long lastColumn) {
  fastColumns<metric, rooted, OneByOne>(in, firstColumn, lastColumn);
}

#if defined(__x86_64__)
template <Metric metric, bool rooted>
__attribute__((flatten)) void columnsNarrow(const ColumnsInput& in, long firstColumn,
                                            long lastColumn) {
  fastColumns<metric, rooted, NarrowLanes>(in, firstColumn, lastColumn);
}

template <Metric metric, bool rooted>
__attribute__((target("avx2"), flatten)) void columnsWide(const ColumnsInput& in, long firstColumn,
                                                          long lastColumn) {
  fastColumns<metric, rooted, WideLanes>(in, firstColumn, lastColumn);
}
#endif

// The way asked for as this processor has it: the fastest is its widest
// lanes, and a way it lacks falls back to the next narrower.
DissimilarityWay available(DissimilarityWay way) {
#if defined(__x86_64__)
  const bool wide = processorHasAvx2();
  if (way == DissimilarityWay::Fastest)
    way = wide ? DissimilarityWay::Wide : DissimilarityWay::Narrow;
  if (way == DissimilarityWay::Wide && !wide) way = DissimilarityWay::Narrow;
#else
  if (way != DissimilarityWay::Plain) way = DissimilarityWay::OneByOne;
#endif
  return way;
}

// The columns of the way asked for; the Extended formula alone for the
// checked stores and for no metric.
template <Metric metric, bool checked, bool rooted>
ColumnsFunction columnsOf(DissimilarityWay way) {
  if constexpr (checked || metric == Metric::None) {
    return columnsPlain<metric, checked, rooted>;
  } else {
    way = available(way);
#if defined(__x86_64__)
    if (way == DissimilarityWay::Wide) return columnsWide<metric, rooted>;
    if (way == DissimilarityWay::Narrow) return columnsNarrow<metric, rooted>;
#endif
    if (way == DissimilarityWay::Plain) return columnsPlain<metric, checked, rooted>;
    return columnsOneByOne<metric, rooted>;
  }
}

// ------------------------------------------------ the cells of one case
//
// CellsFromData's cells of case u with a run of positions of its list: the
// same blocks as a column's, their cases side by side in the list's copy
// of the values (caseI) and case u's values in the data (caseJ), a
// variable's values n cells after the previous one's in both.  Whether the
// double steps are exact is known for all the data at once: where it holds
// for all of them it holds for every block.

}  // namespace

struct CellsFromData::Input {
  const Real32* data;    // case k's value of variable v at data[k - 1 + v * n]
  const Real32* values;  // the list's, position p's at values[p + v * n]
  long n, variables;
  StepProof proof;
};

namespace {

using CellsInput = CellsFromData::Input;

template <Metric metric, bool rooted, typename Lanes>
void fastCellsWith(const CellsInput& in, long u, long begin, long end, Real32* out) {
  const long n = in.n, variables = in.variables;
  const Real32* caseJ = in.data + (u - 1);
  long first = begin;
  if constexpr (Lanes::LIST_BLOCK > PAIR_BLOCK) {
    constexpr long BIG = Lanes::LIST_BLOCK;
    for (; first + BIG <= end; first += BIG) {
      const Real32* caseI = in.values + first;
      Real32 pairSum[BIG];  // the wide lanes write every one (zeroing them showed in a profile)
      const bool proven =
          fullBlockOf<Lanes, metric, BIG>(in.proof, caseI, caseJ, n, variables, pairSum);
      if (!proven) [[unlikely]] {
        for (long b = 0; b < BIG; b += PAIR_BLOCK)
          extendedBlock<metric, false>(caseI + b, caseJ, n, variables, PAIR_BLOCK, pairSum + b);
      }
      for (long b = 0; b < BIG; b += PAIR_BLOCK)
        storeCells<rooted>(pairSum + b, PAIR_BLOCK, out + (first - begin + b));
    }
  }
  for (; first < end; first += PAIR_BLOCK) {
    const long count = std::min(PAIR_BLOCK, end - first);
    const Real32* caseI = in.values + first;
    Real32 pairSum[PAIR_BLOCK] = {};
    const bool proven =
        count == PAIR_BLOCK
            ? fullBlockOf<Lanes, metric>(in.proof, caseI, caseJ, n, variables, pairSum)
            : partialBlockOf<metric>(in.proof, caseI, caseJ, n, variables, count, pairSum);
    if (!proven) [[unlikely]]
      extendedBlock<metric, false>(caseI, caseJ, n, variables, count, pairSum);
    storeCells<rooted>(pairSum, count, out + (first - begin));
  }
}

// The Extended formula alone.
template <Metric metric, bool rooted>
void plainCellsWith(const CellsInput& in, long u, long begin, long end, Real32* out) {
  const Real32* caseJ = in.data + (u - 1);
  for (long first = begin; first < end; first += PAIR_BLOCK) {
    const long count = std::min(PAIR_BLOCK, end - first);
    Real32 pairSum[PAIR_BLOCK];
    extendedBlock<metric, false>(in.values + first, caseJ, in.n, in.variables, count, pairSum);
    storeCells<rooted>(pairSum, count, out + (first - begin));
  }
}

template <Metric metric, bool rooted>
__attribute__((flatten)) void cellsOneByOne(const CellsInput& in, long u, long begin, long end,
                                            Real32* out) {
  fastCellsWith<metric, rooted, OneByOne>(in, u, begin, end, out);
}

#if defined(__x86_64__)
template <Metric metric, bool rooted>
__attribute__((flatten)) void cellsNarrow(const CellsInput& in, long u, long begin, long end,
                                          Real32* out) {
  fastCellsWith<metric, rooted, NarrowLanes>(in, u, begin, end, out);
}

template <Metric metric, bool rooted>
__attribute__((target("avx2"), flatten)) void cellsWide(const CellsInput& in, long u, long begin,
                                                        long end, Real32* out) {
  fastCellsWith<metric, rooted, WideLanes>(in, u, begin, end, out);
}
#endif

template <Metric metric, bool rooted>
CellsFromData::Function cellsWithOf(DissimilarityWay way) {
  if constexpr (metric == Metric::None) {
    return plainCellsWith<metric, rooted>;
  } else {
    way = available(way);
#if defined(__x86_64__)
    if (way == DissimilarityWay::Wide) return cellsWide<metric, rooted>;
    if (way == DissimilarityWay::Narrow) return cellsNarrow<metric, rooted>;
#endif
    if (way == DissimilarityWay::Plain) return plainCellsWith<metric, rooted>;
    return cellsOneByOne<metric, rooted>;
  }
}

// The columns are done in rounds of at most ROUND_STEPS pair-variables
// each, long enough that the rounds' hand-overs cost nothing to speak of.
// A round is at least one column.  What a pair-variable costs ranges over
// a hundredfold: half a nanosecond in the fast way's lanes, tens where the
// Extended type is computed in software and a block falls back to it,
// more still for a pair of few variables with its root.  So under a watch
// the rounds are paced by the clock (RoundPace): each is as long as the
// last one's pace says will take about ROUND_MILLISECONDS, so that a watch
// that ends the work ends it within a few hundredths of a second on every
// machine.  The rounds only share out the columns: every cell is the same
// whatever their sizes.
constexpr long ROUND_STEPS = 1L << 24;
constexpr double ROUND_MILLISECONDS = 20;
// The first round's size, before any pace is known: a millisecond's work
// at the slowest.
constexpr long FIRST_ROUND_STEPS = 1L << 14;
// A round is at most this many times the last one, so that one fast round
// the clock could not time well does not make the next one too long.
constexpr long ROUND_GROWTH = 2;

class RoundPace {
 public:
  explicit RoundPace(bool paced) : paced_(paced), limit_(paced ? FIRST_ROUND_STEPS : ROUND_STEPS) {}
  long limit() const { return limit_; }
  void begin() {
    if (paced_) began_ = std::chrono::steady_clock::now();
  }
  // The round of `steps` pair-variables is done.
  void end(long steps) {
    if (!paced_) return;
    const double took =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began_)
            .count();
    const double most = static_cast<double>(std::min(ROUND_STEPS, steps * ROUND_GROWTH));
    const double paced = took > 0 ? static_cast<double>(steps) * ROUND_MILLISECONDS / took : most;
    limit_ = static_cast<long>(std::max(1.0, std::min(most, paced)));
  }

 private:
  bool paced_;
  long limit_;
  std::chrono::steady_clock::time_point began_;
};

// The bounds' pass checks in after about this many values, when it is long.
constexpr long BOUNDS_CHECK_IN_VALUES = 1L << 20;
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

void computeRound(ColumnsFunction columnsOf, const ColumnsInput& in, const Round& round,
                  WorkerTeam* team) {
  const long columns = round.last - round.first;
  const int chunks = static_cast<int>(std::min<long>(
      {long{round.members} * CHUNKS_PER_MEMBER, columns, long{WorkerTeam::MAX_CHUNKS}}));
  if (team == nullptr || round.members < 2 || chunks < 2) {
    columnsOf(in, round.first, round.last);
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
    columnsOf(in, firsts[c], firsts[c + 1]);
  };
  team->run(round.members, chunks, job);
}

// Room on the stack for the bounds of this many cases and their blocks.
constexpr long INLINE_BOUNDS = 320;
// Below this many cases the fastest way of the city-block and Euclidean
// sums is the Extended formula alone: the fast way's set-up (the bounds of
// every case and block) and its partial blocks, one pair at a time, cost
// more than they save.  With four variables on the machine of
// docs/performance.md, one thread, at 8 to 31 cases the fast way took 1.2
// to 3 times the Extended formula's instructions; in time it was up to
// about 0.5 us faster for the city-block sums and slower for the Euclidean
// ones.  The maximum, which needs no bounds, is cheaper its own way at
// every size.  Where the Extended type is computed in software its steps
// cost tens of times the double ones, and the fast way pays from the
// first pair: the built-in session took 135,000 instructions an analysis
// with the Extended formula for its 10 cases, 83,000 the fast way.
constexpr long FAST_FROM_CASES = GROVAN_SOFT_EXTENDED ? 0 : 32;

void findBounds(const Real32* data, long n, long variables, ValueBounds* cases, ValueBounds* groups,
                WorkWatch* watch, long pairs) {
  const long checkInCases = std::max(1L, BOUNDS_CHECK_IN_VALUES / std::max(variables, 1L));
  for (long k = 0; k < n; ++k) {
    if (watch != nullptr && k > 0 && k % checkInCases == 0)
      watch->checkIn(WorkPhase::Dissimilarities, 0, pairs);
    ValueBounds b;
    for (long v = 0; v < variables; ++v) b.take(data[k + v * n]);
    cases[k] = b;
    if (k % PAIR_BLOCK == 0) groups[k / PAIR_BLOCK] = ValueBounds{};
    groups[k / PAIR_BLOCK].join(b);
  }
}

// The team and its size: the tests' own, or the shared team as the work
// is worth it (none for the checked stores: they stay on the calling
// thread, in the plain order, so that a fault comes from the first pair
// that meets one).
struct Sharing {
  WorkerTeam* team;  // nullptr: the shared team, if a round is worth it
  int members;
  DissimilarityWay way;
};

// What the first touch of a large page costs one thread (the system clears
// 2 MiB): about 70 us on the machine of docs/performance.md.
constexpr double LARGE_PAGE_TOUCH_NANOSECONDS = 70'000;

// The triangle's large pages faulted in first, each by one member alone,
// where the rounds are shared out.  Members that reach a page no one has
// touched yet at the same time each have a large page cleared for them,
// and all but one are thrown away.  At 2,000 cases on all 15 processors of
// the machine of docs/performance.md, the dissimilarities took 6 to 15 ms
// in most runs that way, and about 1 ms in most runs this way (in 20
// interleaved runs each: median 7.8 ms without, 1.0 ms with); faulting the
// pages in on the calling thread alone was as fast in the runs it was
// lucky and slower in the others.  The system is asked to fault the pages
// in for writing without writing them, so no cell changes: after a fault
// from the watch the cells beyond the rounds done are as they were.  A
// system that cannot leaves the first touch to the rounds.
void faultInLargePages(Real32* cells, long count, Sharing sharing) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::uintptr_t PAGE = ZeroedCells::LARGE_PAGE;
  const auto smallPage = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(cells);
  const auto end = reinterpret_cast<std::uintptr_t>(cells + count);
  const std::uintptr_t start = first & ~(PAGE - 1);
  const long pages = static_cast<long>((end - start + PAGE - 1) / PAGE);
  if (pages < 2) return;
  const int members = sharing.team != nullptr
                          ? sharing.members
                          : membersFor(static_cast<double>(pages) * LARGE_PAGE_TOUCH_NANOSECONDS);
  if (members < 2) return;
  WorkerTeam& team = sharing.team != nullptr ? *sharing.team : sharedTeam();
  const int chunks = static_cast<int>(std::min<long>(pages, WorkerTeam::MAX_CHUNKS));
  auto job = [&](int chunk) {
    for (long page = chunk; page < pages; page += chunks) {
      // The small pages of the cells on this large page.
      const std::uintptr_t from = std::max(first, start + static_cast<std::uintptr_t>(page) * PAGE);
      const std::uintptr_t to = std::min(end, start + static_cast<std::uintptr_t>(page + 1) * PAGE);
      const std::uintptr_t at = from & ~(smallPage - 1);
      madvise(reinterpret_cast<void*>(at), to - at, MADV_POPULATE_WRITE);
    }
  };
  team.run(members, chunks, job);
#else
  (void)cells, (void)count, (void)sharing;
#endif
}

// The columns of `in` in rounds, each shared out as it is worth (the
// checked stores on the calling thread alone), the watch told after each.
// Inlined into computeAll, whose frame then holds the columns' callers as
// it did before the bounds moved into their own branch: called, it made
// the maximum at 2,000 cases about 5 % slower with the same machine code
// in the columns (BM_DissimilarityWays, interleaved runs).
[[gnu::always_inline]] inline void computeRounds(Workspace& ws, ColumnsFunction columns,
                                                 const ColumnsInput& in, Sharing sharing,
                                                 bool checked, WorkWatch* watch) {
  const long n = in.n;
  const long weight = std::max(in.variables, 1L);  // a column's cells cost even without variables
  RoundPace pace(watch != nullptr);
  for (long first = 2; first <= n;) {
    Round round{first, first + 1, 1};
    long steps = (first - 1) * weight;
    while (round.last <= n && steps + (round.last - 1) * weight <= pace.limit())
      steps += (round.last++ - 1) * weight;
    WorkerTeam* team = sharing.team;
    if (!checked) {
      round.members = team != nullptr
                          ? sharing.members
                          : membersFor(static_cast<double>(steps) * PAIR_STEP_NANOSECONDS);
      if (team == nullptr && round.members > 1) team = &sharedTeam();
    }
    pace.begin();
    computeRound(columns, in, round, team);
    pace.end(steps);
    first = round.last;
    if (watch != nullptr)
      watch->checkIn(WorkPhase::Dissimilarities, triangleIndex(1, first) - 1, ws.PAIR_COUNT);
  }
}

template <Metric metric, bool checked, bool rooted>
void computeAll(Workspace& ws, Sharing sharing, WorkWatch* watch) {
  const long n = ws.CASE_COUNT;
  if (n < 2) return;
  const long variables = ws.VARIABLE_COUNT;
  const Real32* data = &ws.dataMatrix(1);
  Real32* triangle = &ws.dissimilarity(1);
  if constexpr (!checked) faultInLargePages(triangle, ws.PAIR_COUNT, sharing);
  // Only the fast way's double sums read the bounds.
  constexpr bool summed = metric == Metric::CityBlock || metric == Metric::Euclidean;
  const DissimilarityWay way =
      summed && sharing.way == DissimilarityWay::Fastest && n < FAST_FROM_CASES
          ? DissimilarityWay::Plain
          : sharing.way;
  const ColumnsFunction columns = columnsOf<metric, checked, rooted>(way);
  if (checked || !summed || way == DissimilarityWay::Plain) {
    computeRounds(ws, columns, ColumnsInput{data, n, variables, triangle, nullptr, nullptr},
                  sharing, checked, watch);
    return;
  }
  // The bounds of each case's values and of each block's cases, on the
  // stack for a few hundred cases.
  const long groups = (n + PAIR_BLOCK - 1) / PAIR_BLOCK;
  std::array<ValueBounds, INLINE_BOUNDS> inlineBounds;
  std::vector<ValueBounds> moreBounds;
  ValueBounds* bounds = inlineBounds.data();
  if (n + groups > INLINE_BOUNDS) {
    moreBounds.resize(static_cast<std::size_t>(n + groups));
    bounds = moreBounds.data();
  }
  findBounds(data, n, variables, bounds, bounds + n, watch, ws.PAIR_COUNT);
  computeRounds(ws, columns, ColumnsInput{data, n, variables, triangle, bounds, bounds + n},
                sharing, checked, watch);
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
  const bool rooted = rootedCells(ws);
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

bool rootedCells(const Workspace& ws) {
  // Ward's method works on the squared Euclidean distance: no root for it.
  return ws.metricCode == EUCLIDEAN_METRIC && ws.methodCode != WARD_METHOD;
}

bool cellsFromDataUsable(Workspace& ws) {
  return metricOf(ws.metricCode) != Metric::None && storesCannotOverflow(ws);
}

CellsFromData::CellsFromData(Workspace& ws, DissimilarityWay way)
    : data_(&ws.dataMatrix(1)),
      n_(ws.CASE_COUNT),
      variables_(ws.VARIABLE_COUNT),
      cases_(static_cast<std::size_t>(std::max(n_ - 1, 0L))),
      values_(static_cast<std::size_t>(n_ * variables_)),
      count_(std::max(n_ - 1, 0L)) {
  const Metric metric = metricOf(ws.metricCode);
  ValueBounds bounds;
  for (long p = 0; p < count_; ++p)
    cases_[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(p + 2);
  for (long v = 0; v < variables_; ++v) {
    for (long p = 0; p < count_; ++p)
      values_[static_cast<std::size_t>(v * n_ + p)] = data_[v * n_ + p + 1];
    for (long k = 0; k < n_; ++k) bounds.take(data_[v * n_ + k]);
  }
  proof_ = metric != Metric::Maximum ? stepProofFor(bounds, variables_, metric == Metric::Euclidean)
                                     : StepProof::Bracketed;
  const bool rooted = rootedCells(ws);
  metric_ = metric == Metric::CityBlock   ? 1
            : metric == Metric::Euclidean ? 2
            : metric == Metric::Maximum   ? 3
                                          : 0;
  rooted_ = rooted;
  switch (metric) {
    case Metric::CityBlock:
      cells_ = cellsWithOf<Metric::CityBlock, false>(way);
      plain_ = plainCellsWith<Metric::CityBlock, false>;
      break;
    case Metric::Euclidean:
      cells_ = rooted ? cellsWithOf<Metric::Euclidean, true>(way)
                      : cellsWithOf<Metric::Euclidean, false>(way);
      plain_ = rooted ? plainCellsWith<Metric::Euclidean, true>
                      : plainCellsWith<Metric::Euclidean, false>;
      break;
    case Metric::Maximum:
      cells_ = cellsWithOf<Metric::Maximum, false>(way);
      plain_ = plainCellsWith<Metric::Maximum, false>;
      break;
    case Metric::None:
      cells_ = plain_ = plainCellsWith<Metric::None, false>;
      break;
  }
}

void CellsFromData::cellsWith(long u, long begin, long end, Real32* out) const {
  cells_(Input{data_, values_.data(), n_, variables_, proof_}, u, begin, end, out);
}

Real32 CellsFromData::cell(long i, long j) const {
  // Case i stands at position i - 1 of the data themselves.
  Real32 value;
  plain_(Input{data_, data_, n_, variables_, StepProof::Bracketed}, j, i - 1, i, &value);
  return value;
}

double CellsFromData::cellNanoseconds() const {
  return static_cast<double>(std::max(variables_, 1L)) * PAIR_STEP_NANOSECONDS;
}

void CellsFromData::keep(const std::vector<char>& kept) {
  long to = 0;
  for (long p = 0; p < count_; ++p) {
    if (!kept[static_cast<std::size_t>(p)]) continue;
    cases_[static_cast<std::size_t>(to)] = cases_[static_cast<std::size_t>(p)];
    for (long v = 0; v < variables_; ++v)
      values_[static_cast<std::size_t>(v * n_ + to)] =
          values_[static_cast<std::size_t>(v * n_ + p)];
    ++to;
  }
  count_ = to;
}

void CellsFromData::arrange(const std::int32_t* order, long count) {
  cases_.assign(order, order + count);
  for (long v = 0; v < variables_; ++v)
    for (long p = 0; p < count; ++p)
      values_[static_cast<std::size_t>(v * n_ + p)] = data_[v * n_ + order[p] - 1];
  count_ = count;
}

// Why the bound holds.  Let g be the gap between the two ranges of a
// variable (0 where they meet): every case of one box differs from every
// case of the other by at least g in that variable.  The cell's running
// value takes each step's difference and its magnitude or square in
// Extended, at most one part in 2^63 too small, and rounds the sum to a
// Real32: at most one part in 2^24 too small, or 2^-150 below where it is
// subnormal.  After v steps, v at most 2^10 (callers keep to fewer), the
// stored sum is at least S (1 - 2^-13) - 2^-140, S the sum of the gaps'
// magnitudes or squares; the maximum's store is at least the largest gap
// less one part in 2^24, and a Euclidean cell's root is at most one part in
// 2^24 below the root of its sum.  The sum of the gaps here, in double,
// is within one part in 2^40 of S.  So taking off one part in 2^12 and
// 2^-130 leaves a number below the stored sum (or maximum).
double CellsFromData::sumBelow(const Real32* lowA, const Real32* highA, const Real32* lowB,
                               const Real32* highB) const {
  constexpr double SHARE = 0x1p-12, FLOOR = 0x1p-130;
  const bool squares = metric_ == 2;
  double sum = 0, largest = 0;
  for (long v = 0; v < variables_; ++v) {
    const double under = double{lowB[v]} - double{highA[v]};
    const double over = double{lowA[v]} - double{highB[v]};
    const double outside = under > over ? under : over;
    // 0 where the ranges meet, without a branch: which side a case lies on
    // is anyone's guess.  Both halvings are exact.
    const double gap = (outside + std::fabs(outside)) * 0.5;
    sum += squares ? gap * gap : gap;
    largest = gap > largest ? gap : largest;
  }
  if (metric_ != 1 && metric_ != 2 && metric_ != 3) return 0;  // no metric: every cell is 0
  return (metric_ == 3 ? largest : sum) * (1 - SHARE) - FLOOR;
}

// A root a part in 2^20 above level, squared, is above level squared with
// room for the root's rounding (one part in 2^24).  At level 0 a sum above
// 0 is a Real32 of 2^-149 or more, whose root is not 0.
double CellsFromData::sumAbove(Real32 level) const {
  constexpr double ROOT_SHARE = 0x1p-20;
  if (!rooted_) return level;
  const double root = double{level} * (1 + ROOT_SHARE);
  return root * root;
}

void computeDissimilarities(Workspace& ws, WorkWatch* watch) {
  computeShared(ws, Sharing{nullptr, 1, DissimilarityWay::Fastest}, watch);
}

void computeDissimilaritiesOn(Workspace& ws, WorkerTeam& team, int members, WorkWatch* watch,
                              DissimilarityWay way) {
  computeShared(ws, Sharing{&team, members, way}, watch);
}

}  // namespace grovan
