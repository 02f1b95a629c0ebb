// Runs the real grovan binary with redirected standard input and output,
// for end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace grovan::testing {

struct BinaryRun {
  std::string screen;  // everything written to standard output
  std::string errors;  // everything written to standard error
  int exitCode = -1;   // the exit status, or 128 + the signal that ended it
  bool timedOut = false;
};

// Starts `program` with `arguments`, standard input read from a file that
// holds `input`, and waits at most `seconds` for it to end (then kills it).
BinaryRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& input, double seconds = 20);

// The same for the grovan binary of this build.
BinaryRun runGrovan(const std::vector<std::string>& arguments, const std::string& input,
                    double seconds = 20);

// A fresh empty folder under the test's temporary directory, removed with
// its contents when the test program ends.
std::string makeTempFolder();

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

// The eight digits of every report address written as hhhh:hhhh.
std::string maskAddresses(const std::string& screen);

}  // namespace grovan::testing
