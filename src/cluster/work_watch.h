// Long work and whoever watches it.
//
// The dissimilarities and the agglomeration of a large data set take
// seconds.  They tell a watcher how far they have come, now and then, and
// the watcher may end them there: a person who asked for too much can
// stop it (the break key), and one who waits can see how far it is.
//
// Invariants:
//   - checkIn() is called only on the thread that asked for the work, and
//     only between pieces of it (a step of the agglomeration, a share of
//     the dissimilarities' columns or of the pass over the data before
//     them), when no other thread of the work is
//     running a piece: whatever checkIn() throws leaves no thread working
//     and every cell as some whole number of pieces left it;
//   - it is called often enough that a throw ends the work within a small
//     fraction of a second, and cheaply enough that a watcher that does
//     nothing costs the work no measurable time;
//   - the work is the same, to the bit, with and without a watcher.
#pragma once

namespace grovan {

enum class WorkPhase {
  Dissimilarities,  // done and total count pairs of cases
  Merging,          // done and total count steps of the agglomeration
};

class WorkWatch {
 public:
  virtual ~WorkWatch() = default;

  // done of total pieces of the phase are finished.  May raise a fault
  // (the break), which ends the work.
  virtual void checkIn(WorkPhase phase, long done, long total) = 0;
};

}  // namespace grovan
