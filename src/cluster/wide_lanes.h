// Whether the processor this runs on has AVX2.  The engine's wide ways
// (the dissimilarities' wide lanes, the columns' readings eight cells at a
// time and the merge's passes compiled for AVX2) are taken only where it
// does; the others are built for every processor of the architecture.
#pragma once

namespace grovan {

#if defined(__x86_64__)
// Asked once, on the first call (not while the program's statics are made,
// before the compiler's own look at the processor).
inline bool processorHasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace grovan
