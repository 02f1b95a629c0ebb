// ZeroedCells: a fixed number of Real32 cells, all zero at first, in one
// block of memory that comes from the system already zeroed.
//
// The system clears a page only when it is first touched, so an owner pays
// for the zeros once, where they are written over, and not at all for
// pages it never reaches.
#pragma once

#include <cstddef>

#include "core/arithmetic.h"

namespace grovan {

// A fixed number of cells, all zero at first, in one block of memory that
// comes from the system already zeroed (an anonymous mapping).  A block of
// half a large page or more spans whole large pages, starts on a
// large-page boundary and asks for large pages; that is only a hint, which
// the system may decline.  Creating one that cannot be had throws
// std::bad_alloc.
class ZeroedCells {
 public:
  using value_type = Real32;
  // The size of a large page, the one this code asks for.
  static constexpr std::size_t LARGE_PAGE = std::size_t{1} << 21;

  ZeroedCells() = default;
  explicit ZeroedCells(std::size_t count);
  ZeroedCells(const ZeroedCells& other);
  ZeroedCells(ZeroedCells&& other) noexcept;
  ZeroedCells& operator=(const ZeroedCells&) = delete;
  ZeroedCells& operator=(ZeroedCells&& other) noexcept;
  ~ZeroedCells();

  std::size_t size() const { return count_; }
  Real32* data() { return cells_; }
  const Real32* data() const { return cells_; }
  Real32& operator[](std::size_t k) { return cells_[k]; }
  const Real32& operator[](std::size_t k) const { return cells_[k]; }

 private:
  Real32* cells_ = nullptr;
  std::size_t count_ = 0;
  std::size_t mappedBytes_ = 0;  // what the mapping at cells_ spans
};

}  // namespace grovan
