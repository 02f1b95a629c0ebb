// The three standard descriptors at start.
//
// A program started with standard input, output or error closed would
// hand that number to the first file it opens: its own wake-up pipe read
// as the answers, the printer's bytes written as the screen.  So before
// any other descriptor is made, each closed one of 0, 1 and 2 is opened on
// /dev/null: a closed input is an empty one, a closed output loses its
// bytes, and neither hangs or ends the program.
#pragma once

namespace grovan {

// Opens each of descriptors 0, 1 and 2 that is closed on /dev/null (input
// for reading, the outputs for writing).  Call it first thing in main().
void openClosedStandardDescriptors();

}  // namespace grovan
