#include <gtest/gtest.h>

#include "app/pages/onboarding/sky_shell_background.h"
#include "app/pages/onboarding/tests/onboarding_fixture.h"
#include "app/pages/onboarding/welcome_page.h"
#include "app/ui/slider/sunlight_slider.h"
#include "app/ui/system_title/system_title.h"
#include "app/ui/tests/screenshot.h"

namespace meridale {
namespace {

struct WelcomePageTest : test::OnboardingFixture {
  WelcomePageTest() {
    makeRouter(kWelcomeLocation);
    window.resize(400, 760);
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
};

TEST_F(WelcomePageTest, TheSliderSunCrossesADayEveryEightSeconds) {
  for (const auto& [ms, value] :
       {std::pair{0, 0.0}, {2000, 0.25}, {4000, 0.5}, {8000, 0.0}, {12001, 0.500125}}) {
    EXPECT_DOUBLE_EQ(WelcomePage::sliderValueAt(ms), value) << ms;
  }
  WelcomePage* page = show(new WelcomePage(box));
  clock.advance(16);  // the first frame starts the loop
  EXPECT_EQ(page->elapsedMs(), 0);
  EXPECT_DOUBLE_EQ(page->slider()->params().fixedTime, 0.0);
  clock.advance(4000);
  EXPECT_DOUBLE_EQ(page->slider()->params().fixedTime, 0.5);
  clock.advance(4000);
  EXPECT_DOUBLE_EQ(page->slider()->params().fixedTime, 0.0);

  // Covered by a pushed page the loop pauses, and goes on from there when it shows again.
  page->hide();
  clock.advance(1000);
  page->show();
  clock.advance(16);
  clock.advance(1000);
  EXPECT_DOUBLE_EQ(page->slider()->params().fixedTime, WelcomePage::sliderValueAt(9000));
}

TEST_F(WelcomePageTest, ActionsPushSetupAndSignInUnderTheWelcomeTitle) {
  WelcomePage* page = show(new WelcomePage(box));
  clock.advance(1600);  // after the entrance
  struct Case {
    QAbstractButton* button;
    const char* location;
  };
  for (const Case& c : {Case{page->getStartedButton(), kSetupLocation},
                        Case{page->signInLink(), kSignInLocation}}) {
    SCOPED_TRACE(c.location);
    std::optional<QString> title;
    const auto connection =
        QObject::connect(&SystemTitleStream::instance(), &SystemTitleStream::titleSent,
                         [&](const std::optional<QString>& t) { title = t; });
    QTest::mouseClick(c.button, Qt::LeftButton);
    settle();
    EXPECT_EQ(appRouter->currentLocation(), c.location);
    EXPECT_TRUE(appRouter->canPop());
    appRouter->pop();
    settle();
    EXPECT_EQ(title, "Welcome");
    QObject::disconnect(connection);
  }
}

TEST_F(WelcomePageTest, WelcomeAtRestOverTheBackdrop) {
  auto* page = new WelcomePage(box);
  RouterState state{.uri = kWelcomeLocation, .fullPath = kWelcomeLocation};
  show(new SkyShellBackground(state, page));
  clock.advance(2100);
  settle();
  const QImage shot = window.grab().toImage();
  test::saveScreenshot(shot, "welcome_at_rest");
  // Everything has come in: the buttons stand at the bottom, fully opaque.
  QAbstractButton* start = page->getStartedButton();
  const QPoint edge = start->mapTo(&window, QPoint(24, start->height() / 2));
  EXPECT_GT(edge.y(), 600);
  EXPECT_GT(shot.pixelColor(edge).red(), 200);
}

}  // namespace
}  // namespace meridale
