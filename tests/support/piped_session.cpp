/*
 * Runs a program as a child with pipes for its input and output and a temporary file for its
 * errors, and reads process counters from /proc. Sending and waiting both go through pollOnce,
 * which moves output into screen_, so that the child does not stall on a full pipe meanwhile.
 * Whichever wait reaps the child stores its end in status_; from then on its process id is no
 * longer signalled or waited for.
 */
#include "support/piped_session.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "support/run_binary.h"

#include "support/argument_vector.h"

namespace grovan::testing {

namespace {

using Clock = std::chrono::steady_clock;

constexpr uid_t NOBODY = 65534;

// Runs in the child after fork and ends in exec or _exit, so the test's exit handlers and copied
// stream buffers are not run twice. Exit code 126 means the setup failed, 127 that the program
// could not be started.
[[noreturn]] void runChild(int input, int output, const std::string& errorPath,
                           CommandLine& command, const ChildSetup& setup) {
  const int error = ::open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (error < 0) _exit(126);
  dup2(input, 0);
  dup2(output, 1);
  dup2(error, 2);
  for (int fd : {input, output, error})
    if (fd > 2) ::close(fd);
  setsid();  // no controlling terminal: the program sees pipes only
  // Ignored signals and the signal mask survive exec, and the parent ignores SIGPIPE, so both are
  // reset here. The signals to ignore come after the defaults, which would otherwise undo them.
  for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGXFSZ}) signal(sig, SIG_DFL);
  for (int sig : setup.ignoredSignals) signal(sig, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (setup.fileSizeLimit) {
    const rlim_t limit = static_cast<rlim_t>(*setup.fileSizeLimit);
    const rlimit size{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(126);
  }
  if (setup.dropRoot && geteuid() == 0) {
    // The order matters: once the user id is given up, the process may no longer change its
    // groups.
    if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0) _exit(126);
  }
  command.exec();
  _exit(127);
}

}  // namespace

// Counts occurrences that do not overlap: "aa" is found twice in "aaaa". The text must not be
// empty, because the search advances by its length.
std::size_t countOf(std::string_view bytes, std::string_view text) {
  std::size_t count = 0;
  for (std::size_t at = bytes.find(text); at != std::string_view::npos;
       at = bytes.find(text, at + text.size()))
    ++count;
  return count;
}

double procCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command name, which stands in parentheses and may
  // hold blanks: state is field 3, utime and stime are fields 14 and 15.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  double utime = 0, stime = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::stod(field);
    if (number == 15) stime = std::stod(field);
  }
  // The kernel counts in clock ticks, so 150 ticks at 100 a second give 1.5 seconds.
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

IoCounts procIoCounts(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  IoCounts counts;
  std::string name;
  long value = 0;
  while (io >> name >> value) {
    if (name == "rchar:") counts.readBytes = value;
    if (name == "wchar:") counts.writtenBytes = value;
    if (name == "syscw:") counts.writeCalls = value;
  }
  return counts;
}

long procStatusKilobytes(pid_t pid, std::string_view field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // The colon must follow at once, so that a field name which is merely the beginning of a
    // longer one does not match.
    if (line.compare(0, field.size(), field) != 0 || line.size() <= field.size() ||
        line[field.size()] != ':')
      continue;
    std::istringstream value(line.substr(field.size() + 1));
    long kilobytes = -1;
    value >> kilobytes;
    return kilobytes;
  }
  return -1;
}

PipedSession::PipedSession(const std::string& program, const std::vector<std::string>& arguments,
                           const ChildSetup& setup) {
  signal(SIGPIPE, SIG_IGN);  // a program that ended is a failed send, not the test's end
  folder_ = makeTempFolder();
  errorPath_ = folder_ + "/stderr";
  int toProgram[2], fromProgram[2];
  // Close-on-exec keeps the pipe's own descriptors out of the started program; the copies dup2
  // makes on 0 and 1 do not inherit the flag.
  if (pipe2(toProgram, O_CLOEXEC) != 0) return;
  if (pipe2(fromProgram, O_CLOEXEC) != 0) {
    ::close(toProgram[0]);
    ::close(toProgram[1]);
    return;
  }
  CommandLine command(program, arguments);
  const pid_t pid = fork();
  if (pid == 0) runChild(toProgram[0], fromProgram[1], errorPath_, command, setup);
  ::close(toProgram[0]);
  ::close(fromProgram[1]);
  // The parent has now closed its copies of the child's ends. If it kept the write end of the
  // output pipe, reading would never reach the end.
  input_ = toProgram[1];
  output_ = fromProgram[0];
  // Without blocking, a write takes what fits and a read of an empty pipe returns at once, which
  // the loops below rely on.
  fcntl(input_, F_SETFL, fcntl(input_, F_GETFL) | O_NONBLOCK);
  fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
  pid_ = pid;
}

