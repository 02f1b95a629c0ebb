// The bytes of a print statement in progress, and of the printer
// statements held with it.  The room grows to the longest run of bytes and
// is kept from one statement to the next, so that statements do not
// allocate; short runs are copied without a call.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

namespace grovan {

class StatementBytes {
 public:
  StatementBytes() { grow(256); }
  // Where the room is told each time it moves (before the old one is
  // freed), for a reader in a signal handler; nullptr for none.
  void tellRoomTo(std::atomic<const char*>* where) {
    tellRoom_ = where;
    if (where) where->store(data_.get());
  }
  void append(std::string_view bytes) {
    const std::size_t count = bytes.size();
    if (count > capacity_ - size_) [[unlikely]]
      grow(size_ + count);
    copy(data_.get() + size_, bytes.data(), count);
    size_ += count;
  }
  void push_back(char byte) {
    if (size_ == capacity_) [[unlikely]]
      grow(size_ + 1);
    data_[size_++] = byte;
  }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }
  void truncate(std::size_t size) { size_ = size; }
  // The first `count` bytes are gone; the rest move to the front.
  void dropFront(std::size_t count);
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  // Most runs are short: up to 16 bytes are copied as two overlapping
  // words (or halves, or single bytes), without a call.
  static void copy(char* to, const char* from, std::size_t count) {
    if (count >= 8) {
      if (count > 16) {
        std::memcpy(to, from, count);
        return;
      }
      copyEnds<std::uint64_t>(to, from, count);
    } else if (count >= 4) {
      copyEnds<std::uint32_t>(to, from, count);
    } else if (count > 0) {
      to[0] = from[0];
      to[count / 2] = from[count / 2];
      to[count - 1] = from[count - 1];
    }
  }
  // The first and the last word of a run of one to two words.
  template <typename Word>
  static void copyEnds(char* to, const char* from, std::size_t count) {
    Word first, last;
    std::memcpy(&first, from, sizeof(Word));
    std::memcpy(&last, from + count - sizeof(Word), sizeof(Word));
    std::memcpy(to, &first, sizeof(Word));
    std::memcpy(to + count - sizeof(Word), &last, sizeof(Word));
  }
  void grow(std::size_t wanted);

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::atomic<const char*>* tellRoom_ = nullptr;
};

}  // namespace grovan
