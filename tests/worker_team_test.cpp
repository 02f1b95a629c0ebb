// The team hands out every chunk exactly once, whatever its size, job after
// job, to no more members than the job asks for; a fault comes back to the caller from the lowest
// chunk that threw it; and what the caller joins in chunk order is the same for every team size.
#include "cluster/worker_team.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/sanitizer_build.h"

namespace grovan {
namespace {

TEST(WorkerTeam, DoesEveryChunkExactlyOnceForEverySize) {
  for (const int size : {1, 2, 3, 8}) {
    WorkerTeam team(size);
    EXPECT_EQ(team.size(), size < 1 ? 1 : size);
    for (const int chunks : {0, 1, 2, 7, 64, WorkerTeam::MAX_CHUNKS}) {
      std::vector<std::atomic<int>> done(static_cast<std::size_t>(chunks));
      auto job = [&](int chunk) { done[chunk].fetch_add(1); };
      team.run(team.size(), chunks, job);
      for (int c = 0; c < chunks; ++c)
        ASSERT_EQ(done[c].load(), 1) << "size " << size << ", chunks " << chunks << ", chunk " << c;
    }
  }
}

TEST(WorkerTeamDeathTest, MoreChunksThanItCanMarkAreADefect) {
  WorkerTeam team(1);  // no threads of its own, so that the death test may fork
  auto job = [](int) {};
  EXPECT_DEATH(team.run(team.size(), WorkerTeam::MAX_CHUNKS + 1, job),
               "grovan: defect: WorkerTeam: too many chunks");
}

// Thousands of short jobs in a row, as the steps of an agglomeration come:
// a job published while a member falls asleep must not be lost (the test
// would hang), and each job sees the results of the one before it.
TEST(WorkerTeam, RunsManyShortJobsInARow) {
  WorkerTeam team(4);
  std::vector<std::uint64_t> values(16, 1);
  for (int step = 0; step < 20000; ++step) {
    auto job = [&](int chunk) { values[chunk] = values[chunk] * 3 + static_cast<unsigned>(step); };
    team.run(team.size(), 16, job);
  }
  std::vector<std::uint64_t> expected(16, 1);
  for (int step = 0; step < 20000; ++step)
    for (auto& v : expected) v = v * 3 + static_cast<unsigned>(step);
  EXPECT_EQ(values, expected);
}

// Jobs far apart let the members fall asleep between them.
TEST(WorkerTeam, WakesSleepingMembers) {
  WorkerTeam team(3);
  for (int round = 0; round < 5; ++round) {
    usleep(20000);
    std::atomic<int> sum{0};
    auto job = [&](int chunk) { sum += chunk; };
    team.run(team.size(), 100, job);
    EXPECT_EQ(sum.load(), 4950);
  }
}

TEST(WorkerTeam, ThrowsTheFaultOfTheLowestChunkAndStaysUsable) {
  for (const int size : {1, 2, 5}) {
    WorkerTeam team(size);
    auto failing = [](int chunk) {
      if (chunk == 5 || chunk == 9 || chunk == 30) throw std::runtime_error(std::to_string(chunk));
    };
    try {
      team.run(team.size(), 40, failing);
      ADD_FAILURE() << "no fault, size " << size;
    } catch (const std::runtime_error& fault) {
      EXPECT_STREQ(fault.what(), "5") << "size " << size;
    }
    std::atomic<int> count{0};
    auto counting = [&](int) { ++count; };
    team.run(team.size(), 40, counting);
    EXPECT_EQ(count.load(), 40);
  }
}

// More members than processors: a member the system does not run holds no
// chunk, so the job ends without it.
TEST(WorkerTeam, EndsJobsOnOneProcessorWithManyMembers) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) _exit(2);
    if (usableProcessors() != 1) _exit(3);
    WorkerTeam team(8);
    std::atomic<long> sum{0};
    for (int step = 0; step < 2000; ++step) {
      auto job = [&](int chunk) { sum += chunk; };
      team.run(team.size(), 8, job);
    }
    _exit(sum.load() == 2000L * 28 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Signals go to the thread that made the team: its threads block them all.
TEST(WorkerTeam, ItsThreadsBlockEverySignal) {
  WorkerTeam team(3);
  std::vector<int> blocked(3, -1);
  auto job = [&](int chunk) {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    blocked[chunk] = sigismember(&mask, SIGWINCH) && sigismember(&mask, SIGTSTP) &&
                     sigismember(&mask, SIGCONT) && sigismember(&mask, SIGINT);
  };
  // Until a member other than the caller has done a chunk.
  for (int round = 0; round < 100; ++round) {
    std::fill(blocked.begin(), blocked.end(), -1);
    std::vector<std::thread::id> who(3);
    // Long enough chunks that the caller cannot take them all.
    auto recorded = [&](int chunk) {
      who[chunk] = std::this_thread::get_id();
      job(chunk);
      usleep(2000);
    };
    team.run(team.size(), 3, recorded);
    for (int c = 0; c < 3; ++c)
      if (who[c] != std::this_thread::get_id()) {
        EXPECT_EQ(blocked[c], 1);
        return;
      }
  }
  GTEST_SKIP() << "the calling thread did every chunk";
}

// With room in the address space for about one thread's stack, the team
// is the threads that could start, and it does every chunk.
TEST(WorkerTeam, IsAsLargeAsTheSystemLetsItBe) {
  if (testing::SANITIZED_BUILD) GTEST_SKIP() << "a sanitizer keeps address space of its own";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
      std::fclose(statm);
    }
    if (pages == 0) _exit(2);
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    const rlimit limit{room + (12 << 20), room + (12 << 20)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    WorkerTeam team(8);
    std::vector<std::atomic<int>> done(64);
    auto job = [&](int chunk) { done[chunk].fetch_add(1); };
    team.run(team.size(), 64, job);
    for (auto& d : done)
      if (d.load() != 1) _exit(4);
    _exit(team.size() < 8 ? 0 : 10);  // 10: the limit did not hold here
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  if (WEXITSTATUS(status) == 10) GTEST_SKIP() << "the address-space limit does not hold here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A job of fewer members than the team: the others take no chunk of it.
TEST(WorkerTeam, MembersBeyondTheJobsCountSitItOut) {
  WorkerTeam team(4);
  for (const int members : {1, 2, 3}) {
    std::mutex lock;
    std::set<std::thread::id> who;
    auto job = [&](int) {
      {
        const std::lock_guard<std::mutex> hold(lock);
        who.insert(std::this_thread::get_id());
      }
      usleep(200);  // long enough that every member that may take one does
    };
    team.run(members, 64, job);
    EXPECT_LE(who.size(), static_cast<std::size_t>(members)) << members << " members";
  }
}

// Members asleep since the last job wake one another: a job whose chunks
// each wait for all the others to start ends only if every member woke.
TEST(WorkerTeam, EveryMemberAsleepWakesForTheNextJob) {
  constexpr int SIZE = 4;
  WorkerTeam team(SIZE);
  for (int round = 0; round < 3; ++round) {
    usleep(50000);  // far longer than the members look for work
    std::atomic<int> started{0};
    std::atomic<bool> everyoneCame{true};
    auto job = [&](int) {
      started.fetch_add(1);
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (started.load() < SIZE) {
        if (std::chrono::steady_clock::now() > giveUp) {
          everyoneCame = false;
          return;
        }
        std::this_thread::yield();
      }
    };
    team.run(SIZE, SIZE, job);
    EXPECT_TRUE(everyoneCame.load()) << "round " << round << ": " << started.load() << " came";
  }
}

// The rule for the size of a team: sqrt(time / MEMBER_COST) members,
// whole, at least 1 and at most the shared team's size.
TEST(WorkerTeam, AJobIsWorthTheRootOfItsTimeInMembers) {
  const int size = sharedTeam().size();
  EXPECT_EQ(&sharedTeam(), &sharedTeam());
  EXPECT_EQ(size, std::min(usableProcessors(), WorkerTeam::MAX_CHUNKS));
  const struct {
    double nanoseconds;
    int members;
  } cases[] = {{0, 1},
               {-1e9, 1},
               {std::numeric_limits<double>::quiet_NaN(), 1},
               {3.99 * MEMBER_COST, 1},
               {4 * MEMBER_COST, 2},
               {8.99 * MEMBER_COST, 2},
               {9 * MEMBER_COST, 3},
               {100 * MEMBER_COST, 10},
               {1e18, 1 << 20}};
  for (const auto& c : cases)
    EXPECT_EQ(membersFor(c.nanoseconds), std::min(c.members, size)) << c.nanoseconds;
}

// A child forked from a process whose team has started has none of its
// threads: the calling thread does every chunk, and the job ends.
TEST(WorkerTeam, AForkedChildsJobsEndWithoutTheTeamsThreads) {
  WorkerTeam team(3);
  auto warm = [](int) {};
  team.run(3, 3, warm);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::atomic<long> sum{0};
    for (int step = 0; step < 100; ++step) {
      auto job = [&](int chunk) { sum += chunk; };
      team.run(3, 30, job);
    }
    _exit(sum.load() == 100L * 435 ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The threads of this process, from the system's own count.
int threadsOfThisProcess() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  int threads = -1;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "Threads: %d", &threads) == 1) break;
  std::fclose(status);
  return threads;
}

// Started aside, the process's team has all its threads once the starter
// is joined, before any job, and the caller's signals are as they were.
TEST(WorkerTeam, StartedAsideItIsThereBeforeTheFirstJob) {
  if (usableProcessors() < 2) GTEST_SKIP() << "one processor: the team starts no thread";
  const int before = threadsOfThisProcess();
  if (before != 1) GTEST_SKIP() << "the process has other threads already";
  std::thread starter = startSharedTeamAside();
  ASSERT_TRUE(starter.joinable());
  starter.join();
  const int size = sharedTeam().size();
  EXPECT_EQ(size, std::min(usableProcessors(), WorkerTeam::MAX_CHUNKS));
  // A sanitizer's runtime may have started a thread of its own meanwhile.
  EXPECT_GE(threadsOfThisProcess() - before, size - 1);
  // The signals the caller blocked are the ones it blocked before.
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  EXPECT_FALSE(sigismember(&mask, SIGINT));
  std::atomic<int> done{0};
  auto job = [&](int) { ++done; };
  sharedTeam().run(size, size, job);
  EXPECT_EQ(done.load(), size);
}

// The processors the process may use, not those of the machine: a child
// held to one processor, then to two, counts one, then two.
TEST(WorkerTeam, CountsTheProcessorsItMayRunOn) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> mine;
  for (int cpu = 0; cpu < CPU_SETSIZE && mine.size() < 2; ++cpu)
    if (CPU_ISSET(cpu, &all)) mine.push_back(cpu);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (std::size_t k = 0; k < mine.size(); ++k) {
      CPU_SET(mine[k], &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(3);
      if (usableProcessors() != static_cast<int>(k) + 1) _exit(4 + static_cast<int>(k));
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace grovan
