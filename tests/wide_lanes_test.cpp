// The processor's own answer on AVX2 against the compiler's.
#include "cluster/wide_lanes.h"

#include <gtest/gtest.h>

namespace grovan {
namespace {

#if defined(__x86_64__)
TEST(WideLanes, AvxTwoAsTheCompilerSeesIt) {
  EXPECT_EQ(processorHasAvx2(), __builtin_cpu_supports("avx2") != 0);
}
#endif

}  // namespace
}  // namespace grovan
