/*
 * Opens a pseudo-terminal, forks a child onto its slave side and keeps the master side, through
 * which the test types, reads and resizes. start() does this for either constructor; when a step
 * fails it returns early and started() stays false. Reading goes through readOnce(), which
 * waitFor(), readFor() and waitForExit() call in loops against a deadline, so output gathers in
 * the same buffers whichever of them runs. In a shell job child_ is the parent process to reap and
 * pid_ the program to signal; otherwise the two are equal.
 */
#include "support/pty_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "support/argument_vector.h"

namespace grovan::testing {

namespace {

using Clock = std::chrono::steady_clock;

// The settings of a freshly opened terminal in an interactive shell.
termios usualSettings(termios settings) {
  settings.c_iflag = ICRNL | IXON | BRKINT | IMAXBEL | IUTF8;
  settings.c_oflag = OPOST | ONLCR;
  settings.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
  // Only character size and parity are replaced; the other control flags stay as the system set
  // them.
  settings.c_cflag = (settings.c_cflag & ~static_cast<tcflag_t>(CSIZE | PARENB)) | CS8 | CREAD;
  // With ISIG set, typing byte 3 raises SIGINT, 28 SIGQUIT and 26 SIGTSTP in the foreground
  // process group; with ICANON, byte 4 on an empty line ends the input.
  settings.c_cc[VINTR] = 3;
  settings.c_cc[VQUIT] = 28;
  settings.c_cc[VERASE] = 127;
  settings.c_cc[VKILL] = 21;
  settings.c_cc[VEOF] = 4;
  settings.c_cc[VSTART] = 17;
  settings.c_cc[VSTOP] = 19;
  settings.c_cc[VSUSP] = 26;
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  return settings;
}

[[noreturn]] void execProgram(CommandLine& command) {
  // Ignored signals and the signal mask both survive exec, so they are reset here; otherwise the
  // program would inherit those of the test process, or the SIGTTOU that runAsShell ignores.
  for (int sig :
       {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH})
    signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  command.exec();
  // Reached only when exec fails; _exit skips the exit handlers and static destructors copied from
  // the test process.
  _exit(127);
}

// The parent of a shell job: it starts the program in a foreground process
// group of its own, tells the test its process id, and ends as it ends.
[[noreturn]] void runAsShell(int reportFd, CommandLine& command) {
  const pid_t job = fork();
  if (job == 0) {
    ::close(reportFd);
    setpgid(0, 0);
    signal(SIGTTOU, SIG_IGN);  // taking the terminal from the background
    tcsetpgrp(0, getpid());
    execProgram(command);
  }
  // Both processes make this call, so the group exists whichever of them runs first.
  setpgid(job, job);
  (void)!::write(reportFd, &job, sizeof job);
  ::close(reportFd);
  // Set after the fork, in this parent alone, so that it outlives these signals and can still pass
  // on how the job ended.
  for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU})
    signal(sig, SIG_IGN);
  int raw = 0;
  while (waitpid(job, &raw, 0) < 0 && errno == EINTR) {
  }
  // Dies of the same signal as the job, so that waitForExit() reports killedBy() and not an exit
  // code; a signal ignored above needs its default action back first.
  if (WIFSIGNALED(raw)) {
    signal(WTERMSIG(raw), SIG_DFL);
    kill(getpid(), WTERMSIG(raw));
  }
  _exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 126);
}

[[noreturn]] void runChild(const char* slaveName, CommandLine& command, int outputFd,
                           int reportFd) {
  // The new session starts without a controlling terminal, which it must lack for the slave to
  // become one.
  setsid();
  const int slave = ::open(slaveName, O_RDWR);  // becomes the controlling terminal
  if (slave < 0) _exit(126);
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(outputFd >= 0 ? outputFd : slave, 1);
  dup2(slave, 2);
  // A descriptor that is already 0, 1 or 2 has to stay open, being one of the standard streams
  // now.
  if (slave > 2) ::close(slave);
  if (outputFd > 2) ::close(outputFd);
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // SIGQUIT leaves no core file behind
  if (reportFd >= 0) runAsShell(reportFd, command);
  execProgram(command);
}

}  // namespace

// The fields that do not apply keep the defaults of ExitStatus, so that == matches a status from
// waitForExit() with one built here.
ExitStatus exitedWith(int code) { return ExitStatus{true, code, false, 0}; }
ExitStatus killedBy(int signal) { return ExitStatus{false, -1, true, signal}; }

std::string describe(const ExitStatus& status) {
  if (status.exited) return "exit code " + std::to_string(status.code);
  if (status.signaled) return std::string("signal ") + strsignal(status.signal);
  return "still running";
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         a.c_cflag == b.c_cflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME] &&
         a.c_cc[VINTR] == b.c_cc[VINTR] && a.c_cc[VQUIT] == b.c_cc[VQUIT];
}

PtyRunner::PtyRunner(const std::string& program, const std::vector<std::string>& arguments,
                     int columns, int rows) {
  PtyOptions options;
  options.columns = columns;
  options.rows = rows;
  start(program, arguments, options);
}

PtyRunner::PtyRunner(const std::string& program, const std::vector<std::string>& arguments,
                     const PtyOptions& options) {
  start(program, arguments, options);
}

