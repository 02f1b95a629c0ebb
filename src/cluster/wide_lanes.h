// The engine's lanes, and whether the processor this runs on has AVX2.
// The wide ways (the dissimilarities' wide lanes, the columns' readings
// and single link's take-in eight at a time, and the merge's passes
// compiled for AVX2) are taken only where it does; the others are built
// for every processor of the architecture.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/arithmetic.h"

namespace grovan {

// Real32s side by side, and as many case numbers or bit patterns.  LANES
// is the width every processor this is built for has in one register;
// WIDE_LANES that of AVX2, where the processor has it.  A function that
// takes one of these vectors takes it by reference: one passed by value
// goes a way of its own where the processor has no vector registers
// (i386 without SSE), which the compiler warns of.
inline constexpr int LANES = 4;
inline constexpr int WIDE_LANES = 8;
using Cells4 = Real32 __attribute__((vector_size(LANES * sizeof(Real32))));
using Cases4 = std::int32_t __attribute__((vector_size(LANES * sizeof(std::int32_t))));
using Bits4 = std::uint32_t __attribute__((vector_size(LANES * sizeof(std::uint32_t))));
using Cells8 = Real32 __attribute__((vector_size(WIDE_LANES * sizeof(Real32))));
using Cases8 = std::int32_t __attribute__((vector_size(WIDE_LANES * sizeof(std::int32_t))));
using Bits8 = std::uint32_t __attribute__((vector_size(WIDE_LANES * sizeof(std::uint32_t))));
// The types of a width (a vector_size that depends on a template's
// parameter is not taken).
template <int lanes>
struct LaneTypes {
  static_assert(lanes == LANES || lanes == WIDE_LANES);
  using Cells = std::conditional_t<lanes == LANES, Cells4, Cells8>;
  using Cases = std::conditional_t<lanes == LANES, Cases4, Cases8>;
  using Bits = std::conditional_t<lanes == LANES, Bits4, Bits8>;
};

#if defined(__x86_64__)
// Asked once, on the first call (not while the program's statics are made,
// before the compiler's own look at the processor).
inline bool processorHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace grovan
