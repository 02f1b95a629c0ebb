// The printer and the result files must be other files than the data file
// and than each other: a report written into the data would lose it, and
// two outputs in one file would mix.
//
// Two paths are the same file when both name one regular file (the same
// device and inode, so that links and other spellings are caught), or when
// either does not exist yet and both are the same path once made absolute
// (symbolic links in the part that exists followed).  Devices, FIFOs and
// the like may repeat: /dev/null takes any number of outputs.  Nothing is
// opened, created or read.
#pragma once

#include <string>

#include "driver/command_line.h"

namespace grovan {

// What is wrong, for the one line after "grovan: ", or empty when every
// output is a file of its own.  Only what the command line names is
// compared: the printer (given or the default one), the data file and the
// result files given.  A data file that does not exist is left to its
// reading to refuse.
std::string findSameFiles(const CommandLine& commandLine);

}  // namespace grovan
