/*
 * Checks where the skip-registration and migration notices lead, and when the first of them offers
 * a way back. Each test fills `values` for the route guards, builds the router at a location, then
 * constructs the notice itself and shows it in the shell. `openOver` does not navigate, so the
 * test must keep the router's location and the page on screen in agreement. Locations are read
 * after `settle()`, once queued events have run.
 */
#include <gtest/gtest.h>

#include "app/pages/onboarding/notice_pages.h"
#include "app/pages/onboarding/sky_shell_background.h"
#include "app/pages/onboarding/tests/onboarding_fixture.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/vell_loading_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/tests/screenshot.h"

namespace meridale {
namespace {

struct NoticePagesTest : test::OnboardingFixture {
  NoticePagesTest() { window.resize(400, 760); }

  template <class Page>
  Page* openOver(Page* page, const char* location) {
    RouterState state{.uri = location, .fullPath = location};
    show(new SkyShellBackground(state, page));
    clock.advance(2500);
    settle();
    return page;
  }
  // Runs several passes, since work done in one can queue more for the next.
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
};

TEST_F(NoticePagesTest, SkipAnywayGoesToSetupAndTheFirstRouteHasNoBackButton) {
  values = test::onboardingUser(true, true, true);
  makeRouter("/skip-registration");
  auto* page = openOver(new SkipRegistrationPage(box), "/skip-registration");
  EXPECT_FALSE(page->backButton()->isVisible());
  test::saveScreenshot(window.grab().toImage(), "notice_skip_registration");
  page->skipButton()->click();
  settle();
  EXPECT_EQ(appRouter->currentLocation(), kSetupLocation);
  EXPECT_FALSE(appRouter->canPop());
}

TEST_F(NoticePagesTest, SkipRegistrationOverAnotherPageOffersGoBack) {
  values = test::onboardingUser(true, true, true);
  makeRouter(kSetupLocation);
  // Puts a second route above setup, which is what brings the back button out; in the test above
  // the same page is the first route. The task is held but not awaited.
  QCoro::Task<std::any> pushed = appRouter->push("/skip-registration");
  auto* page = openOver(new SkipRegistrationPage(box), "/skip-registration");
  EXPECT_TRUE(page->backButton()->isVisible());
  test::saveScreenshot(window.grab().toImage(), "notice_skip_registration_back");
}

TEST_F(NoticePagesTest, MigrateGoesToSetupUntilOnboardedThenHome) {
  struct Case {
    bool notOnboarded;
    RouteGuardValues values;
    const char* expected;
  };
  for (const Case& c : {Case{true, test::onboardingUser(true, true, true), kSetupLocation},
                        Case{false, test::onboardedUser(), kHomeLocation}}) {
    values = c.values;
    makeRouter("/migrate");
    auto* page = new MigrationPage(box, [&c] { return c.notOnboarded; });
    openOver(page, "/migrate");
    if (c.notOnboarded) test::saveScreenshot(window.grab().toImage(), "notice_migration");
    page->migrate();
    settle();
    EXPECT_EQ(appRouter->currentLocation(), c.expected);
    EXPECT_FALSE(page->migrating());
    // Clears this round's widget out of the window, so the next round's page is shown alone.
    delete window.layout()->takeAt(0)->widget();
  }
}

}  // namespace
}  // namespace meridale
