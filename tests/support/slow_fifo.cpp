#include "support/slow_fifo.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace grovan::testing {

namespace {

using Clock = std::chrono::steady_clock;

// Fills the FIFO through a writing end of the test's own, then lets that
// end go: the FIFO keeps its bytes while the reader stays.
std::size_t fillToCapacity(const std::string& path) {
  const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (writer < 0) return 0;
  std::size_t filled = 0;
  const char filler[256] = {};
  for (;;) {
    const ssize_t written = ::write(writer, filler, sizeof filler);
    if (written <= 0) break;
    filled += static_cast<std::size_t>(written);
  }
  // Single bytes for the last part of a page that a block did not fit.
  while (::write(writer, filler, 1) == 1) ++filled;
  ::close(writer);
  return filled;
}

}  // namespace

SlowFifo::SlowFifo(std::string path, bool stalled) : path_(std::move(path)) {
  if (mkfifo(path_.c_str(), 0600) != 0) return;
  reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader_ < 0) return;
  fcntl(reader_, F_SETPIPE_SZ, 4096);  // one page: the smallest a pipe holds
  if (stalled) filler_ = fillerLeft_ = fillToCapacity(path_);
}

SlowFifo::~SlowFifo() {
  closeReader();
  std::remove(path_.c_str());
}

bool SlowFifo::readSome(std::string& into, std::size_t limit, Duration timeout) {
  pollfd wait{reader_, POLLIN, 0};
  if (poll(&wait, 1, static_cast<int>(timeout.count())) <= 0) return true;
  char bytes[4096];
  const std::size_t size = limit < sizeof bytes ? limit : sizeof bytes;
  const ssize_t got = ::read(reader_, bytes, size);
  if (got > 0) {
    into.append(bytes, static_cast<std::size_t>(got));
    return true;
  }
  if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
  // The end: no writer.  Before the program has opened the FIFO that is
  // only a wait (poll reports POLLHUP after the filler's writer left).
  if (!writerSeen_) {
    poll(nullptr, 0, 5);
    return true;
  }
  return false;
}

void SlowFifo::dropFiller(Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (fillerLeft_ > 0 && Clock::now() < deadline) {
    std::string dropped;
    readSome(dropped, fillerLeft_, Duration(50));
    fillerLeft_ -= dropped.size();
  }
}

std::string SlowFifo::read(std::size_t count, Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  dropFiller(timeout);
  std::string bytes;
  while (bytes.size() < count && Clock::now() < deadline) {
    const std::size_t before = bytes.size();
    if (!readSome(bytes, count - bytes.size(), Duration(50))) break;
    if (bytes.size() > before) writerSeen_ = true;
  }
  return bytes;
}

std::string SlowFifo::readToEnd(Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  dropFiller(timeout);
  std::string bytes;
  while (Clock::now() < deadline) {
    const std::size_t before = bytes.size();
    if (!readSome(bytes, static_cast<std::size_t>(-1), Duration(50))) break;
    if (bytes.size() > before) writerSeen_ = true;
  }
  return bytes;
}

void SlowFifo::closeReader() {
  if (reader_ < 0) return;
  ::close(reader_);
  reader_ = -1;
}

}  // namespace grovan::testing
