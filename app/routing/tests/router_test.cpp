#include "app/routing/router.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/routing/router_view.h"
#include "app/routing/stub_pages.h"

namespace meridale {
namespace {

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
  EXPECT_EQ(changes.count(), 1);

  router.go("/nowhere");
  EXPECT_EQ(errorPages, 1);
  EXPECT_EQ(shownLocation(view), "/nowhere");
  EXPECT_FALSE(router.hasRoute("/nowhere"));
  EXPECT_TRUE(router.hasRoute(kInternetRequiredLocation));
}

}  // namespace
}  // namespace meridale
