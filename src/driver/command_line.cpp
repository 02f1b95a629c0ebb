#include "driver/command_line.h"

#include <optional>

namespace grovan {

namespace {

// The options, each with the name of its value (empty: it takes none).
struct Option {
  std::string_view name;
  std::string_view valueName;
};
constexpr Option OPTIONS[] = {
    {"--printer", "a path"},
    {"--data", "a file"},
    {"--help", ""},
    {"--version", ""},
};
constexpr std::size_t OPTION_COUNT = std::size(OPTIONS);

class Parser {
 public:
  explicit Parser(const std::vector<std::string_view>& arguments) : arguments_(arguments) {}

  CommandLine parse() {
    bool optionsEnded = false;
    for (next_ = 0; next_ < arguments_.size() && result_.action != Action::UsageError;) {
      const std::string_view argument = arguments_[next_++];
      if (!optionsEnded && argument == "--") {
        optionsEnded = true;
      } else if (!optionsEnded && argument.starts_with("--")) {
        takeOption(argument);
      } else {
        fail("unknown argument '" + std::string(argument) + "'");
      }
    }
    if (result_.action != Action::UsageError) {
      if (given_[2])
        result_.action = Action::Help;
      else if (given_[3])
        result_.action = Action::Version;
    }
    return result_;
  }

 private:
  using Action = CommandLine::Action;

  void fail(std::string error) {
    result_.action = Action::UsageError;
    result_.error = std::move(error);
  }

  // "--name", "--name VALUE" or "--name=VALUE".
  void takeOption(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    const std::string_view name = argument.substr(0, equals);
    std::size_t k = 0;
    while (k < OPTION_COUNT && OPTIONS[k].name != name) ++k;
    if (k == OPTION_COUNT) return fail("unknown argument '" + std::string(argument) + "'");
    const Option& option = OPTIONS[k];
    const std::string shown = "option '" + std::string(option.name) + "'";
    if (given_[k]) return fail(shown + " given twice");
    given_[k] = true;

    if (option.valueName.empty()) {
      if (equals != std::string_view::npos) fail(shown + " takes no value");
      return;
    }
    std::optional<std::string_view> value;
    if (equals != std::string_view::npos)
      value = argument.substr(equals + 1);
    else if (next_ < arguments_.size())
      value = arguments_[next_++];
    if (!value || value->empty()) return fail(shown + " needs " + std::string(option.valueName));
    if (k == 0) {
      result_.printerPath = std::string(*value);
      result_.printerGiven = true;
    } else {
      result_.dataPath = std::string(*value);
    }
  }

  const std::vector<std::string_view>& arguments_;
  std::size_t next_ = 0;
  bool given_[OPTION_COUNT] = {};
  CommandLine result_;
};

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
  return Parser(arguments).parse();
}

std::string usageText() {
  return "usage: grovan [--printer PATH] [--data FILE]\n"
         "       grovan --help\n"
         "       grovan --version\n"
         "\n"
         "Hierarchical cluster analysis of the built-in data set of ten cases, or\n"
         "of the cases of a data file.  The dialogue runs on the terminal (or reads\n"
         "one answer per line from redirected standard input); each report goes to\n"
         "the printer.\n"
         "\n"
         "  --printer PATH  the printer: a device, a FIFO, or a file that is\n"
         "                  appended to, so that it grows with every run (created\n"
         "                  when missing); default /dev/lp0.  --printer /dev/tty\n"
         "                  shows the reports on the screen\n"
         "  --data FILE     the cases of FILE: a line a case, its name and its numbers\n"
         "                  split by commas, tabs or blanks (the format: grovan(1))\n"
         "  --help          show this text and exit\n"
         "  --version       show the version and exit\n"
         "\n"
         "--printer=PATH and --printer PATH are the same, and so are --data=FILE\n"
         "and --data FILE; -- ends the options.\n"
         "\n"
         "Exit status: 0 after STOP, 1 after a fault, 2 for a usage error or a\n"
         "refused data file, 130 after a break (Ctrl+C).\n"
         "\n"
         "Answer the menus with whole numbers.  The manual page grovan(1) tells\n"
         "what a fractional answer gives, lists the editing keys and tells how to\n"
         "print the reports.\n";
}

std::string versionText() { return std::string("grovan ") + GROVAN_VERSION + "\n"; }

std::string usageErrorText(const CommandLine& commandLine) {
  return "grovan: " + commandLine.error +
         " (usage: grovan [--printer PATH] [--data FILE] | --help | --version)\n";
}

}  // namespace grovan
