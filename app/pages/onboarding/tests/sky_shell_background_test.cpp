/*
 * Checks how the backdrop behind the onboarding routes moves its sun and changes its sky, using a
 * router with blank pages and a test clock. mount() registers the shell and pages, shows the view
 * and settles it. After that, go() or setAccessibilityAlt() sets a new target and clock.advance()
 * plays the movement towards it. Expected rectangles come from checkSun(), so these tests cover
 * timing and wiring, while the numbers per route are tested with the layout functions.
 */
#include <gtest/gtest.h>

#include "app/pages/onboarding/blurred_sun.h"
#include "app/pages/onboarding/sky_shell_background.h"
#include "app/pages/onboarding/sky_shell_layout.h"
#include "app/pages/onboarding/tests/onboarding_fixture.h"
#include "app/routing/router_view.h"
#include "app/ui/sky/sky.h"
#include "app/ui/tests/screenshot.h"
#include "packages/tamsel/errors.h"

namespace meridale {
namespace {

// A routed page that lets the backdrop show through.
class ClearPage : public QWidget {
 public:
  explicit ClearPage(QString name) { setObjectName(name); }
};

struct SkyShellBackgroundTest : test::OnboardingFixture {
  // Mounts the router's pages with the backdrop around the onboarding routes.
  SkyShellBackground& mount(const QString& location) {
    Router& router = makeRouter(location);
    // The shell and the pages have to be registered before the RouterView is created below, since
    // it builds what it shows from this registry.
    router.registry().registerShell("SkyShellBackground",
                                    [&router](const RouterState& state, QWidget* page) {
                                      return new SkyShellBackground(state, page, &router);
                                    });
    for (const char* page : {"WelcomePage", "SignInPage", "SetupPage", "SystemTrayPage"})
      router.registry().registerPage(
          page, [page](const RouterState&, const std::any&) { return new ClearPage(page); });
    // Must match the size in sunOf(), or the expected rectangles would belong to another window.
    window.resize(400, 760);
    view = show(new RouterView(router));
    settle();
    return *backdrop();
  }
  SkyShellBackground* backdrop() const { return view->findChild<SkyShellBackground*>(); }
  void settle() {
    // Several rounds, because handling one event can post another. The test clock does not move
    // here, so animations stay where they are.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  int skyHour() const { return backdrop()->sky()->params().time->time().hour(); }

  RouterView* view = nullptr;
};

QRectF sunOf(const char* path, bool alt = false) {
  // The last argument is false because these are resting places after the first layout, not the
  // waiting place above the window.
  return checkSun(path, alt, QSizeF(400, 760), false);
}

TEST_F(SkyShellBackgroundTest, TheSunWaitsAboveThenGlidesInAndLaterMovesTakeOneSecond) {
  SkyShellBackground& shell = mount(kWelcomeLocation);
  EXPECT_FALSE(shell.initialLayout());
  // The waiting sun has its centre at (200, -600) and a side of 800, so its lower edge is at -200,
  // well above the window.
  EXPECT_EQ(shell.shownSunRect(), QRectF(200 - 400, -600 - 400, 800, 800));
  clock.advance(499);
  EXPECT_EQ(shell.shownSunRect(), QRectF(-200, -1000, 800, 800));
  // The 500th millisecond ends the wait: at 499 the sun has not moved, and now its target is
  // stored.
  clock.advance(1);
  EXPECT_EQ(shell.storedSunRect(), sunOf("/welcome"));
  // Half of the 1500 ms glide. The target's y is 860 - 325 = 535, so the sun must already be below
  // 0.8 * 535 = 428 after starting at -1000.
  clock.advance(750);
  // Ease-out-expo covers most of the way in the first half.
  EXPECT_GT(shell.shownSunRect()->y(), 0.8 * sunOf("/welcome").y());
  EXPECT_LT(shell.shownSunRect()->y(), sunOf("/welcome").y());
  clock.advance(750);
  EXPECT_EQ(shell.shownSunRect(), sunOf("/welcome"));
  EXPECT_EQ(shell.sunMoveDurationMs(), SkyShellBackground::kLaterMoveMs);
  EXPECT_EQ(shell.sun()->blurredSide(), 650);  // the exact blur once it rests
  EXPECT_EQ(skyHour(), 12);
  EXPECT_EQ(shell.sunColor(), sunPaleYellow());

  appRouter->go(kSignInLocation);
  settle();
  EXPECT_EQ(skyHour(), 17);
  clock.advance(500);
  // The hour changes at once, but the colour travels with the sun. Halfway through the second it
  // must equal neither end.
  const QColor halfway = shell.sunColor();
  EXPECT_NE(halfway, sunPaleYellow());
  EXPECT_NE(halfway, QColor::fromRgba(kSunOrange));
  clock.advance(500);
  EXPECT_EQ(shell.sunColor(), QColor::fromRgba(kSunOrange));
  EXPECT_EQ(shell.shownSunRect(), sunOf("/sign-in"));
  EXPECT_EQ(shell.sun()->color(), QColor::fromRgba(kSunOrange));
}

TEST_F(SkyShellBackgroundTest, TheAlternativeLookRaisesTheSunOnce) {
  // Set before mounting, so that the router finds a user who may open "/accessibility".
  values = test::onboardedUser();
  SkyShellBackground& shell = mount("/accessibility");
  // Covers the 500 ms wait and the 1500 ms glide exactly.
  clock.advance(2000);
  EXPECT_EQ(shell.shownSunRect(), sunOf("/accessibility"));
  EXPECT_EQ(skyHour(), 15);

  shell.setAccessibilityAlt(true);
  EXPECT_EQ(skyHour(), 17);
  clock.advance(1000);
  EXPECT_EQ(shell.shownSunRect(), sunOf("/accessibility", true));
  EXPECT_EQ(shell.sunColor(), QColor::fromRgba(kSunOrange));

  shell.setAccessibilityAlt(true);  // the same value again changes nothing
  // One frame is enough to notice a move that started over from the old look, in either the colour
  // or the rectangle.
  clock.advance(16);
  EXPECT_EQ(shell.sunColor(), QColor::fromRgba(kSunOrange));
  EXPECT_EQ(shell.shownSunRect(), sunOf("/accessibility", true));
}

TEST_F(SkyShellBackgroundTest, PagesFindTheBackdropAndOthersAreToldWhy) {
  SkyShellBackground& shell = mount(kWelcomeLocation);
  const QWidget* page = view->page();
  EXPECT_EQ(&SkyShellBackground::of(page), &shell);
  EXPECT_EQ(SkyShellBackground::maybeOf(page), &shell);

  // A widget without a parent has no backdrop above it: maybeOf() answers null, while of() throws
  // and names the widget's class.
  QWidget stray;
  EXPECT_EQ(SkyShellBackground::maybeOf(&stray), nullptr);
  try {
    SkyShellBackground::of(&stray);
    FAIL() << "no error";
  } catch (const BadStateError& error) {
    const QString text = error.what();
    EXPECT_TRUE(
        text.startsWith("SkyShellBackground.of() called with a context that does not "
                        "contain a SkyShellBackground.\n"));
    EXPECT_TRUE(text.contains("QWidget"));
  }
}

TEST_F(SkyShellBackgroundTest, BackdropScreenshots) {
  mount(kSignInLocation);
  clock.advance(2000);
  settle();
  test::saveScreenshot(window.grab().toImage(), "backdrop_sign_in");
  const QImage signIn = window.grab().toImage();
  // The orange sun rises from below the bottom edge.
  const QColor bottom = signIn.pixelColor(200, 755);
  EXPECT_GT(bottom.red(), 200);
  EXPECT_LT(bottom.blue(), bottom.red());

  appRouter->go(kSetupLocation);
  settle();
  // Longer than the one second of a later move, so the white sun has arrived. Its lower edge is
  // then at -150 + 250 = 100, which puts the pixel tested at y 40 inside it.
  clock.advance(1300);
  settle();
  const QImage setup = window.grab().toImage();
  test::saveScreenshot(setup, "backdrop_setup");
  // The white sun hangs at the top over the evening sky.
  EXPECT_GT(setup.pixelColor(200, 40).lightness(), 230);
}

}  // namespace
}  // namespace meridale
