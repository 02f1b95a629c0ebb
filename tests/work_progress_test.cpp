// The watch over long work: quiet for the first half second, then the
// progress line at most ten times a second and a break that ends the work,
// the line erased before anything else; a break from the first half second
// is left for the next question.
#include "driver/work_progress.h"

#include <fcntl.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "core/fault.h"
#include "support/fake_devices.h"

namespace grovan {
namespace {

long fakeNow = 0;
long fakeClock() { return fakeNow; }

class BreakConsole : public testing::FakeConsole {
 public:
  BreakConsole() : FakeConsole(true, true) {}
  bool breakPending() override {
    ++asked;
    return breakNow;
  }
  bool breakNow = false;
  int asked = 0;
};

// What the line writes, through a pipe.
class LineBytes {
 public:
  LineBytes() {
    if (pipe2(fds_, O_NONBLOCK) != 0) throw std::runtime_error("pipe2");
  }
  ~LineBytes() {
    close(fds_[0]);
    close(fds_[1]);
  }
  int fd() const { return fds_[1]; }
  std::string take() {
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = read(fds_[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
    return bytes;
  }

 private:
  int fds_[2];
};

const std::string ERASE = "\r\x1b[K";

std::string drawing(const std::string& text) { return "\r" + text + "\x1b[K"; }

struct Watched {
  LineBytes bytes;
  ProgressLine line;
  BreakConsole console;
  WorkProgress progress;
  explicit Watched(bool terminal = true, int width = 80)
      : line(bytes.fd(), terminal, width), progress(console, line, fakeClock) {
    fakeNow = 1000;
    progress.begin();
  }
  // Check-ins every `step` ms from now until `until` ms after the start.
  void run(long until, long step, WorkPhase phase = WorkPhase::Merging) {
    for (long t = fakeNow - 1000; t <= until; t += step) {
      fakeNow = 1000 + t;
      progress.checkIn(phase, t, 100000);
    }
  }
};

TEST(WorkProgress, QuietForTheFirstHalfSecond) {
  Watched w;
  w.run(WorkProgress::FIRST_LOOK_MS - 1, 1);
  w.progress.end();
  EXPECT_EQ(w.bytes.take(), "");
  EXPECT_EQ(w.console.asked, 0);
}

TEST(WorkProgress, DrawsAtMostTenTimesASecondAndErasesAtTheEnd) {
  Watched w;
  w.run(1000, 7);  // check-ins at 0, 7, 14, ...: the first past 500 is 504
  w.progress.end();
  const std::string expected = drawing("grovan: merging clusters: 504 of 100,000 steps") +
                               drawing("grovan: merging clusters: 609 of 100,000 steps") +
                               drawing("grovan: merging clusters: 714 of 100,000 steps") +
                               drawing("grovan: merging clusters: 819 of 100,000 steps") +
                               drawing("grovan: merging clusters: 924 of 100,000 steps") + ERASE;
  EXPECT_EQ(w.bytes.take(), expected);
  // The keys were looked at about every 20 ms from the half second on.
  EXPECT_GE(w.console.asked, 20);
  EXPECT_LE(w.console.asked, 26);
  w.run(1500, 7);
  EXPECT_EQ(w.bytes.take(), "") << "after the end nothing is drawn";
}

TEST(WorkProgress, PauseErasesAndTheLineComesBack) {
  Watched w;
  w.run(550, 50, WorkPhase::Dissimilarities);
  w.progress.pause();
  w.progress.pause();  // nothing drawn: nothing to erase
  w.run(700, 50);
  w.progress.end();
  EXPECT_EQ(w.bytes.take(), drawing("grovan: dissimilarities: 500 of 100,000 pairs") + ERASE +
                                drawing("grovan: merging clusters: 600 of 100,000 steps") +
                                drawing("grovan: merging clusters: 700 of 100,000 steps") + ERASE);
}

TEST(WorkProgress, ABreakAfterTheHalfSecondEndsTheWorkWithTheLineErased) {
  for (bool terminal : {true, false}) {
    Watched w(terminal);
    w.run(600, 10);
    w.console.breakNow = true;
    FaultCode raised{};
    try {
      w.run(1000, 10);
    } catch (const Fault& fault) {
      raised = fault.code();
    }
    EXPECT_EQ(raised, FaultCode::Break) << terminal;
    EXPECT_LE(fakeNow, 1000 + 600 + WorkProgress::LOOK_INTERVAL_MS + 10) << terminal;
    const std::string bytes = w.bytes.take();
    if (terminal) {
      ASSERT_GE(bytes.size(), ERASE.size());
      EXPECT_EQ(bytes.substr(bytes.size() - ERASE.size()), ERASE);
    } else {
      EXPECT_EQ(bytes, "") << "not a terminal: no line, but the break all the same";
    }
  }
}

// Typed within the first half second, the break waits for the next
// question as it always did, and the work goes on to its end; the next
// analysis's work can be broken again.
TEST(WorkProgress, ABreakFromTheFirstHalfSecondIsLeftForTheNextQuestion) {
  Watched w;
  w.console.breakNow = true;
  EXPECT_NO_THROW(w.run(3000, 10));
  w.progress.end();
  EXPECT_EQ(w.console.asked, 1) << "looked at once, then left alone";
  w.console.breakNow = false;
  fakeNow = 1000;
  w.progress.begin();
  w.run(700, 10);
  w.console.breakNow = true;
  EXPECT_THROW(w.run(800, 10), Fault);
}

// A first look long after the half second (a stretch of work without a
// check-in) cannot tell when the break came: it ends the work.
TEST(WorkProgress, ABreakAtALateFirstLookEndsTheWork) {
  Watched w;
  w.console.breakNow = true;
  EXPECT_THROW(w.run(2000, 2000), Fault);
  Watched onTime;
  onTime.console.breakNow = true;
  EXPECT_NO_THROW(onTime.run(2000, WorkProgress::FIRST_LOOK_MS + WorkProgress::ON_TIME_MS));
}

TEST(WorkProgress, TheLineIsCutToTheWindow) {
  Watched w(true, 20);  // 19 columns of text: the last one stays free
  w.run(500, 10);
  w.progress.end();
  EXPECT_EQ(w.bytes.take(), drawing("grovan: merging clu") + ERASE);
}

TEST(WorkProgress, LongWorkErasesTheLineHoweverTheWorkEnds) {
  Watched w;
  try {
    const LongWork work(&w.progress);
    w.run(600, 10);
    throw std::bad_alloc();
  } catch (const std::bad_alloc&) {
  }
  const std::string bytes = w.bytes.take();
  ASSERT_GE(bytes.size(), ERASE.size());
  EXPECT_EQ(bytes.substr(bytes.size() - ERASE.size()), ERASE);
  w.run(1200, 10);
  EXPECT_EQ(w.bytes.take(), "") << "the watch is done with";
}

TEST(WorkProgress, CountsWithTheirThousandsMarked) {
  const std::pair<long, const char*> cases[] = {
      {0, "0"},
      {7, "7"},
      {999, "999"},
      {1000, "1,000"},
      {12345, "12,345"},
      {123456, "123,456"},
      {1234567, "1,234,567"},
      {536821761, "536,821,761"},
  };
  for (const auto& [count, text] : cases) EXPECT_EQ(withThousands(count), text) << count;
}

}  // namespace
}  // namespace grovan
