// Runs a program on a new pseudo-terminal, as if started from an
// interactive shell: its standard input, output and error are the
// terminal, which is its controlling terminal.  The test types bytes,
// reads what the program shows, sends it signals and waits for its end,
// and can read the terminal's settings at any moment.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace grovan::testing {

// How a program ended.
struct ExitStatus {
  bool exited = false;  // by exit(): code is set
  int code = -1;
  bool signaled = false;  // by a signal: signal is set
  int signal = 0;
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
ExitStatus exitedWith(int code);
ExitStatus killedBy(int signal);
std::string describe(const ExitStatus& status);

// How the program is started on its terminal.
struct PtyOptions {
  int columns = 80;
  int rows = 24;
  // As a shell starts a job: under a parent in the same session, in a
  // process group of its own that is the terminal's foreground group, so
  // that a stop signal stops it (the system drops job-control stops in a
  // process group that no shell could continue).
  bool asShellJob = false;
  // Standard output to a pipe that the test reads (output()); standard
  // input and error stay the terminal, whose bytes go to terminalOutput().
  bool outputToPipe = false;
};

class PtyRunner {
 public:
  using Duration = std::chrono::milliseconds;

  // Starts program with the arguments (not counting argv[0]) on a new
  // terminal of the given size in its usual settings (echo, line
  // buffering, signal keys).  started() tells whether it worked.
  PtyRunner(const std::string& program, const std::vector<std::string>& arguments, int columns = 80,
            int rows = 24);
  PtyRunner(const std::string& program, const std::vector<std::string>& arguments,
            const PtyOptions& options);
  // Kills the program if it still runs, and closes the terminal.
  ~PtyRunner();
  PtyRunner(const PtyRunner&) = delete;
  PtyRunner& operator=(const PtyRunner&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Types the bytes at the terminal.
  void type(std::string_view bytes);
  // Reads what the program shows until the text has appeared (true) or
  // the time is up (false).  Everything read is kept in output().
  bool waitFor(std::string_view text, Duration timeout = Duration(5000));
  // Reads whatever comes within the time.
  void readFor(Duration time);
  const std::string& output() const { return output_; }
  // With outputToPipe, what the terminal itself shows (standard error);
  // otherwise the same as output().
  const std::string& terminalOutput() const { return outputToPipe_ ? terminal_ : output_; }

  // Gives the terminal a new size; the system sends SIGWINCH to its
  // foreground process group.
  void resize(int columns, int rows);

  void sendSignal(int signal);
  // Waits for the program's end, reading its output meanwhile; nothing
  // when it is still running after the time.
  std::optional<ExitStatus> waitForExit(Duration timeout = Duration(5000));

  // The terminal's settings before the program started, and now.
  const termios& settingsBefore() const { return before_; }
  termios settingsNow() const;

 private:
  // One poll-and-read of the terminal, at most the time given.
  void readOnce(Duration timeout);

  void start(const std::string& program, const std::vector<std::string>& arguments,
             const PtyOptions& options);

  int master_ = -1;
  int pipe_ = -1;  // standard output's read end, with outputToPipe
  bool outputToPipe_ = false;
  pid_t pid_ = -1;    // the program
  pid_t child_ = -1;  // the process to wait for: the program, or its parent
  std::string terminal_;
  std::optional<ExitStatus> status_;
  termios before_{};
  std::string output_;
};

// The fields that matter for a terminal being back as it was.
bool sameSettings(const termios& a, const termios& b);

}  // namespace grovan::testing
