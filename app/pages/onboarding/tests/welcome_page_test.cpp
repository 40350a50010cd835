/*
 * Checks the welcome page: the looping sun slider, what screen readers meet, where its two buttons
 * lead, and how notice and heading are laid out in English and Arabic. Frames are driven by the
 * fixture's clock, so a page is shown and then given enough milliseconds for its entrance before a
 * click or a screenshot means anything. The layout tests measure pixels of the rendered window or
 * of a single label. Those that loop over languages set locale and direction before building the
 * page and clear the window at the end of each round.
 */
#include <gtest/gtest.h>

#include <QAccessible>

#include "app/l10n/app_localizations.h"
#include "app/pages/onboarding/sky_shell_background.h"
#include "app/pages/onboarding/tests/onboarding_fixture.h"
#include "app/pages/onboarding/welcome_page.h"
#include "app/pages/onboarding/wordmark_font.h"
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
  // The value is the elapsed time within an 8,000 ms day as a fraction of it: 12,001 leaves 4,001,
  // and 4,001 / 8,000 is 0.500125. At exactly 8,000 it is back at 0, not 1.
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
  // This frame only restarts the count, like the first one above. The 1,000 ms hidden and these 16
  // ms are left out, so 8,000 + 1,000 gives 9,000.
  clock.advance(16);
  clock.advance(1000);
  EXPECT_DOUBLE_EQ(page->slider()->params().fixedTime, WelcomePage::sliderValueAt(9000));
}

// The sun's day above the title is a picture: readers meet the buttons, never a slider.
TEST_F(WelcomePageTest, ReadersSeeNoSlider) {
  WelcomePage* page = show(new WelcomePage(box));
  clock.advance(1600);
  std::vector<QAccessible::Role> roles;
  const std::function<void(QAccessibleInterface*, int)> walk = [&](QAccessibleInterface* node,
                                                                   int depth) {
    if (!node || depth > 40) return;
    roles.push_back(node->role());
    for (int i = 0; i < node->childCount(); ++i) walk(node->child(i), depth + 1);
  };
  walk(QAccessible::queryAccessibleInterface(page), 0);
  // Proves that the walk reached real content; an empty tree would pass the slider check too.
  EXPECT_TRUE(std::ranges::count(roles, QAccessible::Button) >= 2);
  EXPECT_EQ(std::ranges::count(roles, QAccessible::Slider), 0);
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
    // The lambda writes to this round's title, so it is disconnected before title goes out of
    // scope.
    const auto connection =
        QObject::connect(&SystemTitleStream::instance(), &SystemTitleStream::titleSent,
                         [&](const std::optional<QString>& t) { title = t; });
    QTest::mouseClick(c.button, Qt::LeftButton);
    settle();
    EXPECT_EQ(appRouter->currentLocation(), c.location);
    EXPECT_TRUE(appRouter->canPop());
    appRouter->pop();
    settle();
    // Holds the last title sent in this round: after the pop it has to be the welcome title.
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
  // A point 24 px in from the button's left end at half height. The window is 760 px high, so y
  // above 600 means its lowest part.
  const QPoint edge = start->mapTo(&window, QPoint(24, start->height() / 2));
  EXPECT_GT(edge.y(), 600);
  EXPECT_GT(shot.pixelColor(edge).red(), 200);
}

TEST_F(WelcomePageTest, ASessionEndedNoticeSaysWhyAboveTheButtons) {
  for (const char* language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    scope->setLocale(AppLocale(QString::fromLatin1(language)));
    window.setLayoutDirection(QString(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    auto* page = new WelcomePage(box, WelcomePage::Reason::sessionEnded);
    RouterState state{.uri = kWelcomeLocation, .fullPath = kWelcomeLocation};
    auto* shell = show(new SkyShellBackground(state, page));
    clock.advance(2100);
    settle();
    QLabel* notice = page->notice();
    ASSERT_TRUE(notice && notice->isVisible());
    EXPECT_EQ(notice->text(), AppLocalizations::of(page).onboardingWelcomeSessionEnded());
    const QRect area(notice->mapTo(&window, QPoint()), notice->size());
    const QAbstractButton* start = page->getStartedButton();
    EXPECT_TRUE(window.rect().contains(area));
    EXPECT_LT(area.bottom(), start->mapTo(&window, QPoint()).y());
    // A label squeezed below the height its wrapped text needs at this width would cut lines off.
    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width()))
        << "the whole text shows, wrapped";
    const QImage shot = window.grab().toImage();
    test::saveScreenshot(shot, QString("welcome_session_ended_") + language);
    // The dark glass behind the white text, whatever the sky does there.
    EXPECT_LT(shot.pixelColor(area.left() + 4, area.center().y()).lightness(), 110);
    delete shell;
  }
}

// The columns of `label` that its text inks, drawn without any background.
std::pair<int, int> inkedColumns(QLabel* label) {
  QImage image(label->size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // Empty render flags leave out the widget's background, which would otherwise count as ink in
  // every column.
  label->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
  // These start values cross over, so a label without ink returns {width, -1} and, if at least 8
  // px wide, fails the edge checks in both directions.
  int first = image.width(), last = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) {
        first = std::min(first, x);
        last = std::max(last, x);
      }
  return {first, last};
}

TEST_F(WelcomePageTest, EyebrowAndWordmarkStartAtTheStartEdgeAsOneBlock) {
  for (const char* language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    scope->setLocale(AppLocale(QString::fromLatin1(language)));
    const bool rtl = QString(language) == "ar";
    window.setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    WelcomePage* page = show(new WelcomePage(box));
    clock.advance(1600);
    settle();
    const AppLocalizations& l10n = AppLocalizations::of(page);
    QLabel* eyebrow = nullptr;
    QLabel* wordmark = nullptr;
    for (QLabel* label : page->findChildren<QLabel*>()) {
      // The eyebrow is shown in capitals and the name broken over two lines, so both are looked up
      // by the text as displayed.
      if (label->text() == l10n.onboardingWelcomeTo().toUpper()) eyebrow = label;
      if (label->text() == twoLineWordmark(l10n.appName())) wordmark = label;
    }
    ASSERT_TRUE(eyebrow && wordmark);
    test::saveScreenshot(window.grab().toImage(), QString("welcome_heading_") + language);
    const auto [eyebrowFirst, eyebrowLast] = inkedColumns(eyebrow);
    const auto [wordmarkFirst, wordmarkLast] = inkedColumns(wordmark);
    // Columns count from the label's own left edge. In a 300 px label the Arabic ink has to reach
    // column 293 or beyond, and the English ink has to begin at column 7 or before.
    if (rtl) {
      EXPECT_GT(eyebrowLast, eyebrow->width() - 8);
      EXPECT_GT(wordmarkLast, wordmark->width() - 8);
    } else {
      EXPECT_LT(eyebrowFirst, 8);
      EXPECT_LT(wordmarkFirst, 8);
    }
    delete page;
  }
}

}  // namespace
}  // namespace meridale
