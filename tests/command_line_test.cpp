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
  };
  const Case cases[] = {
      {{}, Action::Run, "/dev/lp0", false},
      {{"--printer", "report.prn"}, Action::Run, "report.prn", true},
      {{"--printer", "-"}, Action::Run, "-", true},
      {{"--help"}, Action::Help, "/dev/lp0", false},
      {{"--version"}, Action::Version, "/dev/lp0", false},
      {{"--printer", "x.prn", "--help"}, Action::Help, "x.prn", true},
      {{"--printer"}, Action::UsageError, "/dev/lp0", false},
      {{"--printer", ""}, Action::UsageError, "/dev/lp0", false},
      {{"--printer=x.prn"}, Action::UsageError, "/dev/lp0", false},
      {{"-h"}, Action::UsageError, "/dev/lp0", false},
      {{"report.prn"}, Action::UsageError, "/dev/lp0", false},
      {{"--help", "extra"}, Action::UsageError, "/dev/lp0", false},
  };
  for (const Case& c : cases) {
    const CommandLine parsed = parseCommandLine(c.arguments);
    std::string shown;
    for (auto a : c.arguments) shown += std::string(a) + " ";
    EXPECT_EQ(parsed.action, c.action) << shown;
    EXPECT_EQ(parsed.printerPath, c.printer) << shown;
    EXPECT_EQ(parsed.printerGiven, c.given) << shown;
    if (c.action == Action::UsageError) {
      EXPECT_FALSE(parsed.error.empty()) << shown;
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
