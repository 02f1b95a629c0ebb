/*
 * Reallocates the buffer at least twofold, and closes gaps left at its front.
 */
#include "io/statement_bytes.h"

#include <algorithm>

namespace grovan {

void StatementBytes::grow(std::size_t wanted) {
  const std::size_t capacity = std::max(wanted, 2 * capacity_);
  auto data = std::make_unique_for_overwrite<char[]>(capacity);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  // Follows the copy, so a signal handler finds the bytes already there.
  if (tellRoom_) tellRoom_->store(data.get());
  data_ = std::move(data);
  capacity_ = capacity;
}

void StatementBytes::dropFront(std::size_t count) {
  // The ranges may overlap; count above size_ would wrap the length.
  std::memmove(data_.get(), data_.get() + count, size_ - count);
  size_ -= count;
}

}  // namespace grovan
