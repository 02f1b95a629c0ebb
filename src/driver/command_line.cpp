/*
 * Turns the argument list into a CommandLine, and the CommandLine into reading options and
 * messages. A table ties each option to the member it fills, so the parser has one path for
 * options with a value and one for those without. It walks the arguments once, stops at the first
 * error, checks combinations only after the walk, and settles help or version last. The action
 * member doubles as the error state, so a usage error outranks a request for help.
 */
#include "driver/command_line.h"

#include <optional>

namespace grovan {

namespace {

// The options.  One that takes a value names it (valueName) and says where
// it goes (value); one that takes none sets its flag (flag), if it has one.
struct Option {
  std::string_view name;
  std::string_view valueName;
  // Both are pointers to members, applied to the parser's result; null where the option fills
  // nothing of that kind. --printer has both, so its flag tells a given path from the default.
  std::string CommandLine::*value;
  bool CommandLine::*flag;
};
constexpr Option OPTIONS[] = {
    {"--printer", "a path", &CommandLine::printerPath, &CommandLine::printerGiven},
    {"--data", "a file", &CommandLine::dataPath, nullptr},
    {"--header", "", nullptr, &CommandLine::header},
    {"--names", "", nullptr, &CommandLine::names},
    {"--no-names", "", nullptr, &CommandLine::noNames},
    {"--json", "a file", &CommandLine::jsonPath, nullptr},
    {"--newick", "a file", &CommandLine::newickPath, nullptr},
    {"--svg", "a file", &CommandLine::svgPath, nullptr},
    {"--help", "", nullptr, nullptr},
    {"--version", "", nullptr, nullptr},
};
constexpr std::size_t OPTION_COUNT = std::size(OPTIONS);

// Gives OPTION_COUNT for a name not in the table; takeOption tests for that, while given() indexes
// with the result directly and so must be passed a table name.
constexpr std::size_t optionIndex(std::string_view name) {
  std::size_t k = 0;
  while (k < OPTION_COUNT && OPTIONS[k].name != name) ++k;
  return k;
}

class Parser {
 public:
  explicit Parser(const std::vector<std::string_view>& arguments) : arguments_(arguments) {}

  CommandLine parse() {
    bool optionsEnded = false;
    // No step in the loop's header: takeOption may move next_ too, when an option's value is the
    // following argument.
    for (next_ = 0; next_ < arguments_.size() && !failed();) {
      const std::string_view argument = arguments_[next_++];
      // After this, even an argument starting with two dashes reaches the last branch and is
      // refused, as there are no positional arguments.
      if (!optionsEnded && argument == "--") {
        optionsEnded = true;
      } else if (!optionsEnded && argument.starts_with("--")) {
        takeOption(argument);
      } else {
        fail("unknown argument '" + std::string(argument) + "'");
      }
    }
    // Waits for the whole list, so --header --data FILE is as good as --data FILE --header.
    if (!failed()) checkTogether();
    if (!failed()) {
      // Help wins when both are given, in either order.
      if (given("--help"))
        result_.action = Action::Help;
      else if (given("--version"))
        result_.action = Action::Version;
    }
    return result_;
  }

 private:
  using Action = CommandLine::Action;

  bool failed() const { return result_.action == Action::UsageError; }
  bool given(std::string_view name) const { return given_[optionIndex(name)]; }

  void fail(std::string error) {
    result_.action = Action::UsageError;
    result_.error = std::move(error);
  }

  // The options that say how to read the data file need one, and a file
  // either has a column of names or has none.
  void checkTogether() {
    for (const std::string_view name : {"--header", "--names", "--no-names"}) {
      if (given(name) && !given("--data"))
        return fail("option '" + std::string(name) + "' needs --data");
    }
    if (given("--names") && given("--no-names"))
      fail("options '--names' and '--no-names' cannot be given together");
  }

