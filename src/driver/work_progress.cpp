/*
 * Keeps a long computation cheap to watch: checkIn() compares a coarse clock with the next time
 * due, and only when that has passed does look() ask for a break and perhaps redraw the line.
 * begin() sets these times afresh for each analysis.
 */
#include "driver/work_progress.h"

#include <time.h>

#include "core/fault.h"

namespace grovan {

long WorkProgress::coarseMilliseconds() {
  // A few nanoseconds a call, in steps of a few milliseconds at most: all
  // that is needed to tell half a second and a tenth of one.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  // For example, 12 s and 345,678,901 ns give 12,345 ms.
  return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

WorkProgress::WorkProgress(Console& console, ProgressLine& line, Clock clock)
    : console_(console), line_(line), clock_(clock) {}

void WorkProgress::begin() {
  working_ = true;
  firstLook_ = true;
  breakLeft_ = false;
  // Begun at 1000, the first look is due at 1500.
  nextLook_ = clock_() + FIRST_LOOK_MS;
  nextDraw_ = nextLook_;
  firstLookDue_ = nextLook_;
}

void WorkProgress::end() {
  working_ = false;
  line_.erase();
}

void WorkProgress::checkIn(WorkPhase phase, long done, long total) {
  if (!working_) return;
  const long now = clock_();
  if (now < nextLook_) [[likely]]
    return;
  look(now, phase, done, total);
}

void WorkProgress::look(long now, WorkPhase phase, long done, long total) {
  nextLook_ = now + LOOK_INTERVAL_MS;
  if (!breakLeft_ && console_.breakPending()) {
    // With the first look due at 1500, a break found at 1600 is left and one found at 1601 ends
    // the work. Once left, it also stops further asking until the next begin().
    if (firstLook_ && now <= firstLookDue_ + ON_TIME_MS) {
      breakLeft_ = true;
    } else {
      end();
      raiseFault(FaultCode::Break);
    }
  }
  firstLook_ = false;
  if (!line_.active() || now < nextDraw_) return;
  nextDraw_ = now + DRAW_INTERVAL_MS;
  line_.draw(progressText(phase, done, total));
}

std::string withThousands(long count) {
  const std::string digits = std::to_string(count < 0 ? 0 : count);
  std::string marked;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // In "12345" the comma goes in at i = 2, where three digits remain, giving "12,345"; i > 0
    // keeps "123" from starting with one.
    if (i > 0 && (digits.size() - i) % 3 == 0) marked.push_back(',');
    marked.push_back(digits[i]);
  }
  return marked;
}

std::string progressText(WorkPhase phase, long done, long total) {
  const bool merging = phase == WorkPhase::Merging;
  return std::string(merging ? "grovan: merging clusters: " : "grovan: dissimilarities: ") +
         withThousands(done) + " of " + withThousands(total) + (merging ? " steps" : " pairs");
}

}  // namespace grovan
