/*
 * Runs a program to its end with its three standard streams on files in a fresh temporary folder,
 * then returns what it wrote and how it ended. runProgram() writes the input file before it forks
 * and reads the output files only after the child is reaped. makeTempFolder() also records each
 * folder it makes, so that whatever is left is removed when the process exits.
 */
#include "support/run_binary.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "support/argument_vector.h"

namespace grovan::testing {

namespace {

// The folders this process made, taken away with everything in them when
// it ends; a child forked from it, which ends while its parent may still
// use them, leaves them alone.
class TempFolders {
 public:
  ~TempFolders() {
    if (getpid() != owner_) return;
    for (const std::string& folder : folders_) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }
  void add(const std::string& folder) {
    // Tests may make folders from several threads, and the vector is shared by them.
    const std::lock_guard<std::mutex> hold(lock_);
    folders_.push_back(folder);
  }

 private:
  const pid_t owner_ = getpid();
  std::mutex lock_;
  std::vector<std::string> folders_;
};

}  // namespace

std::string makeTempFolder() {
  static TempFolders made;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/grovan-test-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real folder name from here on.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  made.add(pattern);
  return pattern;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string maskAddresses(const std::string& screen) {
  // Only four upper-case hex digits on each side match: "at address 1A2B:00FF" becomes "at address
  // hhhh:hhhh".
  return std::regex_replace(screen, std::regex("at address [0-9A-F]{4}:[0-9A-F]{4}"),
                            "at address hhhh:hhhh");
}

BinaryRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& input, double seconds) {
  const std::string folder = makeTempFolder();
  const std::string inPath = folder + "/stdin", outPath = folder + "/stdout",
                    errPath = folder + "/stderr";
  writeFile(inPath, input);

  CommandLine command(program, arguments);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int in = open(inPath.c_str(), O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The same code as a failed exec below, so 127 can mean that the program never ran.
    if (in < 0 || out < 0 || err < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setsid();  // no controlling terminal: the program sees files only
    command.exec();
    _exit(127);
  }

  BinaryRun run;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Waits without WNOHANG, since SIGKILL is certain to end the child and it must be reaped.
      // The status then gives exit code 128 + 9 = 137, and timedOut tells this from a kill by
      // others.
      waitpid(pid, &status, 0);
      run.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  // Follows the shell's convention: an end by SIGTERM (15) gives 143.
  if (WIFSIGNALED(status)) run.exitCode = 128 + WTERMSIG(status);
  run.screen = readFile(outPath);
  run.errors = readFile(errPath);
  std::remove(inPath.c_str());
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  // Succeeds only on an empty folder; if the program left files there, TempFolders removes them at
  // exit.
  rmdir(folder.c_str());
  return run;
}

BinaryRun runGrovan(const std::vector<std::string>& arguments, const std::string& input,
                    double seconds) {
  return runProgram(GROVAN_BINARY, arguments, input, seconds);
}

}  // namespace grovan::testing
