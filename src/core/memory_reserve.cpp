#include "core/memory_reserve.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace grovan {

namespace {

// Below the allocator's threshold for a mapping of its own, so that the
// block, once freed, stays in the heap for the small allocations of the
// way out.
constexpr std::size_t RESERVE_BYTES = 64 * 1024;

std::atomic<void*> reserve{nullptr};

void giveBackReserve() {
  std::free(reserve.exchange(nullptr));
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

}  // namespace

bool takeMemoryReserve() {
  if (reserve.load() != nullptr) return true;
  void* block = std::malloc(RESERVE_BYTES);
  if (block == nullptr) return false;
  reserve = block;
  std::set_new_handler(giveBackReserve);
  return true;
}

}  // namespace grovan
