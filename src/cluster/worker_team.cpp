#include "cluster/worker_team.h"

#include <sched.h>

namespace grovan {

namespace {

// How long a member looks for work before it sleeps, and how long run()
// looks for the last chunks to finish before it lets other threads run:
// a few tens of microseconds, longer than the gap between two steps of an
// agglomeration and far shorter than a time slice.
constexpr int SPINS_BEFORE_SLEEP = 4096;
constexpr int SPINS_BEFORE_YIELD = 4096;

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

constexpr std::uint64_t jobOf(std::uint64_t work) { return work >> 32; }
constexpr int countOf(std::uint64_t work) { return static_cast<int>((work >> 16) & 0xFFFF); }
constexpr int nextOf(std::uint64_t work) { return static_cast<int>(work & 0xFFFF); }

}  // namespace

WorkerTeam::WorkerTeam(int size) {
  for (int member = 1; member < size; ++member) threads_.emplace_back([this] { serve(); });
}

WorkerTeam::~WorkerTeam() {
  ending_.store(true);
  jobNumber_.fetch_add(1);
  jobNumber_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerTeam::runChunks(int chunks, Entry entry, void* context) {
  if (chunks <= 0) return;
  if (threads_.empty() || chunks == 1) {
    for (int chunk = 0; chunk < chunks; ++chunk) entry(context, chunk);
    return;
  }
  // No member holds a chunk of the last job: run() waited for them all.
  if (faults_.size() < static_cast<std::size_t>(chunks)) faults_.resize(chunks);
  entry_ = entry;
  context_ = context;
  chunksDone_.store(0, std::memory_order_relaxed);
  const std::uint64_t job = jobOf(work_.load(std::memory_order_relaxed)) + 1;
  work_.store(job << 32 | static_cast<std::uint64_t>(chunks) << 16, std::memory_order_release);
  jobNumber_.store(static_cast<std::uint32_t>(job));
  if (sleepers_.load() > 0) jobNumber_.notify_all();

  doChunks();
  for (int spins = 0; chunksDone_.load(std::memory_order_acquire) < chunks; ++spins) {
    if (spins < SPINS_BEFORE_YIELD) {
      pause();
    } else {
      std::this_thread::yield();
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

void WorkerTeam::doChunks() {
  std::uint64_t work = work_.load(std::memory_order_acquire);
  while (nextOf(work) < countOf(work)) {
    if (!work_.compare_exchange_weak(work, work + 1, std::memory_order_acq_rel,
                                     std::memory_order_acquire))
      continue;  // another member took it; work holds the word as it is now
    // The chunk is ours: run() cannot end the job, nor start another,
    // before it is done.
    const int chunk = nextOf(work);
    try {
      entry_(context_, chunk);
    } catch (...) {
      faults_[chunk] = std::current_exception();
    }
    chunksDone_.fetch_add(1, std::memory_order_release);
    work = work_.load(std::memory_order_acquire);
  }
}

void WorkerTeam::serve() {
  std::uint32_t seen = 0;
  for (;;) {
    std::uint32_t now = jobNumber_.load();
    for (int spins = 0; now == seen && spins < SPINS_BEFORE_SLEEP; ++spins) {
      pause();
      now = jobNumber_.load(std::memory_order_acquire);
    }
    if (now == seen) {
      // The count goes up before the last look, and run() looks at it after
      // it has published the job: one of the two sees the other.
      sleepers_.fetch_add(1);
      while ((now = jobNumber_.load()) == seen) jobNumber_.wait(seen);
      sleepers_.fetch_sub(1);
    }
    seen = now;
    if (ending_.load()) return;
    doChunks();
  }
}

int usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? count : 1;
}

}  // namespace grovan