PipedSession::~PipedSession() {
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    int raw = 0;
    // Even after SIGKILL the child must be waited for, or it stays as a zombie; a wait interrupted
    // by a signal is repeated.
    while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
    }
  }
  closeInput();
  if (output_ >= 0) ::close(output_);
  std::remove(errorPath_.c_str());
  rmdir(folder_.c_str());
}

// Waits once and appends at most one buffer of output to screen_. An error on the input pipe
// counts as writable too, so that send() tries the write and learns of it.
void PipedSession::pollOnce(Duration timeout, bool writing, bool& writable) {
  pollfd waits[2] = {{output_, POLLIN, 0}, {input_, POLLOUT, 0}};
  const nfds_t count = writing && input_ >= 0 ? 2 : 1;
  writable = false;
  if (poll(waits, count, static_cast<int>(timeout.count())) <= 0) return;
  if (waits[0].revents != 0) {
    char bytes[65536];
    const ssize_t got = ::read(output_, bytes, sizeof bytes);
    if (got > 0) screen_.append(bytes, static_cast<std::size_t>(got));
    // At the end of the output poll says so at once: do not spin on it.
    if (got == 0 && count == 1) usleep(2000);
  }
  writable = count == 2 && waits[1].revents != 0;
}

// Output is drained between writes, since otherwise both sides could wait on full pipes. True
// means that the pipe took all bytes, not that the program has read them.
bool PipedSession::send(std::string_view bytes, Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!bytes.empty()) {
    if (input_ < 0 || Clock::now() > deadline) return false;
    bool writable = false;
    pollOnce(Duration(50), true, writable);
    if (!writable) continue;
    const ssize_t written = ::write(input_, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
      return false;  // EPIPE: the program has ended
    }
  }
  return true;
}

void PipedSession::closeInput() {
  if (input_ < 0) return;
  ::close(input_);
  input_ = -1;
}

// Counts from the start of screen_, including output from before the call, so `times` is a total
// for the session.
bool PipedSession::waitForCount(std::string_view text, std::size_t times, Duration timeout) {
  const auto deadline = Clock::now() + timeout;
  std::size_t seen = 0, scanned = 0;
  for (;;) {
    for (std::size_t at = screen_.find(text, scanned); at != std::string::npos;
         at = screen_.find(text, scanned)) {
      ++seen;
      scanned = at + text.size();
    }
    if (seen >= times) return true;
    // The last bytes are searched again because an occurrence may arrive in two pieces: with 4
    // bytes of text and 10 on the screen, the search resumes at 7. The maximum keeps it from going
    // back into an occurrence already counted.
    if (screen_.size() >= text.size())
      scanned = std::max(scanned, screen_.size() - text.size() + 1);
    // Tested after the count, so output collected when the program ended is still searched once
    // before giving up.
    if (Clock::now() > deadline || status_) return false;
    bool writable = false;
    pollOnce(Duration(20), false, writable);
    int raw = 0;
    if (!status_ && waitpid(pid_, &raw, WNOHANG) == pid_) {
      status_ = WIFEXITED(raw) ? exitedWith(WEXITSTATUS(raw)) : killedBy(WTERMSIG(raw));
      // What it wrote last is still in the pipe.
      for (int i = 0; i < 1000; ++i) {
        const std::size_t before = screen_.size();
        pollOnce(Duration(0), false, writable);
        if (screen_.size() == before) break;
      }
    }
  }
}

void PipedSession::sendSignal(int signal) {
  // After the child has been reaped, its process id may belong to another process.
  if (pid_ > 0 && !status_) kill(pid_, signal);
}

std::optional<ExitStatus> PipedSession::waitForExit(Duration timeout) {
  if (status_ || pid_ <= 0) return status_;
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      status_ = WIFEXITED(raw) ? exitedWith(WEXITSTATUS(raw)) : killedBy(WTERMSIG(raw));
      break;
    }
    // On a timeout the child is left running, and the call can be repeated.
    if (Clock::now() > deadline) return std::nullopt;
    bool writable = false;
    pollOnce(Duration(10), false, writable);
  }
  // Everything it wrote is in the pipe now; read it to its end.
  for (;;) {
    const ssize_t got = [&] {
      char bytes[65536];
      const ssize_t n = ::read(output_, bytes, sizeof bytes);
      if (n > 0) screen_.append(bytes, static_cast<std::size_t>(n));
      return n;
    }();
    // Ends at the end of the pipe, and also when it is merely empty because another process still
    // holds its write end.
    if (got <= 0) break;
  }
  return status_;
}

std::string PipedSession::errors() const { return readFile(errorPath_); }

}  // namespace grovan::testing
