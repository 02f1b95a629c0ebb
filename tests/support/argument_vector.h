// The command line that execv takes for a program and its arguments.
//
// On a cross build the programs of the build run under the emulator that
// GROVAN_TEST_EMULATOR names (its words separated by blanks, for example
// "qemu-aarch64-static -L /usr/aarch64-linux-gnu"), so that the end-to-end
// tests need no binfmt_misc registration on the machine that runs them.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

namespace grovan::testing {

// Whether the programs of the build run under an emulator.
inline constexpr bool EMULATED_BUILD =
#ifdef GROVAN_TEST_EMULATOR
    true;
#else
    false;
#endif

class CommandLine {
 public:
  CommandLine(const std::string& program, const std::vector<std::string>& arguments) {
#ifdef GROVAN_TEST_EMULATOR
    const std::string emulator = GROVAN_TEST_EMULATOR;
    for (std::size_t start = 0; start < emulator.size();) {
      const std::size_t end = std::min(emulator.find(' ', start), emulator.size());
      if (end > start) words_.push_back(emulator.substr(start, end - start));
      start = end + 1;
    }
#endif
    words_.push_back(program);
    words_.insert(words_.end(), arguments.begin(), arguments.end());
    for (std::string& word : words_) argv_.push_back(word.data());
    argv_.push_back(nullptr);
  }
  // argv_ points into words_.
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Replaces the process; returns only if the program cannot be started.
  // Built before fork(), so that the child allocates nothing.
  void exec() { execv(argv_[0], argv_.data()); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> argv_;
};

}  // namespace grovan::testing