void PtyRunner::start(const std::string& program, const std::vector<std::string>& arguments,
                      const PtyOptions& options) {
  const int columns = options.columns;
  const int rows = options.rows;
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) return;
  if (grantpt(master_) != 0 || unlockpt(master_) != 0) return;
  const char* name = ptsname(master_);
  if (!name) return;
  // Copied, because ptsname returns a static buffer that a later call may overwrite.
  const std::string slaveName = name;
  termios settings{};
  if (tcgetattr(master_, &settings) != 0) return;
  before_ = usualSettings(settings);
  tcsetattr(master_, TCSANOW, &before_);
  // Read back, so that before_ holds the settings as the system keeps them, not merely as asked
  // for.
  tcgetattr(master_, &before_);
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  // Set before the fork, so that the program finds this size from its start.
  ioctl(master_, TIOCSWINSZ, &size);
  int output[2] = {-1, -1};
  if (options.outputToPipe && pipe2(output, O_CLOEXEC) != 0) return;
  int report[2] = {-1, -1};
  if (options.asShellJob && pipe2(report, O_CLOEXEC) != 0) return;
  CommandLine command(program, arguments);
  const pid_t pid = fork();
  if (pid == 0) {
    if (report[0] >= 0) ::close(report[0]);
    runChild(slaveName.c_str(), command, output[1], report[1]);
  }
  child_ = pid_ = pid;
  // The parent's copy of the write end has to go, or the pipe would never reach its end and
  // readOnce() would not see a read of 0.
  if (output[1] >= 0) ::close(output[1]);
  pipe_ = output[0];
  outputToPipe_ = options.outputToPipe;
  if (report[1] >= 0) {
    ::close(report[1]);
    pid_t job = -1;
    // Blocks until runAsShell has written the job's id; if that process ends without writing, the
    // read returns 0 and pid_ stays equal to child_.
    if (::read(report[0], &job, sizeof job) == static_cast<ssize_t>(sizeof job)) pid_ = job;
    ::close(report[0]);
  }
}

void PtyRunner::resize(int columns, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  ioctl(master_, TIOCSWINSZ, &size);
}

PtyRunner::~PtyRunner() {
  // Once status_ is set the process has been reaped and its id may belong to another, so nothing
  // is killed.
  if (child_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    if (child_ != pid_) kill(child_, SIGKILL);
    int raw = 0;
    while (waitpid(child_, &raw, 0) < 0 && errno == EINTR) {
    }
  }
  if (master_ >= 0) ::close(master_);
  if (pipe_ >= 0) ::close(pipe_);
}

void PtyRunner::type(std::string_view bytes) {
  while (!bytes.empty()) {
    // A write may take only part of the bytes; the loop sends the rest, and gives up silently on
    // an error other than EINTR.
    const ssize_t written = ::write(master_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PtyRunner::readOnce(Duration timeout) {
  pollfd waits[2] = {{master_, POLLIN, 0}, {pipe_, POLLIN, 0}};
  const int ready = poll(waits, pipe_ >= 0 ? 2 : 1, static_cast<int>(timeout.count()));
  if (ready <= 0) return;
  char bytes[4096];
  // Any event counts, since a hangup can arrive as POLLHUP without POLLIN.
  if (waits[0].revents != 0) {
    const ssize_t got = ::read(master_, bytes, sizeof bytes);
    if (got > 0) {
      (outputToPipe_ ? terminal_ : output_).append(bytes, static_cast<std::size_t>(got));
    } else {
      // EIO: nobody has the terminal open any more; do not spin on it.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  if (pipe_ >= 0 && waits[1].revents != 0) {
    const ssize_t got = ::read(pipe_, bytes, sizeof bytes);
    if (got > 0) {
      output_.append(bytes, static_cast<std::size_t>(got));
    } else if (got == 0) {
      ::close(pipe_);
      // All writers have closed; -1 takes the pipe out of later polls, which would otherwise
      // return at once each time.
      pipe_ = -1;
    }
  }
}

bool PtyRunner::waitFor(std::string_view text, Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  // Searches everything kept since the start, so text that has already appeared gives true without
  // reading.
  while (output_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    readOnce(left);
  }
  return true;
}

void PtyRunner::readFor(Duration time) {
  const auto deadline = Clock::now() + time;
  for (;;) {
    const auto left = std::chrono::duration_cast<Duration>(deadline - Clock::now());
    if (left.count() <= 0) return;
    readOnce(left);
  }
}

void PtyRunner::sendSignal(int signal) {
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

std::optional<ExitStatus> PtyRunner::waitForExit(Duration timeout) {
  if (status_ || child_ <= 0) return status_;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int raw = 0;
    // WNOHANG lets the loop keep reading, as a program blocked on a full terminal or pipe could
    // not end. Checking before the deadline means that a timeout of 0 still notices a finished
    // process.
    const pid_t done = waitpid(child_, &raw, WNOHANG);
    if (done == child_) {
      if (WIFEXITED(raw))
        status_ = exitedWith(WEXITSTATUS(raw));
      else if (WIFSIGNALED(raw))
        status_ = killedBy(WTERMSIG(raw));
      readFor(Duration(20));  // what it wrote last
      return status_;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    readOnce(Duration(10));
  }
}

termios PtyRunner::settingsNow() const {
  termios settings{};
  tcgetattr(master_, &settings);
  return settings;
}

}  // namespace grovan::testing
