// The whole program: the command line, the devices, start-up, the
// analyses and the report with which every run ends.
#pragma once

namespace grovan {

// Runs grovan with the given command line and returns its exit code (it
// may also end the process by re-raising a SIGINT that broke it off).
int runMain(int argc, char** argv);

}  // namespace grovan
