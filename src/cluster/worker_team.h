// A team of threads that shares out one job at a time, chunk by chunk, with
// the thread that asks for it; and the one rule for how many of them a job
// is worth.
//
// The engine's jobs all go to one team, the process's own (sharedTeam()):
// its threads start once, the first time a job is worth more than one, and
// sleep between analyses.  A job is a number of chunks, numbered from 0, a
// number of members to share them among, and a function that does one
// chunk.  run() hands the chunks out and returns when every chunk is
// done.  What a chunk computes must not depend on which member does it or
// when: the caller keeps each chunk's result in a place of its own and
// joins the results in chunk order afterwards, so that the outcome is the
// same for every team size, one included.
//
// Each member of the job (the calling thread is member 0) first takes the
// chunks at its own share of the job, the same share from one job of the
// same shape to the next, so that a member keeps working on the same data,
// in its own cache; then it takes whatever chunk is still free.  The
// members beyond the job's count sit it out.
//
// Invariants:
//   - a chunk is done exactly once, and run() returns only after all of
//     them are done, so a job may use the caller's stack;
//   - a member that comes late to a job finds its chunks taken by others
//     and waits for the next job: run() never waits for a member that
//     holds no chunk, so a busy machine that does not schedule a thread
//     slows a job down but does not stop it;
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
  // The calling thread and size - 1 threads of the team, or as many as the
  // system lets start; a size below 2 starts no thread and run() does
  // every chunk itself.
  explicit WorkerTeam(int size);
  ~WorkerTeam();
  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  int size() const { return size_; }  // test seam

  // Calls job(chunk) for chunk = 0 .. chunks - 1 (at most MAX_CHUNKS),
  // shared among the calling thread and members 1 .. members - 1 (at most
  // size() of them).
  template <typename Job>
  void run(int members, int chunks, Job& job) {
    runChunks(
        members, chunks, [](void* context, int chunk) { (*static_cast<Job*>(context))(chunk); },
        &job);
  }

  static constexpr int MAX_CHUNKS = 256;

 private:
  using Entry = void (*)(void* context, int chunk);
  static constexpr std::size_t CACHE_LINE = 64;

  // A chunk's marks: the number of the last job it was taken for, and of
  // the last job it was done for.  A member takes the chunk for its job by
  // raising `taken` to it; run() waits for `done` to reach it.
  struct alignas(CACHE_LINE) Mark {
    std::atomic<std::uint64_t> taken{0};
    std::atomic<std::uint64_t> done{0};
  };

  void runChunks(int members, int chunks, Entry entry, void* context);
  // Takes and does the chunks of the job in hand that are still free, its
  // own share first.
  void doChunks(int member, std::uint64_t work);
  void serve(int member);

  // Each of the words written while members look on has a cache line of
  // its own, so that a chunk taken or done does not disturb the members
  // that wait for the next job.
  //
  // The job in hand, what members spin on: its number, its member count
  // and its chunk count, in one word.
  int size_;
  alignas(CACHE_LINE) std::atomic<std::uint64_t> work_{0};
  // The job's number alone, what sleeping members wait on; and the end.
  alignas(CACHE_LINE) std::atomic<std::uint32_t> jobNumber_{0};
  std::atomic<bool> ending_{false};
  alignas(CACHE_LINE) std::atomic<int> sleepers_{0};
  alignas(CACHE_LINE) Entry entry_ = nullptr;
  void* context_ = nullptr;
  std::vector<Mark> marks_;
  std::vector<std::exception_ptr> faults_;
  std::vector<std::thread> threads_;
};

// The processors this process may run on (its affinity mask), at least 1.
int usableProcessors();

// The process's team, started on the first call with a member for each
// processor the process may use then (at most MAX_CHUNKS).  It is never
// ended: its threads, asleep between jobs, end with the process, which
// does not wait for a dozen sleeping processors to wake (a millisecond or
// more on a machine whose idle processors sleep deeply).  Only the thread
// that runs the analyses uses it, one job at a time.  A process forked
// from one with a team runs every chunk on its calling thread: the team's
// threads stay behind in the parent.
WorkerTeam& sharedTeam();

// Starts the process's team on a thread of its own, so that its threads
// start while the calling thread does other work (reading a data file)
// and the first job finds them there: on a machine that takes a
// millisecond or more to start a dozen threads and wake their processors,
// that is most of a job of a few milliseconds.  A job that comes before
// the team is made waits for it in sharedTeam().  The thread returned
// ends as soon as the team is made, and must be joined before the process
// ends; where the system gives no thread, or no memory for the team, none
// is returned or none is made, and the team starts at its first job.
std::thread startSharedTeamAside();

// The one rule for the size of a team.  A job of `nanoseconds` on one
// thread ends on k members in about nanoseconds / k + k x MEMBER_COST:
// each member costs the caller its hand-over and the wait for its last
// chunk.  So the job is worth sqrt(nanoseconds / MEMBER_COST) members, at
// least 1 and at most sharedTeam().size(); the team is started only by a
// job worth two members or more.
int membersFor(double nanoseconds);

// What a member costs a job when it is still looking for work, as it is
// from one step of a long piece of work to the next (one asleep wakes in
// tens of microseconds, but the caller does not wait for it: it takes the
// chunks itself): about 1 us, measured with BM_TeamHandoff
// (bench/engine_bench.cpp) on the 15-core AMD EPYC KVM guest of
// docs/performance.md.
inline constexpr double MEMBER_COST = 1'000;

}  // namespace grovan
