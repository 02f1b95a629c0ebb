#include "driver/command_line.h"

namespace grovan {

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
  CommandLine result;
  bool help = false;
  bool version = false;
  auto fail = [&result](std::string error) {
    result.action = CommandLine::Action::UsageError;
    result.error = std::move(error);
    return result;
  };
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--help") {
      help = true;
    } else if (argument == "--version") {
      version = true;
    } else if (argument == "--printer") {
      if (i + 1 == arguments.size() || arguments[i + 1].empty())
        return fail("option '--printer' needs a path");
      result.printerPath = std::string(arguments[++i]);
      result.printerGiven = true;
    } else {
      return fail("unknown argument '" + std::string(argument) + "'");
    }
  }
  if (help)
    result.action = CommandLine::Action::Help;
  else if (version)
    result.action = CommandLine::Action::Version;
  return result;
}

std::string usageText() {
  return "usage: grovan [--printer PATH]\n"
         "       grovan --help\n"
         "       grovan --version\n"
         "\n"
         "Hierarchical cluster analysis of the built-in data set of ten cases.\n"
         "The dialogue runs on the terminal (or reads one answer per line from\n"
         "redirected standard input); each report goes to the printer.\n"
         "\n"
         "  --printer PATH  the printer: a device, a FIFO, or a file that is\n"
         "                  appended to (created when missing); default /dev/lp0\n"
         "  --help          show this text and exit\n"
         "  --version       show the version and exit\n"
         "\n"
         "Exit status: 0 after STOP, 1 after a fault, 2 for a usage error,\n"
         "130 after a break (Ctrl+C).\n";
}

std::string versionText() { return std::string("grovan ") + GROVAN_VERSION + "\n"; }

std::string usageErrorText(const CommandLine& commandLine) {
  return "grovan: " + commandLine.error +
         " (usage: grovan [--printer PATH] | --help | --version)\n";
}

}  // namespace grovan
