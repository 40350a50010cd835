/*
 * Checks how a window title is composed from an optional page title, and how a handler keeps one
 * window in step with the titles that are sent. The second test runs its steps on one window and
 * one handler, so each expectation depends on the steps before it.
 */
#include "app/ui/system_title/system_title.h"

#include <gtest/gtest.h>

#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "tests/support/qt_printers.h"

namespace meridale {
namespace {

TEST(SystemTitleTest, WindowTitleIsTheAppNameAndThePageTitle) {
  EXPECT_EQ(windowTitleText(std::nullopt), "Meridale");
  EXPECT_EQ(windowTitleText(QString("Settings")), "Meridale | Settings");
  // A null QString inside the optional still counts as a page title, so the separator stays; only
  // nullopt drops it.
  EXPECT_EQ(windowTitleText(QString()), "Meridale | ");
}

TEST(SystemTitleTest, HandlerFollowsTheStreamAndReappliesOnRebuild) {
  setSystemTitle(QString("Before anyone listens"));  // lost: the stream keeps nothing
  QWidget window;
  ThemeProvider theme(getDarkTheme(0));
  AncestorLookup::provide(&window, &theme);
  auto* handler = new SystemTitleHandler(new QWidget, &window);
  EXPECT_EQ(window.windowTitle(), "Meridale");
  EXPECT_FALSE(handler->title().has_value());

  setSystemTitle(QString("Settings"));
  EXPECT_EQ(window.windowTitle(), "Meridale | Settings");

  // Something else wrote the title; the next rebuild, a theme change, puts it back.
  window.setWindowTitle(QString());
  theme.setTheme(getLightTheme(0));
  EXPECT_EQ(window.windowTitle(), "Meridale | Settings");

  setSystemTitle(std::nullopt);
  EXPECT_EQ(window.windowTitle(), "Meridale");

  delete handler;  // cancels the subscription
  setSystemTitle(QString("After"));
  EXPECT_EQ(window.windowTitle(), "Meridale");
}

}  // namespace
}  // namespace meridale
