// Tray mode on a desktop with a tray host: the window goes, the icon stays, a click on the
// icon brings the window back hanging under it.
#include <gtest/gtest.h>

#include <QTest>

#include "tests/e2e/app_process.h"
#include "tests/e2e/desktop_session.h"
#include "tests/e2e/journey_steps.h"

namespace meridale::e2e {
namespace {

Json trayWindow(AppProcess& app) { return app.state().value("window", Json::object()); }

// Frameless, directly under the panel, 8 px short of the screen's right edge: the icon sits
// at the panel's right end, too close to the edge to centre the window under it.
bool hangsUnderTheIcon(const Json& window) {
  const Json rect = window.value("rect", Json::array({0, 0, 0, 0}));
  return window.value("visible", false) && window.value("trayStyle", false) &&
         rect[0].get<int>() == DesktopSession::kScreenWidth - 8 - rect[2].get<int>() &&
         rect[1].get<int>() == DesktopSession::kPanelHeight;
}

// The icon, once the panel has embedded it: shown inside the panel's strip.
bool embeddedInThePanel(const Json& tray) {
  if (!tray.value("present", false)) return false;
  const Json rect = tray["icon"]["rect"];
  return rect[0].get<int>() >= DesktopSession::kScreenWidth - DesktopSession::kPanelWidth &&
         rect[1].get<int>() + rect[3].get<int>() <= DesktopSession::kPanelHeight;
}

TEST(TrayJourney, TrayModeHidesTheWindowAndTheIconShowsItUnderItself) {
  Device device;
  AppProcess app(device);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(onboardAsGuest(app));

  // The gear at the end of the home toolbar, then the app settings.
  ASSERT_TRUE(app.tapTo({{"class", "meridale::SecondaryButton"},
                         {"in", {{"class", "meridale::HomeButtonTools"}}},
                         {"index", 3}},
                        "/settings"));
  ASSERT_TRUE(app.tapTo({{"text", "App Settings"}}, "/settings/app"));
  const Json trayRow{{"text", "Move to System Tray"}, {"class", "meridale::KitCheckBox"}};
  const auto rowEnabled = [&] {
    const Json found = app.find(trayRow);
    return !found.empty() && found[0].value("enabled", false);
  };
  // The row is disabled while the switch runs; a tap that started it must not be repeated.
  ASSERT_TRUE(app.tapUntil(trayRow, [&] {
    return !rowEnabled() || trayWindow(app).value("trayStyle", false);
  })) << app.errors().right(4000).toStdString();
  // The switch itself moves the window under the icon.
  ASSERT_TRUE(eventually([&] { return rowEnabled() && hangsUnderTheIcon(trayWindow(app)); }))
      << trayWindow(app).dump() << "\n"
      << app.errors().right(4000).toStdString();
  // And it stays there: a focus the switch cost it would hide it within Qt's grace for it.
  QTest::qWait(800);
  EXPECT_TRUE(hangsUnderTheIcon(trayWindow(app))) << trayWindow(app).dump();
  app.snapshotScreen("tray-mode");

  // Closed in tray mode, the window goes and the icon stays.
  app.expectOk({{"cmd", "close"}});
  ASSERT_TRUE(eventually([&] { return !trayWindow(app).value("visible", true); }, 5000))
      << trayWindow(app).dump();
  Json tray;
  ASSERT_TRUE(eventually([&] {
    return embeddedInThePanel(tray = app.request({{"cmd", "tray"}}));
  })) << tray.dump();
  app.snapshotScreen("tray-icon-only");

  // A click on the icon brings it back under the icon.
  app.expectOk({{"cmd", "tray"}, {"click", true}});
  EXPECT_TRUE(eventually([&] { return hangsUnderTheIcon(trayWindow(app)); }, 5000))
      << trayWindow(app).dump() << "\n"
      << app.errors().right(4000).toStdString();
  app.snapshotScreen("tray-window");
  app.quit();
}

}  // namespace
}  // namespace meridale::e2e
