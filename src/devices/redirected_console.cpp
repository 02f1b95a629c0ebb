#include "devices/redirected_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/fault.h"
#include "devices/signals.h"

namespace grovan {

namespace {

void raiseBreakIfPending() {
  if (takeBreak()) raiseFault(FaultCode::Break);
}

}  // namespace

RedirectedConsole::RedirectedConsole(int inputFd, int outputFd)
    : ScreenConsole(outputFd, false), inputFd_(inputFd) {}

// Waits for input or a break; a break raises.
bool RedirectedConsole::fill() {
  if (atEnd_) return false;
  for (;;) {
    raiseBreakIfPending();
    pollfd waits[2] = {{inputFd_, POLLIN, 0}, {breakWakeFd(), POLLIN, 0}};
    const int ready = poll(waits, waits[1].fd >= 0 ? 2 : 1, -1);
    if (ready < 0 && errno != EINTR) {
      atEnd_ = true;
      return false;
    }
    if (ready <= 0 || (waits[0].revents == 0)) continue;
    const ssize_t got = ::read(inputFd_, buffer_, sizeof buffer_);
    if (got > 0) {
      start_ = 0;
      end_ = static_cast<std::size_t>(got);
      return true;
    }
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    atEnd_ = true;  // the end, or an input that cannot be read: no more answers
    return false;
  }
}

std::optional<std::string> RedirectedConsole::readLine() {
  raiseBreakIfPending();
  std::string line;
  bool any = false;
  bool pendingCr = false;  // a CR that is dropped if an LF follows it
  auto keep = [&line](char c) {
    if (line.size() < REDIRECTED_LINE_KEEP) line.push_back(c);
  };
  for (;;) {
    if (start_ == end_ && !fill()) break;
    any = true;
    const char* from = buffer_ + start_;
    const std::size_t count = end_ - start_;
    const void* lf = std::memchr(from, '\n', count);
    const std::size_t take =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - from) : count;
    for (std::size_t i = 0; i < take; ++i) {
      if (pendingCr) keep('\r');
      pendingCr = from[i] == '\r';
      if (!pendingCr) keep(from[i]);
      if (line.size() >= REDIRECTED_LINE_KEEP) break;  // the rest is skipped unread
    }
    start_ += take;
    if (lf) {
      ++start_;
      return line;
    }
  }
  if (!any) return std::nullopt;
  // A last line without LF: a CR at its very end is the line end too.
  return line;
}

bool RedirectedConsole::breakPending() { return breakIsPending(); }

}  // namespace grovan
