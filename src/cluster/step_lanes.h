// The merge's double steps four cells at a time: the half sum (WPGMA),
// the size-weighted mean (UPGMA) and Ward's sum, each the same operations
// as the one-cell step of core/arithmetic.h, mean_step.h and ward_step.h,
// lane by lane.  A lane is proven where clearStep() (or the half sum's
// range) proves the one-cell step, on the same proof, and holds the Real32
// the Extended formula stores.  A lane that is not proven holds nothing:
// the caller takes the one-cell step for its cell, in the cells' order,
// which proves the few exact values clearStep leaves, and falls back to
// the Extended formula for the rest (a fault then leaves the cells that
// come before it written, and none after).
//
// Taken only where double expressions are evaluated in double precision
// (FLT_EVAL_METHOD 0): the proofs allow an x87 register's wider
// intermediates too, but not a vector's lanes lowered to them, of which
// the compiler promises less.
//
// The checks read each double's bits as clearStep() does; where a lane's
// value is 0 or more and not a NaN, as every checked one is, its ordered
// comparisons say the same as clearStep's range test on its bits.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "cluster/double_steps.h"
#include "cluster/mean_step.h"
#include "cluster/ward_step.h"
#include "core/arithmetic.h"

namespace grovan {

inline constexpr bool STEP_LANES_TAKEN = FLT_EVAL_METHOD == 0;
inline constexpr int STEP_LANES = 4;  // the operations below are written for four

using LaneDoubles = double __attribute__((vector_size(STEP_LANES * sizeof(double))));
using LaneWords = std::int64_t __attribute__((vector_size(STEP_LANES * sizeof(std::int64_t))));
using LaneReal32s = Real32 __attribute__((vector_size(STEP_LANES * sizeof(Real32))));
using LaneInt32s = std::int32_t __attribute__((vector_size(STEP_LANES * sizeof(std::int32_t))));

// A block of cells' operands, and what the steps make of them: proven[b]
// is -1 where lane b is proven, 0 where it is not.
struct StepBlock {
  LaneReal32s d1, d2, nK;
  LaneReal32s value;
  LaneWords proven;
};

// clearStep()'s proof, lane by lane, for values t that are 0 or more or NaNs.
inline void clearLanes(const LaneDoubles& t, LaneReal32s& value, LaneWords& proven) {
  LaneWords bits;
  std::memcpy(&bits, &t, sizeof bits);
  const LaneWords inRange = (t >= 0x1p-126) & (t < 0x1p127);
  // The low bits less the midway point's, at least MIDWAY_MARGIN either way.
  const LaneWords k = (bits & static_cast<std::int64_t>(BELOW_REAL32_BITS)) -
                      static_cast<std::int64_t>(MIDWAY_BITS);
  constexpr auto margin = static_cast<std::int64_t>(MIDWAY_MARGIN);
  const LaneWords clear = (k >= margin) | (k <= -margin);
  proven = (inRange & clear) | (bits == 0);
  value = __builtin_convertvector(t, LaneReal32s);
}

// provenHalfSum() lane by lane.
inline void halfSumLanes(StepBlock& b) {
  const LaneDoubles mean =
      (__builtin_convertvector(b.d1, LaneDoubles) + __builtin_convertvector(b.d2, LaneDoubles)) *
      0.5;
  LaneWords bits;
  std::memcpy(&bits, &mean, sizeof bits);
  bits &= INT64_MAX;  // the magnitude
  LaneDoubles size;
  std::memcpy(&size, &bits, sizeof size);
  b.proven = ((size >= 0x1p-125) & (size < 0x1p127)) | (mean == 0);
  b.value = __builtin_convertvector(mean, LaneReal32s);
}

// weightedMeanStep() lane by lane.
inline void meanLanes(StepBlock& b, const MeanWeights& w) {
  if (w.equal) return halfSumLanes(b);
  const LaneDoubles weightedA = w.a * __builtin_convertvector(b.d1, LaneDoubles);
  const LaneDoubles weightedB = w.b * __builtin_convertvector(b.d2, LaneDoubles);
  const LaneWords signs = (weightedA >= 0) & (weightedB >= 0);
  clearLanes((weightedA + weightedB) * w.reciprocal, b.value, b.proven);
  b.proven &= signs;
}

// wardSumStep() lane by lane, and the quotient that wardUpdate() makes of
// the sum: the cell's new value.
inline void wardLanes(StepBlock& b, const WardWeights& w) {
  const LaneDoubles k = __builtin_convertvector(b.nK, LaneDoubles);
  const LaneDoubles lowPart = (w.nI + k) * __builtin_convertvector(b.d1, LaneDoubles);
  const LaneDoubles highPart = (w.nJ + k) * __builtin_convertvector(b.d2, LaneDoubles) - k * w.dmin;
  const LaneWords signs = (lowPart >= 0) & (highPart >= 0);
  LaneReal32s sum;
  clearLanes(lowPart + highPart, sum, b.proven);
  b.proven &= signs;
  b.value = sum / __builtin_convertvector((k + w.nI) + w.nJ, LaneReal32s);
}

// A block's proven lanes as the comparisons of Real32s give them.
inline void provenLanes(const StepBlock& b, LaneInt32s& out) {
  out = __builtin_convertvector(b.proven, LaneInt32s);
}

// Whether every lane (any lane) of a comparison's result is true (-1).
inline bool allLanes(const LaneInt32s& m) {
  std::uint64_t halves[2];
  std::memcpy(halves, &m, sizeof halves);
  return (halves[0] & halves[1]) == ~std::uint64_t{0};
}
inline bool anyLane(const LaneInt32s& m) {
  std::uint64_t halves[2];
  std::memcpy(halves, &m, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// The largest of the lanes' magnitudes, as std::max(largest, fabs(v))
// takes them one by one (a NaN passed over): for values none of which is a
// NaN.
inline Real32 largestLane(const LaneReal32s& v) {
  const Real32 a = std::max(std::fabs(v[0]), std::fabs(v[1]));
  const Real32 b = std::max(std::fabs(v[2]), std::fabs(v[3]));
  return std::max(a, b);
}

}  // namespace grovan
