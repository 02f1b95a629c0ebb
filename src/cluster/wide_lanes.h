// The engine's lanes, and whether the processor this runs on has AVX2.
// The wide ways (the dissimilarities' wide lanes, the columns' readings
// and single link's take-in eight at a time, and the merge's passes
// compiled for AVX2) are taken only where it does; the others are built
// for every processor of the architecture.
#pragma once

#include <cstdint>
#include <type_traits>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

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
// Asked once, on the first call, of the processor itself: whether it has
// AVX2, and the system keeps the AVX registers across a switch of tasks.
// Three cpuid instructions and an xgetbv.  (The compiler's own look at
// the processor, which its AVX2 test would bring in, runs at every start
// and takes dozens of cpuid instructions; in a virtual machine each one
// leaves it for the host, about 7 microseconds on the machine of
// docs/performance.md.)
inline bool processorHasAvx2() {
  static const bool has = [] {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (__get_cpuid_max(0, nullptr) < 7) return false;
    __cpuid(1, a, b, c, d);
    if ((c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return false;
    unsigned stateLow = 0, stateHigh = 0;  // XCR0: bits 1 and 2, SSE and AVX state
    asm volatile("xgetbv" : "=a"(stateLow), "=d"(stateHigh) : "c"(0));
    if ((stateLow & 6) != 6) return false;
    __cpuid_count(7, 0, a, b, c, d);
    return (b & bit_AVX2) != 0;
  }();
  return has;
}
#endif

}  // namespace grovan
