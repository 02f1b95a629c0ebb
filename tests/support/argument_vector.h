// The argv that execv takes for a program and its arguments.
#pragma once

#include <string>
#include <vector>

namespace grovan::testing {

// Points into the strings given, which must outlive it; ends with nullptr.
inline std::vector<char*> argumentVector(const std::string& program,
                                         const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  return argv;
}

}  // namespace grovan::testing
