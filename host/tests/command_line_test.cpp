/*
 * Checks how CommandLine sorts a program's arguments into an action, a background flag and a link.
 * One test runs a table of argument lists through a fresh parser each and compares all three
 * results; the other reads the help text. The objects are built directly from string lists, so no
 * program is launched.
 */
#include "host/command_line.h"

#include <gtest/gtest.h>

namespace meridale {
namespace {

TEST(CommandLineTest, ReadsItsOwnOptionsAndLeavesQtsAlone) {
  using Action = CommandLine::Action;
  // Rows that print or fail also expect no background start and no link.
  struct Case {
    QStringList arguments;
    Action action;
    bool background;
    QString link;
  };
  const QString link = "meridale://auth/action?mode=verifyEmail&oobCode=abc";
  // An address of another scheme still runs but yields no link, whereas an unknown option fails,
  // even after one of Qt's own. Help wins over a "--cloud" given after it.
  const Case cases[] = {
      {{"meridale"}, Action::run, false, ""},
      {{"meridale", "--help"}, Action::printHelp, false, ""},
      {{"meridale", "-h", "--cloud", "https://cloud.example"}, Action::printHelp, false, ""},
      {{"meridale", "--version"}, Action::printVersion, false, ""},
      {{"meridale", "-v"}, Action::printVersion, false, ""},
      {{"meridale", "--background"}, Action::run, true, ""},
      {{"meridale", "--cloud=http://127.0.0.1:8787", link}, Action::run, false, link},
      // Qt's options, whose letters hold an "h" or a "v", and their values, which are no links.
      {{"meridale", "-reverse", "-platform", "offscreen", "-style", "fusion", link},
       Action::run,
       false,
       link},
      {{"meridale", "-platform=offscreen", "-qwindowgeometry", "100x100", "--background"},
       Action::run,
       true,
       ""},
      // The benches' option.
      {{"meridale", "--report-first-paint"}, Action::run, false, ""},
      {{"meridale", "https://example.com"}, Action::run, false, ""},
      {{"meridale", "--cloud"}, Action::fail, false, ""},
      {{"meridale", "--bogus"}, Action::fail, false, ""},
      {{"meridale", "-reverse", "--backgrund"}, Action::fail, false, ""},
      {{"meridale", "-x"}, Action::fail, false, ""},
  };
  for (const Case& c : cases) {
    // Names the failing row by its arguments, since the expectations below are shared by the whole
    // table.
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    const CommandLine line(c.arguments);
    EXPECT_EQ(line.action(), c.action);
    EXPECT_EQ(line.startInBackground(), c.background);
    EXPECT_EQ(line.link(), c.link);
  }
  EXPECT_FALSE(CommandLine({"meridale", "--cloud"}).error().isEmpty());
  // The message has to name the option it refused.
  EXPECT_TRUE(CommandLine({"meridale", "--bogus"}).error().contains("bogus"));
}

TEST(CommandLineTest, HelpNamesEveryOption) {
  const QString help = CommandLine({"meridale", "--help"}).helpText();
  for (const char* option : {"--help", "--version", "--cloud <address>", "--background", "link"})
    EXPECT_TRUE(help.contains(option)) << option << "\n" << help.toStdString();
  // The table above shows this option is accepted, yet the help must leave it out.
  EXPECT_FALSE(help.contains("report-first-paint"));
}

}  // namespace
}  // namespace meridale
