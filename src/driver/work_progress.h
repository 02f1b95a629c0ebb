// The watch over an analysis's long work (the dissimilarities and the
// agglomeration): the progress line on standard error and the break that
// ends the work at once.
//
// Invariants:
//   - for the first half second of the work (FIRST_LOOK_MS) it only reads
//     a coarse clock: the work of a small data set never sees more;
//   - after it the console is asked at most every LOOK_INTERVAL_MS whether a
//     break has come (without waiting, the keys typed kept), and a break
//     raises FaultCode::Break from checkIn(), the line erased first; a
//     break already there at a first look that comes on time (within
//     ON_TIME_MS of the half second) came within the first half second,
//     and is left to the next question, as a break while the program
//     computes always was; at a later first look it may have come at any
//     time, and ends the work;
//   - the line is drawn at most every DRAW_INTERVAL_MS, and only on a
//     terminal (ProgressLine); it is erased at pause() and end(), and
//     whenever the work ends by a throw (LongWork), so that nothing else
//     is ever written while it shows.
#pragma once

#include <string>

#include "cluster/work_watch.h"
#include "devices/console.h"
#include "devices/progress_line.h"

namespace grovan {

class WorkProgress final : public WorkWatch {
 public:
  static constexpr long FIRST_LOOK_MS = 500;
  static constexpr long LOOK_INTERVAL_MS = 20;
  static constexpr long DRAW_INTERVAL_MS = 100;
  static constexpr long ON_TIME_MS = 100;

  // Milliseconds of a monotonic clock.
  using Clock = long (*)();
  static long coarseMilliseconds();

  WorkProgress(Console& console, ProgressLine& line, Clock clock = coarseMilliseconds);

  // The work of one analysis begins: the clock of its half second starts.
  void begin();
  // Something else is to be written: the line goes (it comes back at the
  // next drawing).
  void pause() { line_.erase(); }
  // The work is over: the line goes, and checkIn() does nothing more.
  void end();

  void checkIn(WorkPhase phase, long done, long total) override;

 private:
  void look(long now, WorkPhase phase, long done, long total);

  Console& console_;
  ProgressLine& line_;
  Clock clock_;
  bool working_ = false;
  bool firstLook_ = true;
  bool breakLeft_ = false;  // a break came within the first half second
  long firstLookDue_ = 0;
  long nextLook_ = 0;
  long nextDraw_ = 0;
};

// One analysis's long work, from begin() to end() however it ends; a null
// progress watches nothing.
class LongWork {
 public:
  explicit LongWork(WorkProgress* progress) : progress_(progress) {
    if (progress_) progress_->begin();
  }
  ~LongWork() { end(); }
  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;

  WorkWatch* watch() const { return progress_; }
  void pause() {
    if (progress_) progress_->pause();
  }
  void end() {
    if (progress_) progress_->end();
  }

 private:
  WorkProgress* progress_;
};

// "12,345 of 32,766 steps": a count with its thousands marked.
std::string withThousands(long count);
// The line for a phase: "grovan: merging clusters: 12,345 of 32,766 steps".
std::string progressText(WorkPhase phase, long done, long total);

}  // namespace grovan
