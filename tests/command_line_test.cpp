/*
 * Passes argument lists to parseCommandLine and checks the CommandLine it returns: the action, the
 * paths as plain text, the flags and the error. Most tests are tables whose rows pair arguments
 * with the expected fields, and the arguments are shown when a row fails. Accepted lines must
 * leave the error empty or the action at Run, while refused ones must give UsageError and a
 * message that usageErrorText turns into one line. The last tests look at the help and version
 * texts.
 */
#include "driver/command_line.h"

#include <gtest/gtest.h>

namespace grovan {
namespace {

using Action = CommandLine::Action;

// The brackets make empty arguments and blanks visible in a failure message: "--printer" followed
// by an empty argument is shown as [--printer] [].
std::string shownArguments(const std::vector<std::string_view>& arguments) {
  std::string shown;
  // The view is copied into a string first because a string and a string_view cannot be joined
  // with + in the language versions before C++26.
  for (auto a : arguments) shown += "[" + std::string(a) + "] ";
  return shown;
}

TEST(CommandLine, PrinterAndData) {
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    std::string printer;
    // Tells a path from the command line apart from the default, which fills printerPath when the
    // option is absent.
    bool given;
    std::string data;
  };
  // An attached value starts after the first equals sign, so "--printer=a=b" gives "a=b". A final
  // "--" adds nothing, and --help keeps a printer path read before it.
  const Case cases[] = {
      {{}, Action::Run, "/dev/lp0", false, ""},
      {{"--printer", "report.prn"}, Action::Run, "report.prn", true, ""},
      {{"--printer=report.prn"}, Action::Run, "report.prn", true, ""},
      {{"--printer", "-"}, Action::Run, "-", true, ""},
      // The value is the next argument, whatever it looks like.
      {{"--printer", "--data"}, Action::Run, "--data", true, ""},
      {{"--printer=a=b"}, Action::Run, "a=b", true, ""},
      {{"--data", "cases.csv"}, Action::Run, "/dev/lp0", false, "cases.csv"},
      {{"--data=cases.csv", "--printer", "x.prn"}, Action::Run, "x.prn", true, "cases.csv"},
      {{"--data", "c.csv", "--printer=x.prn"}, Action::Run, "x.prn", true, "c.csv"},
      {{"--"}, Action::Run, "/dev/lp0", false, ""},
      {{"--printer", "x.prn", "--"}, Action::Run, "x.prn", true, ""},
      {{"--help"}, Action::Help, "/dev/lp0", false, ""},
      {{"--version"}, Action::Version, "/dev/lp0", false, ""},
      {{"--printer", "x.prn", "--help"}, Action::Help, "x.prn", true, ""},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = parseCommandLine(c.arguments);
    const std::string shown = shownArguments(c.arguments);
    EXPECT_EQ(parsed.action, c.action) << shown;
    EXPECT_EQ(parsed.printerPath, c.printer) << shown;
    EXPECT_EQ(parsed.printerGiven, c.given) << shown;
    EXPECT_EQ(parsed.dataPath, c.data) << shown;
    EXPECT_EQ(parsed.error, "") << shown;
  }
}

TEST(CommandLine, HowToReadTheDataFileAndTheResultFiles) {
  struct Case {
    std::vector<std::string_view> arguments;
    bool header, names, noNames;
    std::string json, newick, svg;
  };
  // The order of the options is free: --names may come before --data. In the row with two --json
  // arguments, the first is the value of --svg and only the second is an option, so jsonPath is
  // "x" and nothing counts as given twice.
  const Case cases[] = {
      {{"--data", "d"}, false, false, false, "", "", ""},
      {{"--data", "d", "--header"}, true, false, false, "", "", ""},
      {{"--names", "--data=d"}, false, true, false, "", "", ""},
      {{"--no-names", "--header", "--data", "d"}, true, false, true, "", "", ""},
      {{"--json", "r.json"}, false, false, false, "r.json", "", ""},
      {{"--newick=t.nwk", "--svg", "t.svg"}, false, false, false, "", "t.nwk", "t.svg"},
      {{"--svg", "--json", "--json", "x"}, false, false, false, "x", "", "--json"},
      {{"--data", "d", "--json", "a", "--newick", "b", "--svg", "c", "--names"},
       false,
       true,
       false,
       "a",
       "b",
       "c"},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = parseCommandLine(c.arguments);
    const std::string shown = shownArguments(c.arguments);
    // The parser's own message is printed too, so that a row refused by mistake shows its reason.
    EXPECT_EQ(parsed.action, Action::Run) << shown << parsed.error;
    EXPECT_EQ(parsed.header, c.header) << shown;
    EXPECT_EQ(parsed.names, c.names) << shown;
    EXPECT_EQ(parsed.noNames, c.noNames) << shown;
    EXPECT_EQ(parsed.jsonPath, c.json) << shown;
    EXPECT_EQ(parsed.newickPath, c.newick) << shown;
    EXPECT_EQ(parsed.svgPath, c.svg) << shown;
    // No row has --printer, so a result file or a data option must not count as giving one.
    EXPECT_FALSE(parsed.printerGiven) << shown;
  }
}

TEST(CommandLine, UsageErrors) {
  struct Case {
    std::vector<std::string_view> arguments;
    std::string error;  // a part of its text
  };
  // A repeated option is refused even with the same value, as in "--printer=a" twice. Names must
  // match in full: neither "--print" nor "--printers" stands for --printer. A lone "-" is accepted
  // as the value of --printer but not as an argument of its own. --help does not excuse other
  // errors, so "--header --help" still asks for --data. The message for --names with --no-names
  // names them in the same order whichever came first.
  const Case cases[] = {
      {{"--printer"}, "'--printer' needs a path"},
      {{"--printer", ""}, "'--printer' needs a path"},
      {{"--printer="}, "'--printer' needs a path"},
      {{"--data"}, "'--data' needs a file"},
      {{"--data="}, "'--data' needs a file"},
      {{"--data", ""}, "'--data' needs a file"},
      {{"--json"}, "'--json' needs a file"},
      {{"--newick="}, "'--newick' needs a file"},
      {{"--svg", ""}, "'--svg' needs a file"},
      {{"--printer", "a", "--printer", "b"}, "given twice"},
      {{"--printer=a", "--printer=a"}, "given twice"},
      {{"--data", "a", "--data=b"}, "given twice"},
      {{"--json", "a", "--json=b"}, "'--json' given twice"},
      {{"--data", "d", "--header", "--header"}, "'--header' given twice"},
      {{"--data", "d", "--no-names", "--no-names"}, "'--no-names' given twice"},
      {{"--help", "--help"}, "given twice"},
      {{"--help=yes"}, "'--help' takes no value"},
      {{"--version=1"}, "takes no value"},
      {{"--data", "d", "--header=yes"}, "'--header' takes no value"},
      {{"--data", "d", "--names=1"}, "'--names' takes no value"},
      // How to read a data file means nothing without one.
      {{"--header"}, "'--header' needs --data"},
      {{"--names"}, "'--names' needs --data"},
      {{"--no-names", "--printer", "x"}, "'--no-names' needs --data"},
      {{"--header", "--help"}, "'--header' needs --data"},
      {{"--data", "d", "--names", "--no-names"}, "'--names' and '--no-names'"},
      {{"--no-names", "--names", "--data", "d"}, "'--names' and '--no-names'"},
      // After "--" nothing is an option, and grovan takes no other argument.
      {{"--", "--help"}, "unknown argument '--help'"},
      {{"--", "--"}, "unknown argument '--'"},
      {{"--print", "x"}, "unknown argument '--print'"},
      {{"--printers=x"}, "'--printers=x'"},
      {{"--name", "--data", "d"}, "unknown argument '--name'"},
      {{"-h"}, "unknown argument '-h'"},
      {{"-"}, "unknown argument '-'"},
      {{"report.prn"}, "'report.prn'"},
      {{"--help", "extra"}, "'extra'"},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = parseCommandLine(c.arguments);
    const std::string shown = shownArguments(c.arguments);
    EXPECT_EQ(parsed.action, Action::UsageError) << shown;
    // Only a part of the message is compared, so its other wording can change without touching the
    // table.
    EXPECT_NE(parsed.error.find(c.error), std::string::npos) << shown << parsed.error;
    const std::string text = usageErrorText(parsed);
    // The first line break has to be the last character, so a break inside the message fails.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << shown << "one line";
  }
}

TEST(CommandLine, UsageErrorIsOneLine) {
  const std::string text = usageErrorText(parseCommandLine({"--bogus"}));
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // of the prefix.
  EXPECT_EQ(text.rfind("grovan: ", 0), 0u);
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  EXPECT_NE(text.find("'--bogus'"), std::string::npos);
}

TEST(CommandLine, HelpNamesEveryOption) {
  const std::string text = usageText();
  // Options that take a value are looked up together with their placeholder, so the help must show
  // both, separated by one blank.
  for (const char* option : {"--printer PATH", "--data FILE", "--header", "--names", "--no-names",
                             "--json FILE", "--newick FILE", "--svg FILE", "--help", "--version"})
    EXPECT_NE(text.find(option), std::string::npos) << option;
}

// The blank belongs to the prefix: something may follow the program's name, and its text is left
// open here.
TEST(CommandLine, VersionNamesTheProgram) { EXPECT_EQ(versionText().rfind("grovan ", 0), 0u); }

}  // namespace
}  // namespace grovan
