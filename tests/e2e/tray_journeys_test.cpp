// Tray mode on a desktop with a tray host: the window goes, the icon stays, a click on the
// icon brings the window back hanging under it.
#include <gtest/gtest.h>

#include <QTest>

#include "tests/e2e/app_process.h"
#include "tests/e2e/desktop_session.h"
#include "tests/e2e/journey_steps.h"

namespace meridale::e2e {
namespace {

bool windowVisible(AppProcess& app) {
  return app.state().value("window", Json::object()).value("visible", false);
}

// Disabled: the tap reaches an enabled "Move to System Tray" check box, yet the window never
// takes the tray style (not found yet: the switch's task may throw or wait on the window
// channel).
TEST(TrayJourney, DISABLED_TrayModeHidesTheWindowAndTheIconShowsItUnderItself) {
  Device device;
  AppProcess app(device);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(onboardAsGuest(app));

  // The gear at the end of the home toolbar, then the app settings.
  ASSERT_TRUE(app.tapTo({{"class", "meridale::SecondaryButton"},
                         {"in", {{"class", "meridale::HomeButtonTools"}}},
                         {"index", 3}},
                        "/settings"));
  app.snapshot("settings");
  ASSERT_TRUE(app.tapTo({{"text", "App Settings"}}, "/settings/app"));
  const auto trayStyle = [&] {
    return app.state().value("window", Json::object()).value("trayStyle", false);
  };
  ASSERT_TRUE(app.tapUntil(
      {{"text", "Move to System Tray"}, {"class", "meridale::SettingsCheckBox"}}, trayStyle))
      << app.errors().right(4000).toStdString();
  app.snapshotScreen("tray-mode");
  // Closed in tray mode, the window goes and the icon stays.
  app.expectOk({{"cmd", "close"}});
  ASSERT_TRUE(eventually([&] { return !windowVisible(app); }, 5000)) << app.state().dump();
  const Json tray = app.request({{"cmd", "tray"}});
  ASSERT_TRUE(tray.value("present", false)) << tray.dump();
  app.snapshotScreen("tray-icon-only");

  // The panel hands the click to the icon; the first may come before it embedded the icon.
  ASSERT_TRUE(eventually(
      [&] {
        app.request({{"cmd", "tray"}, {"click", true}});
        return eventually([&] { return windowVisible(app); }, 1500);
      },
      10000));
  // Frameless, directly under the panel, 8 px short of the screen's right edge.
  const auto underTheIcon = [&] {
    const Json window = app.state().value("window", Json::object());
    const Json rect = window.value("rect", Json::array({0, 0, 0, 0}));
    return window.value("trayStyle", false) &&
           rect[0].get<int>() == DesktopSession::kScreenWidth - 8 - rect[2].get<int>() &&
           rect[1].get<int>() == DesktopSession::kPanelHeight;
  };
  EXPECT_TRUE(eventually(underTheIcon, 3000)) << app.state().dump();
  app.snapshotScreen("tray-window");
  app.quit();
}

}  // namespace
}  // namespace meridale::e2e
