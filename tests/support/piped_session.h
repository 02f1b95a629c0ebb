// Runs a program with its standard input and output on pipes that the test
// holds: the test feeds answers a piece at a time, watches what the program
// shows, samples the running process (its memory, say) and waits for its
// end.  Standard error goes to a file, read at the end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_runner.h"

namespace grovan::testing {

// What the child sets up for itself between fork and exec.
struct ChildSetup {
  // RLIMIT_FSIZE in bytes.  SIGXFSZ keeps its default action (ending the
  // process): the program must ignore it itself, so that a write past the
  // limit fails with EFBIG instead of killing it.
  std::optional<long> fileSizeLimit;
  // When the tests run as root, run the program as the user nobody, so
  // that file permissions hold for it.
  bool dropRoot = false;
  // Signals the program starts with ignored, as under nohup or in a
  // shell's background job; every other one has its default action.
  std::vector<int> ignoredSignals;
};

class PipedSession {
 public:
  using Duration = std::chrono::milliseconds;

  PipedSession(const std::string& program, const std::vector<std::string>& arguments,
               const ChildSetup& setup = {});
  // Kills the program if it still runs.
  ~PipedSession();
  PipedSession(const PipedSession&) = delete;
  PipedSession& operator=(const PipedSession&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Writes the bytes to the program's standard input, reading its output
  // meanwhile so that neither side blocks the other.  False when the
  // program stopped reading (it ended) or the time ran out.
  bool send(std::string_view bytes, Duration timeout = Duration(120000));
  // The end of the program's input.
  void closeInput();

  // Reads standard output until `text` has appeared `times` times in all.
  bool waitForCount(std::string_view text, std::size_t times, Duration timeout = Duration(10000));
  bool waitFor(std::string_view text, Duration timeout = Duration(10000)) {
    return waitForCount(text, 1, timeout);
  }
  const std::string& screen() const { return screen_; }

  void sendSignal(int signal);
  // Waits for the end, reading output meanwhile; nothing when the program
  // still runs after the time.
  std::optional<ExitStatus> waitForExit(Duration timeout = Duration(20000));
  // Everything written to standard error so far.
  std::string errors() const;

 private:
  // One poll of standard output (and of standard input when `writing`).
  void pollOnce(Duration timeout, bool writing, bool& writable);

  pid_t pid_ = -1;
  int input_ = -1;   // the program's standard input, write end
  int output_ = -1;  // its standard output, read end
  std::string errorPath_;
  std::string folder_;
  std::string screen_;
  std::optional<ExitStatus> status_;
};

// A field of /proc/PID/status in kilobytes ("VmRSS", "VmHWM"); -1 when it
// cannot be read.
long procStatusKilobytes(pid_t pid, std::string_view field);
// The processor time (user and system) a running process has used so far.
double procCpuSeconds(pid_t pid);
// What a running process has read and written so far (/proc/PID/io): the
// bytes it asked the system to read and that came back, the bytes it
// wrote, and its write calls; every field -1 when they cannot be read.
struct IoCounts {
  long readBytes = -1, writtenBytes = -1, writeCalls = -1;
};
IoCounts procIoCounts(pid_t pid);

// The number of times `text` occurs in `bytes` (without overlaps).
std::size_t countOf(std::string_view bytes, std::string_view text);

}  // namespace grovan::testing