  // "--name", "--name VALUE" or "--name=VALUE".
  void takeOption(std::string_view argument) {
    const std::size_t equals = argument.find('=');
    // Only the first equals sign splits: --data=a=b.csv gives the name --data and the value
    // a=b.csv. Without one, find returns npos and substr keeps the whole argument.
    const std::size_t k = optionIndex(argument.substr(0, equals));
    if (k == OPTION_COUNT) return fail("unknown argument '" + std::string(argument) + "'");
    const Option& option = OPTIONS[k];
    const std::string shown = "option '" + std::string(option.name) + "'";
    if (given_[k]) return fail(shown + " given twice");
    given_[k] = true;

    if (option.valueName.empty()) {
      if (equals != std::string_view::npos) return fail(shown + " takes no value");
      if (option.flag) result_.*option.flag = true;
      return;
    }
    // The next argument is taken whatever it looks like: --data --header reads a file named
    // --header, and a -- in that place is a value too.
    std::optional<std::string_view> value;
    if (equals != std::string_view::npos)
      value = argument.substr(equals + 1);
    else if (next_ < arguments_.size())
      value = arguments_[next_++];
    // No value arises when the option comes last, an empty one from --json= or an empty argument;
    // both are refused alike.
    if (!value || value->empty()) return fail(shown + " needs " + std::string(option.valueName));
    result_.*option.value = std::string(*value);
    if (option.flag) result_.*option.flag = true;
  }

  // Held by reference, so the caller's vector must outlive the parser.
  const std::vector<std::string_view>& arguments_;
  std::size_t next_ = 0;
  // One entry per row of OPTIONS, kept apart from the result because --help, --data and others
  // have no flag there to show an earlier use.
  bool given_[OPTION_COUNT] = {};
  CommandLine result_;
};

constexpr const char* SYNOPSIS =
    "grovan [--printer PATH] [--data FILE [--header] [--names | --no-names]]\n"
    "              [--json FILE] [--newick FILE] [--svg FILE]";

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments) {
  return Parser(arguments).parse();
}

DataTextOptions dataTextOptions(const CommandLine& commandLine) {
  DataTextOptions options;
  options.header = commandLine.header;
  // With neither flag, options.names keeps the default that DataTextOptions gives it; parsing has
  // already refused both at once.
  if (commandLine.names) options.names = NameColumn::First;
  if (commandLine.noNames) options.names = NameColumn::None;
  return options;
}

std::string usageText() {
  return std::string("usage: ") + SYNOPSIS +
         "\n"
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
         "                  split by semicolons, commas, tabs or blanks (UTF-8 or\n"
         "                  UTF-16; the format: grovan(1))\n"
         "  --header        the first line of FILE is a header, even where its\n"
         "                  fields are numbers (years, say)\n"
         "  --names         the first column of FILE holds the names, numbers or not\n"
         "  --no-names      FILE has no column of names: the cases are named 1 to N\n"
         "  --json FILE     each analysis's result as a line of JSON (scipy's linkage)\n"
         "  --newick FILE   each analysis's tree as a line in Newick form\n"
         "  --svg FILE      each analysis's dendrogram as an SVG picture\n"
         "  --help          show this text and exit\n"
         "  --version       show the version and exit\n"
         "\n"
         "--printer=PATH and --printer PATH are the same, and so are the other\n"
         "options' two forms; -- ends the options.  The printer and the result\n"
         "files must be other files than the data file and than each other.\n"
         "\n"
         "Exit status: 0 after STOP, 1 after a fault or a result file that could\n"
         "not be written, 2 for a usage error or a refused data file, 130 after a\n"
         "break (Ctrl+C).\n"
         "\n"
         "Answer the menus with whole numbers.  The manual page grovan(1) tells\n"
         "what a fractional answer gives, lists the editing keys and tells how to\n"
         "print the reports.\n";
}

std::string versionText() { return std::string("grovan ") + GROVAN_VERSION + "\n"; }

std::string usageErrorText(const CommandLine& commandLine) {
  return "grovan: " + commandLine.error + " (usage: grovan --help)\n";
}

}  // namespace grovan
