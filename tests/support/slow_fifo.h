// A FIFO that stands for a printer which takes its paper slowly.  The test
// holds the reading end: it decides when bytes are taken and when the
// reader goes away.  The FIFO holds one page only, so that a writer soon
// waits for the reader; a stalled FIFO is also filled with filler bytes
// before the program opens it, so that the program's first byte to it
// blocks until the test starts to read.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

namespace grovan::testing {

class SlowFifo {
 public:
  using Duration = std::chrono::milliseconds;

  // Makes the FIFO at path and opens its reading end (without waiting for
  // a writer, so the program's open finds a reader).  With `stalled`, the
  // FIFO is also filled up to its capacity.  ok() tells whether it worked.
  SlowFifo(std::string path, bool stalled);
  ~SlowFifo();
  SlowFifo(const SlowFifo&) = delete;
  SlowFifo& operator=(const SlowFifo&) = delete;

  bool ok() const { return reader_ >= 0; }
  const std::string& path() const { return path_; }
  // How many filler bytes the test put in (0 unless stalled).
  std::size_t fillerSize() const { return filler_; }

  // Reads exactly `count` bytes (fewer if the writer goes away or the time
  // runs out).  The filler is not returned: it is read and dropped first.
  std::string read(std::size_t count, Duration timeout = Duration(10000));
  // Reads until the writer has closed the FIFO (or the time runs out).
  std::string readToEnd(Duration timeout = Duration(10000));
  // The reader goes away: the next write to the FIFO fails.
  void closeReader();

 private:
  // Reads up to `limit` bytes that come within the time, into `into`;
  // false at the writer's end.
  bool readSome(std::string& into, std::size_t limit, Duration timeout);
  void dropFiller(Duration timeout);

  std::string path_;
  int reader_ = -1;
  std::size_t filler_ = 0;
  std::size_t fillerLeft_ = 0;
  bool writerSeen_ = false;
};

}  // namespace grovan::testing
