/*
 * Checks that the view shows the page its router points at, and that a stub page paints its
 * location in the right place. The first test drives the router and reads the location back from
 * the page in the view.
 */
#include "app/routing/router.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/routing/router_view.h"
#include "app/routing/stub_pages.h"
#include "app/ui/theme/theme_provider.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

// Gives an empty string when the view's page is not a StubPage, so a comparison fails instead of
// crashing.
QString shownLocation(const RouterView& view) {
  auto* page = qobject_cast<StubPage*>(view.page());
  return page ? page->location() : QString();
}

TEST(RouterTest, ViewFollowsGoAndUnknownLocationsShowTheErrorPage) {
  int errorPages = 0;
  Router router(kWelcomeLocation, stubRoutes(), [&](const QString& location) {
    ++errorPages;
    return stubErrorPage(location);
  });
  RouterView view(router);
  QSignalSpy changes(&router, &Router::locationChanged);
  EXPECT_EQ(shownLocation(view), "/welcome");

  router.go(kHomeLocation);
  EXPECT_EQ(router.currentLocation(), "/home");
  EXPECT_EQ(shownLocation(view), "/home");
  router.go(kHomeLocation);  // the same location again changes nothing
  // The spy was attached after the router started, so the one change is from "/welcome" to
  // "/home".
  EXPECT_EQ(changes.count(), 1);

  router.go("/nowhere");
  EXPECT_EQ(errorPages, 1);
  EXPECT_EQ(shownLocation(view), "/nowhere");
  EXPECT_FALSE(router.hasRoute("/nowhere"));
  EXPECT_TRUE(router.hasRoute(kInternetRequiredLocation));
}

TEST(StubPageTest, PaintsTheLocationCentredBelowTheTitleBarStrip) {
  StubPage page(kHomeLocation);
  page.resize(400, 760);
  const QImage shot = page.grab().toImage();
  shot.save(qEnvironmentVariable("MERIDALE_SCREENSHOT_DIR", test::tempRoot()) + "/stub_page.png");
  const AppTheme& theme = ThemeProvider::themeOf(&page);
  EXPECT_EQ(shot.pixelColor(2, 2), theme.pageBackground);
  // Grows into the box around all pixels that differ from the background, which is the painted
  // text.
  QRect text;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (shot.pixelColor(x, y) != theme.pageBackground) text |= QRect(x, y, 1, 1);
  ASSERT_TRUE(text.isValid());
  EXPECT_NEAR(text.center().x(), 200, 2);
  // Below the 34 px strip 726 px remain, so the centre is at 34 + 363 = 397.
  EXPECT_NEAR(text.center().y(), 34 + (760 - 34) / 2, 3);
}

}  // namespace
}  // namespace meridale
