// How the agglomeration tells its watcher how far it is.
//
// Invariants:
//   - after() is called between pieces of the work, on the calling thread,
//     with no other thread of the work running;
//   - the watcher hears of the work after about every CHECK_IN_WORK cells'
//     work, and never of fewer steps done than it heard before.
#pragma once

#include <algorithm>

#include "cluster/work_watch.h"

namespace grovan {

class CheckIns {
 public:
  static constexpr long CHECK_IN_WORK = 1L << 16;  // a few hundred microseconds

  CheckIns(WorkWatch* watch, long steps) : watch_(watch), steps_(steps) {}

  // work cells more are done, and `done` steps.
  void after(long work, long done) {
    if (!watch_) return;
    work_ += work;
    if (work_ < CHECK_IN_WORK) return;
    work_ = 0;
    reported_ = std::max(reported_, std::min(done, steps_));
    watch_->checkIn(WorkPhase::Merging, reported_, steps_);
  }

 private:
  WorkWatch* watch_;
  long steps_;
  long work_ = 0;
  long reported_ = 0;
};

}  // namespace grovan
