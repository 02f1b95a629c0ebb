#include "driver/command_line.h"

#include <gtest/gtest.h>

namespace grovan {
namespace {

using Action = CommandLine::Action;

TEST(CommandLine, Table) {
  struct Case {
    std::vector<std::string_view> arguments;
    Action action;
    std::string printer;
    bool given;
    std::string data;
    std::string error;  // for a usage error: a part of its text
  };
  const Case cases[] = {
      {{}, Action::Run, "/dev/lp0", false, "", ""},
      {{"--printer", "report.prn"}, Action::Run, "report.prn", true, "", ""},
      {{"--printer=report.prn"}, Action::Run, "report.prn", true, "", ""},
      {{"--printer", "-"}, Action::Run, "-", true, "", ""},
      // The value is the next argument, whatever it looks like.
      {{"--printer", "--data"}, Action::Run, "--data", true, "", ""},
      {{"--printer=a=b"}, Action::Run, "a=b", true, "", ""},
      {{"--data", "cases.csv"}, Action::Run, "/dev/lp0", false, "cases.csv", ""},
      {{"--data=cases.csv", "--printer", "x.prn"}, Action::Run, "x.prn", true, "cases.csv", ""},
      {{"--data", "c.csv", "--printer=x.prn"}, Action::Run, "x.prn", true, "c.csv", ""},
      {{"--"}, Action::Run, "/dev/lp0", false, "", ""},
      {{"--printer", "x.prn", "--"}, Action::Run, "x.prn", true, "", ""},
      {{"--help"}, Action::Help, "/dev/lp0", false, "", ""},
      {{"--version"}, Action::Version, "/dev/lp0", false, "", ""},
      {{"--printer", "x.prn", "--help"}, Action::Help, "x.prn", true, "", ""},
      {{"--printer"}, Action::UsageError, "/dev/lp0", false, "", "'--printer' needs a path"},
      {{"--printer", ""}, Action::UsageError, "/dev/lp0", false, "", "'--printer' needs a path"},
      {{"--printer="}, Action::UsageError, "/dev/lp0", false, "", "'--printer' needs a path"},
      {{"--data"}, Action::UsageError, "/dev/lp0", false, "", "'--data' needs a file"},
      {{"--data="}, Action::UsageError, "/dev/lp0", false, "", "'--data' needs a file"},
      {{"--data", ""}, Action::UsageError, "/dev/lp0", false, "", "'--data' needs a file"},
      {{"--printer", "a", "--printer", "b"}, Action::UsageError, "a", true, "", "given twice"},
      {{"--printer=a", "--printer=a"}, Action::UsageError, "a", true, "", "given twice"},
      {{"--data", "a", "--data=b"}, Action::UsageError, "/dev/lp0", false, "a", "given twice"},
      {{"--help", "--help"}, Action::UsageError, "/dev/lp0", false, "", "given twice"},
      {{"--help=yes"}, Action::UsageError, "/dev/lp0", false, "", "'--help' takes no value"},
      {{"--version=1"}, Action::UsageError, "/dev/lp0", false, "", "takes no value"},
      // After "--" nothing is an option, and grovan takes no other argument.
      {{"--", "--help"}, Action::UsageError, "/dev/lp0", false, "", "unknown argument '--help'"},
      {{"--", "--"}, Action::UsageError, "/dev/lp0", false, "", "unknown argument '--'"},
      {{"--print", "x"}, Action::UsageError, "/dev/lp0", false, "", "unknown argument '--print'"},
      {{"--printers=x"}, Action::UsageError, "/dev/lp0", false, "", "'--printers=x'"},
      {{"-h"}, Action::UsageError, "/dev/lp0", false, "", "unknown argument '-h'"},
      {{"-"}, Action::UsageError, "/dev/lp0", false, "", "unknown argument '-'"},
      {{"report.prn"}, Action::UsageError, "/dev/lp0", false, "", "'report.prn'"},
      {{"--help", "extra"}, Action::UsageError, "/dev/lp0", false, "", "'extra'"},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = parseCommandLine(c.arguments);
    std::string shown;
    for (auto a : c.arguments) shown += "[" + std::string(a) + "] ";
    EXPECT_EQ(parsed.action, c.action) << shown;
    EXPECT_EQ(parsed.printerPath, c.printer) << shown;
    EXPECT_EQ(parsed.printerGiven, c.given) << shown;
    EXPECT_EQ(parsed.dataPath, c.data) << shown;
    if (c.action == Action::UsageError) {
      EXPECT_NE(parsed.error.find(c.error), std::string::npos) << shown << parsed.error;
    } else {
      EXPECT_EQ(parsed.error, "") << shown;
    }
  }
}

TEST(CommandLine, UsageErrorIsOneLine) {
  const std::string text = usageErrorText(parseCommandLine({"--bogus"}));
  EXPECT_EQ(text.find('\n'), text.size() - 1);
  EXPECT_NE(text.find("'--bogus'"), std::string::npos);
}

TEST(CommandLine, VersionNamesTheProgram) { EXPECT_EQ(versionText().rfind("grovan ", 0), 0u); }

}  // namespace
}  // namespace grovan
