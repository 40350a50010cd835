// Every page a direct navigation opens (a shortcut, the menu bar, the tray, a link) has a way
// back: its back arrow, Escape and Alt+Left.
#include <gtest/gtest.h>

#include "tests/e2e/app_process.h"
#include "tests/e2e/journey_steps.h"

namespace meridale::e2e {
namespace {

const Json kBackArrow = {{"text", "Back"}, {"class", "meridale::VellWell"}};

QString windowTitle(AppProcess& app) {
  return QString::fromStdString(
      app.state().value("window", Json::object()).value("title", std::string()));
}

struct Page {
  const char* location;
  const char* back;  // where its way back leads when nothing lies below it
};

TEST(WayBackJourney, EveryPageOpenedDirectlyLeadsBack) {
  Device device;
  AppProcess app(device);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(onboardAsGuest(app));
  // The title follows the page, not the welcome page that was left long ago.
  EXPECT_TRUE(eventually([&] { return windowTitle(app) == "Meridale | Home"; }, 5000))
      << windowTitle(app).toStdString();

  // The settings shortcut opens the hub with nothing below it.
  app.expectOk({{"cmd", "key"}, {"key", "Comma"}, {"control", true}});
  ASSERT_TRUE(app.reaches("/settings"));
  app.snapshot("settings-from-shortcut");
  ASSERT_TRUE(app.tapTo(kBackArrow, "/home")) << app.describeScreen();

  const Page pages[] = {
      {"/settings", "/home"},
      {"/settings/app", "/settings"},
      {"/settings/appearance", "/settings"},
      {"/settings/language", "/settings"},
      {"/settings/timezone", "/settings"},
      {"/settings/account", "/settings"},
      {"/settings/reminders", "/settings"},
      {"/settings/about", "/settings"},
      {"/settings/changelogs", "/settings"},
      {"/create", "/home"},
  };
  for (const Page& page : pages) {
    SCOPED_TRACE(page.location);
    const auto open = [&] {
      app.expectOk({{"cmd", "go"}, {"location", page.location}});
      return app.reaches(page.location);
    };
    ASSERT_TRUE(open());
    EXPECT_TRUE(app.tapTo(kBackArrow, page.back)) << app.describeScreen();
    const QString backTitle =
        QString("Meridale | ") + (QString(page.back) == "/home" ? "Home" : "Settings");
    EXPECT_TRUE(eventually([&] { return windowTitle(app) == backTitle; }, 3000))
        << windowTitle(app).toStdString();
    // The keyboard's ways back lead to the same place.
    for (const bool alt : {false, true}) {
      ASSERT_TRUE(open());
      EXPECT_FALSE(app.waitFor(kBackArrow).is_null()) << app.describeScreen();
      // A search over the page (the add page opens one) goes first, then the page.
      const bool left = eventually(
          [&] {
            app.expectOk({{"cmd", "key"}, {"key", alt ? "Left" : "Escape"}, {"alt", alt}});
            return eventually([&] { return app.location() == page.back; }, 1500);
          },
          6000);
      EXPECT_TRUE(left) << (alt ? "Alt+Left" : "Escape") << " stayed on "
                        << app.location().toStdString();
    }
  }

  // A guest who follows a link to the sign-in or the password reset gets home again: each
  // page's own "Go back", which Escape presses.
  for (const char* location : {"/sign-in", "/forgot-password"}) {
    SCOPED_TRACE(location);
    app.expectOk({{"cmd", "go"}, {"location", location}});
    ASSERT_TRUE(app.reaches(location));
    const bool left = eventually(
        [&] {
          app.expectOk({{"cmd", "key"}, {"key", "Escape"}});
          return eventually([&] { return app.location() == "/home"; }, 1500);
        },
        6000);
    EXPECT_TRUE(left) << "Escape stayed on " << app.location().toStdString();
  }
  app.quit();
}

}  // namespace
}  // namespace meridale::e2e
