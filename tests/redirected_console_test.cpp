/*
 * Runs RedirectedConsole on temporary files and pipes and compares the answers, bytes and faults
 * that come out. Most tests build a descriptor, hand it to a console and close it themselves once
 * the console is done with it. Tests with a pipe decide when input ends by closing its write end,
 * and those that block on one side put the other side on a thread. The SIGINT tests share one
 * pending break for the whole process, so their fixture clears it before and after each of them.
 */
#include "devices/redirected_console.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/fault.h"
#include "devices/signals.h"

namespace grovan {
namespace {

// A descriptor that reads the given bytes and then ends.
int inputOf(const std::string& bytes) {
  FILE* file = tmpfile();
  fwrite(bytes.data(), 1, bytes.size(), file);
  fflush(file);
  // The duplicate keeps the unnamed temporary file alive after fclose(); the caller must close it.
  const int fd = dup(fileno(file));
  fclose(file);
  // A duplicate shares its file offset with the original, which stands after the written bytes, so
  // without the rewind every input would look empty.
  lseek(fd, 0, SEEK_SET);
  return fd;
}

// Collects answers until the end of input. An empty line is still a value, so it is collected and
// does not stop the loop.
std::vector<std::string> allLines(RedirectedConsole& console) {
  std::vector<std::string> lines;
  while (auto line = console.readLine()) lines.push_back(*line);
  return lines;
}

TEST(RedirectedConsole, SplitsInputIntoAnswers) {
  const std::string longLine(300, 'x');
  // The rows with a zero byte give their length, 5 with the LF and 4 without, because a plain
  // literal would stop at that byte. The long rows sit around the limit of 256: after 256
  // characters the CR is byte 257, after 255 it is byte 256, and in both places it must vanish
  // from the answer.
  const struct {
    const char* name;
    std::string input;
    std::vector<std::string> lines;
  } table[] = {
      {"LF", "1\n2\nN\n", {"1", "2", "N"}},
      {"CR LF", "1\r\n2\r\n", {"1", "2"}},
      {"unterminated last line", "1\nN", {"1", "N"}},
      {"unterminated last line with CR", "N\r", {"N"}},
      {"no input", "", {}},
      {"empty lines", "\n\r\n\n", {"", "", ""}},
      {"CR inside a line stays", "a\rb\n", {"a\rb"}},
      {"only the CR before LF goes", "x\r\r\n", {"x\r"}},
      {"every byte passes", std::string("\0\x07\xff\t\n", 5), {std::string("\0\x07\xff\t", 4)}},
      {"300 characters keep 256", longLine + "\r\nN\n", {std::string(256, 'x'), "N"}},
      {"256 characters and CR LF", std::string(256, 'y') + "\r\n", {std::string(256, 'y')}},
      {"255 characters and CR at the end", std::string(255, 'z') + "\r", {std::string(255, 'z')}},
  };
  for (const auto& row : table) {
    const int fd = inputOf(row.input);
    RedirectedConsole console(fd, STDOUT_FILENO);
    EXPECT_EQ(allLines(console), row.lines) << row.name;
    EXPECT_EQ(console.readLine(), std::nullopt) << row.name << ": the end stays the end";
    close(fd);
  }
}

TEST(RedirectedConsole, ReadsInBlocksNotBytes) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string input = "1\n2\n3\n";
  // Six bytes fit into an empty pipe, so this write returns although nobody reads yet.
  ASSERT_EQ(write(ends[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  RedirectedConsole console(ends[0], STDOUT_FILENO);
  EXPECT_EQ(console.readLine(), "1");
  // FIONREAD counts the bytes still in the pipe. With reads of single bytes, "2\n3\n" would be
  // left and the count would be 4. The start value -1 cannot pass for an answer.
  int left = -1;
  ASSERT_EQ(ioctl(ends[0], FIONREAD, &left), 0);
  EXPECT_EQ(left, 0) << "the whole block was taken by one read";
  EXPECT_EQ(console.readLine(), "2");
  EXPECT_EQ(console.readLine(), "3");
  // Until the write end is closed, a fourth read would wait instead of reporting the end.
  close(ends[1]);
  EXPECT_EQ(console.readLine(), std::nullopt);
  close(ends[0]);
}

// The peak of resident memory, in kilobytes on Linux. It does not fall when memory is freed, so a
// large buffer that raised it still shows after readLine() has returned.
long maxResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(RedirectedConsole, ATenMegabyteLineKeepsItsStartInBoundedMemory) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  constexpr std::size_t lineLength = 10u << 20;
  // The line is far larger than a pipe holds, so writing it on the reading thread would block for
  // good. It goes out as 160 blocks of 65536 bytes.
  std::thread writer([fd = ends[1]] {
    const std::string block(65536, 'q');
    for (std::size_t sent = 0; sent < lineLength; sent += block.size())
      if (write(fd, block.data(), block.size()) < 0) break;
    // The length leaves out the literal's closing zero byte, which would otherwise arrive as one
    // more answer.
    const char tail[] = "\r\nNEXT\n";
    (void)!write(fd, tail, sizeof tail - 1);
    close(fd);
  });
  const long before = maxResidentKilobytes();
  RedirectedConsole console(ends[0], STDOUT_FILENO);
  const auto first = console.readLine();
  const long after = maxResidentKilobytes();
  const auto second = console.readLine();
  const auto third = console.readLine();
  // The join comes before the assertions: a failed ASSERT returns at once, and destroying a thread
  // not yet joined ends the whole process.
  writer.join();
  close(ends[0]);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(*first, std::string(REDIRECTED_LINE_KEEP, 'q'));
  EXPECT_EQ(second, "NEXT");
  EXPECT_EQ(third, std::nullopt);
  // The limit is 4096 kilobytes, while the line alone would take 10240.
  EXPECT_LT(after - before, 4 * 1024) << "the line was held in memory";
}

// SIGINT would end the test process without the handlers. A break left over from another test
// would make the first read throw.
class RedirectedBreak : public ::testing::Test {
 protected:
  void SetUp() override {
    installSignalHandlers();
    takeBreak();
  }
  void TearDown() override { takeBreak(); }
};

TEST_F(RedirectedBreak, ASigintIsTakenAtTheNextReadBeforeBufferedAnswers) {
  const int fd = inputOf("1\n2\n");
  RedirectedConsole console(fd, STDOUT_FILENO);
  EXPECT_EQ(console.readLine(), "1");
  raise(SIGINT);  // the process goes on: SIGINT only marks the break
  try {
    (void)console.readLine();
    FAIL() << "no break";
  } catch (const Fault& fault) {
    EXPECT_EQ(fault.code(), FaultCode::Break);
  }
  // The first read had already buffered this answer, and the fault must not discard it.
  EXPECT_EQ(console.readLine(), "2") << "the break is taken once";
  close(fd);
}

TEST_F(RedirectedBreak, BreakPendingTellsOfASigintWithoutTakingIt) {
  const int fd = inputOf("1\n");
  RedirectedConsole console(fd, STDOUT_FILENO);
  EXPECT_FALSE(console.breakPending());
  raise(SIGINT);
  EXPECT_TRUE(console.breakPending());
  // Asked twice, since a query that cleared the break would answer false here.
  EXPECT_TRUE(console.breakPending());
  EXPECT_THROW((void)console.readLine(), Fault) << "the next read still breaks";
  EXPECT_FALSE(console.breakPending());
  close(fd);
}

TEST_F(RedirectedBreak, ASigintEndsAWaitForInput) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  RedirectedConsole console(ends[0], STDOUT_FILENO);
  const pthread_t reader = pthread_self();
  std::thread interrupter([reader] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Sent to the reading thread itself, because a signal to the whole process could be delivered
    // to this one and leave the read blocked. The delay gives readLine() time to start waiting;
    // nothing is ever written, so only the signal can end the wait.
    pthread_kill(reader, SIGINT);
  });
  const auto start = std::chrono::steady_clock::now();
  // Starts as a code the test does not expect, so a read that returns without a fault fails below.
  FaultCode code = FaultCode::Stop;
  try {
    (void)console.readLine();
  } catch (const Fault& fault) {
    code = fault.code();
  }
  interrupter.join();
  EXPECT_EQ(code, FaultCode::Break);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  close(ends[0]);
  close(ends[1]);
}

TEST(RedirectedConsoleOutput, WritesLfLineEndsAndNoCursorSequencesToAFile) {
  FILE* file = tmpfile();
  const int out = fileno(file);
  const int in = inputOf("ab");
  RedirectedConsole console(in, out);
  EXPECT_FALSE(console.inputIsTerminal());
  EXPECT_FALSE(console.outputIsTerminal());
  EXPECT_EQ(console.width(), 80);
  console.clear();
  console.writeText("? ");
  console.writeChar(7);
  console.setCursorShape(CursorShape::Hidden);
  console.writeControl("\x1b[K");
  console.writeLineEnd();
  std::string written(64, '\0');
  // pread() takes its own offset, so the check need not rewind the descriptor the console writes
  // through.
  const ssize_t got = pread(out, written.data(), written.size(), 0);
  written.resize(static_cast<std::size_t>(got));
  // Eleven bytes: seven for the clear, two of text, the bell and a bare LF. The cursor shape and
  // the control sequence leave nothing.
  EXPECT_EQ(written, "\x1b[H\x1b[2J? \a\n");
  EXPECT_EQ(console.keyInput(), nullptr) << "redirected input has no keys";
  EXPECT_EQ(console.lineInput()->readLine(), "ab");
  close(in);
  fclose(file);
}

// A screen that is a non-blocking pipe read slowly: a statement larger
// than the pipe holds goes out in short writes, the full pipe is waited
// for, and every byte arrives once, in order.
TEST(RedirectedConsole, AFullNonBlockingScreenIsWaitedForAndLosesNothing) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  fcntl(pipeEnds[0], F_SETPIPE_SZ, 4096);
  // Only the write end is non-blocking: a full pipe refuses the console's write with an error,
  // while the reader can still wait for data.
  fcntl(pipeEnds[1], F_SETFL, fcntl(pipeEnds[1], F_GETFL) | O_NONBLOCK);
  std::string statement;
  // Counting numbers make a lost, repeated or swapped piece visible in the comparison.
  for (int i = 0; statement.size() < 100000; ++i) statement += std::to_string(i) + " ";
  std::string received;
  std::thread reader([&] {
    // Lets the writer fill the 4096 byte pipe before anything is taken out.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    char block[1000];
    while (received.size() < statement.size()) {
      const ssize_t got = ::read(pipeEnds[0], block, sizeof block);
      if (got <= 0) break;
      received.append(block, static_cast<std::size_t>(got));
    }
  });
  {
    const int in = inputOf("");
    RedirectedConsole console(in, pipeEnds[1]);
    console.writeText(statement);
    close(in);
  }
  // Closed before the join, so that if bytes were lost the reader meets the end and stops instead
  // of waiting for the rest.
  close(pipeEnds[1]);
  reader.join();
  close(pipeEnds[0]);
  EXPECT_EQ(received, statement);
}

}  // namespace
}  // namespace grovan
