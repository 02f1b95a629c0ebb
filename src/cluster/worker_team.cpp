#include "cluster/worker_team.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <system_error>

#include "core/fault.h"

namespace grovan {

namespace {

// How long a member looks for work before it sleeps, and how long run()
// looks for the last chunks to finish before it lets other threads run:
// a few tens of microseconds, longer than the gap between two steps of an
// agglomeration and far shorter than a time slice.
constexpr int SPINS_BEFORE_SLEEP = 4096;
constexpr int SPINS_BEFORE_YIELD = 4096;

void spinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// The word of a job: its number, its member count and its chunk count,
// each of the two counts at most MAX_CHUNKS.
constexpr int COUNT_BITS = 10;
static_assert(WorkerTeam::MAX_CHUNKS < 1 << COUNT_BITS);
constexpr std::uint64_t COUNT_MASK = (1u << COUNT_BITS) - 1;
constexpr std::uint64_t workOf(std::uint64_t job, int members, int chunks) {
  return (job << COUNT_BITS | static_cast<std::uint64_t>(members)) << COUNT_BITS |
         static_cast<std::uint64_t>(chunks);
}
constexpr std::uint64_t jobOf(std::uint64_t work) { return work >> 2 * COUNT_BITS; }
constexpr int membersOf(std::uint64_t work) {
  return static_cast<int>(work >> COUNT_BITS & COUNT_MASK);
}
constexpr int countOf(std::uint64_t work) { return static_cast<int>(work & COUNT_MASK); }

}  // namespace

WorkerTeam::WorkerTeam(int size)
    : size_(size > 1 ? size : 1), marks_(MAX_CHUNKS), faults_(MAX_CHUNKS) {
  if (size_ == 1) return;
  // The threads start with every signal blocked, so that the program's
  // signals (the terminal's resizes and stops) reach the thread that
  // handles the console and no other.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  try {
    for (int member = 1; member < size_; ++member)
      threads_.emplace_back([this, member] { serve(member); });
  } catch (const std::system_error&) {
    // The system gives no more threads (a process limit, no room for a
    // stack): the team is the ones that started.  Its members look at
    // size_ only once a job is published, after this.
  }
  size_ = static_cast<int>(threads_.size()) + 1;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

WorkerTeam::~WorkerTeam() {
  ending_.store(true);
  jobNumber_.fetch_add(1);
  jobNumber_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerTeam::runChunks(int members, int chunks, Entry entry, void* context) {
  if (chunks <= 0) return;
  if (chunks > MAX_CHUNKS) defect("WorkerTeam: too many chunks");
  members = std::min({members, size_, MAX_CHUNKS});
  if (threads_.empty() || chunks == 1 || members < 2) {
    for (int chunk = 0; chunk < chunks; ++chunk) entry(context, chunk);
    return;
  }
  // No member holds a chunk of the last job: run() waited for them all.
  // The words are written only when they change, so that the members keep
  // their copies of the line.
  if (entry_ != entry) entry_ = entry;
  if (context_ != context) context_ = context;
  const std::uint64_t job = jobOf(work_.load(std::memory_order_relaxed)) + 1;
  work_.store(workOf(job, members, chunks), std::memory_order_release);
  jobNumber_.store(static_cast<std::uint32_t>(job));
  // One sleeper is woken here, and each one woken wakes the next: the
  // caller starts on its chunks after one wake instead of one a member.
  if (sleepers_.load() > 0) jobNumber_.notify_one();

  doChunks(0, work_.load(std::memory_order_relaxed));
  for (int chunk = 0; chunk < chunks; ++chunk) {
    const std::atomic<std::uint64_t>& done = marks_[chunk].done;
    for (int spins = 0; done.load(std::memory_order_acquire) != job; ++spins) {
      if (spins < SPINS_BEFORE_YIELD) {
        spinPause();
      } else {
        std::this_thread::yield();
      }
    }
  }
  for (int chunk = 0; chunk < chunks; ++chunk) {
    if (!faults_[chunk]) continue;
    std::exception_ptr fault = nullptr;
    for (int c = chunk; c < chunks; ++c) {
      if (!fault) fault = faults_[c];
      faults_[c] = nullptr;
    }
    std::rethrow_exception(fault);
  }
}

void WorkerTeam::doChunks(int member, std::uint64_t work) {
  const std::uint64_t job = jobOf(work);
  const int members = membersOf(work);
  if (member >= members) return;  // not one of this job's
  const int chunks = countOf(work);
  const int first = member * chunks / members;
  for (int i = 0; i < chunks; ++i) {
    const int chunk = first + i < chunks ? first + i : first + i - chunks;
    Mark& mark = marks_[chunk];
    std::uint64_t taken = mark.taken.load(std::memory_order_relaxed);
    // A mark at the job or beyond: taken for it, or this member is late
    // and the job is over (run() waited until every chunk was done).
    if (taken >= job || !mark.taken.compare_exchange_strong(taken, job, std::memory_order_relaxed))
      continue;
    // The chunk is ours: run() cannot end the job, nor start another,
    // before it is done.
    try {
      entry_(context_, chunk);
    } catch (...) {
      faults_[chunk] = std::current_exception();
    }
    mark.done.store(job, std::memory_order_release);
  }
}

void WorkerTeam::serve(int member) {
  std::uint64_t seen = 0;
  for (;;) {
    // Seen with acquire: the job's entry and context, written before it
    // was published, are visible from here on.
    std::uint64_t work = work_.load(std::memory_order_acquire);
    for (int spins = 0; jobOf(work) == seen && spins < SPINS_BEFORE_SLEEP; ++spins) {
      spinPause();
      work = work_.load(std::memory_order_acquire);
    }
    if (jobOf(work) == seen) {
      // The count goes up before the last look, and run() looks at it after
      // it has published the job: one of the two sees the other.
      sleepers_.fetch_add(1);
      const auto asleep = static_cast<std::uint32_t>(seen);
      while (jobNumber_.load() == asleep) jobNumber_.wait(asleep);
      sleepers_.fetch_sub(1);
      // Every member blocked in the wait is counted in sleepers_, and a
      // wake always finds one of them if there is one.
      if (sleepers_.load() > 0) jobNumber_.notify_one();
      work = work_.load(std::memory_order_acquire);
    }
    if (ending_.load()) return;
    seen = jobOf(work);
    doChunks(member, work);
  }
}

int usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

WorkerTeam& sharedTeam() {
  static WorkerTeam& team = *new WorkerTeam(std::min(usableProcessors(), WorkerTeam::MAX_CHUNKS));
  return team;
}

std::thread startSharedTeamAside() {
  // Every signal blocked, as the team's own threads start: the signals
  // stay with the thread that handles the console.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  std::thread starter;
  try {
    starter = std::thread([] {
      try {
        sharedTeam();
      } catch (const std::bad_alloc&) {
        // No memory for the team: the first job tries again.
      }
    });
  } catch (const std::system_error&) {
    // No thread to spare: the team starts at its first job.
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return starter;
}

int membersFor(double nanoseconds) {
  // Written so that a NaN, or a job worth less than two members, asks for
  // one without a look at the processors.
  if (!(nanoseconds >= 4 * MEMBER_COST)) return 1;
  const double worth = std::sqrt(nanoseconds / MEMBER_COST);
  const int size = sharedTeam().size();
  return worth >= size ? size : static_cast<int>(worth);
}

}  // namespace grovan
