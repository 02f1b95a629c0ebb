// A team of threads that shares out one job at a time, chunk by chunk, with
// the thread that asks for it.
//
// A job is a number of chunks, numbered from 0, and a function that does
// one chunk.  run() hands the chunks out to whichever member asks first,
// the calling thread among them, and returns when every chunk is done.
// What a chunk computes must not depend on which member does it or when:
// the caller keeps each chunk's result in a place of its own and joins the
// results in chunk order afterwards, so that the outcome is the same for
// every team size, one included.
//
// Invariants:
//   - a chunk is done exactly once, and run() returns only after all of
//     them are done, so a job may use the caller's stack;
//   - a member that comes late to a job finds its chunks taken and waits
//     for the next one: run() never waits for a member that holds no chunk,
//     so a busy machine that does not schedule a thread slows a job down
//     but does not stop it;
//   - a fault thrown by a chunk ends the job: run() throws it again once no
//     chunk is running (the chunks after it may or may not have been done);
//     where several throw, the one of the lowest chunk;
//   - between jobs the threads spin for a short while, then sleep until the
//     next job or the team's end.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

namespace grovan {

class WorkerTeam {
 public:
  // The calling thread and size - 1 threads of the team; a size below 2
  // starts no thread and run() does every chunk itself.
  explicit WorkerTeam(int size);
  ~WorkerTeam();
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  int size() const { return static_cast<int>(threads_.size()) + 1; }

  // Calls job(chunk) for chunk = 0 .. chunks - 1 (at most MAX_CHUNKS).
  template <typename Job>
  void run(int chunks, Job& job) {
    runChunks(
        chunks, [](void* context, int chunk) { (*static_cast<Job*>(context))(chunk); }, &job);
  }

  static constexpr int MAX_CHUNKS = 0xFFFF;

 private:
  using Entry = void (*)(void* context, int chunk);

  void runChunks(int chunks, Entry entry, void* context);
  // Takes and does chunks of the job in hand until none is left.
  void doChunks();
  void serve();

  // The job in hand, in one word, so that a member takes a chunk of the job
  // it has seen and no other: its number (bits 32 up), its chunk count
  // (bits 16 to 31) and the next chunk not yet taken (bits 0 to 15).
  std::atomic<std::uint64_t> work_{0};
  // The job's number again, alone: what sleeping members wait on.
  std::atomic<std::uint32_t> jobNumber_{0};
  std::atomic<int> sleepers_{0};
  std::atomic<int> chunksDone_{0};
  std::atomic<bool> ending_{false};
  Entry entry_ = nullptr;
  void* context_ = nullptr;
  std::vector<std::exception_ptr> faults_;
  std::vector<std::thread> threads_;
};

// The processors this process may run on (its affinity mask), at least 1.
int usableProcessors();

}  // namespace grovan
