/*
 * Shows the error screen and the loading screen in a real window and checks their texts, fonts,
 * colours, buttons and pixels. The error screen picks its wording from seeds, so the tests first
 * search for seeds that draw the wanted title and message and then compare with fixed text.
 * Screens are built with the fixture's settings box and shown through one helper, while taps are
 * counted in a shared counter. Locale, settings and clock belong to the fixture too, so a change
 * made early in a test still holds for the screens built later in it.
 */
#include <gtest/gtest.h>

// g++ 12 warns about designated initializers that leave options at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <QLabel>
#include <stdexcept>

#include "app/l10n/app_localizations.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/screens/error_screen.h"
#include "app/ui/screens/loading_screen.h"
#include "app/ui/tests/page_fixture.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/material_icon.h"

namespace meridale {
namespace {

// Seeds that draw the given variant indices; the draws are fixed for a seed.
ErrorScreenVariants variantsFor(int title, int message) {
  // Each loop varies one seed while the other stays 0, which relies on the title index depending
  // on the title seed alone and the message index on the message seed alone. The wanted index must
  // be one that some seed draws, or the search never ends.
  std::uint32_t titleSeed = 0, messageSeed = 0;
  while (ErrorScreenVariants(titleSeed, 0).titleIndex() != title) ++titleSeed;
  while (ErrorScreenVariants(0, messageSeed).messageIndex() != message) ++messageSeed;
  return ErrorScreenVariants(titleSeed, messageSeed);
}

// Builds error screens from options alone, so a test names just the options it is about.
// googletest makes a new fixture for each test, so the tap counter starts at 0 every time.
struct ScreensTest : test::PageFixture {
  ErrorScreen* error(ErrorScreen::Options options) {
    return show(new ErrorScreen(box, std::move(options)));
  }
  int runs = 0;
  // Captures the fixture, not a copy of the counter, so a copy of this function stored in a screen
  // still counts here.
  std::function<void()> run = [this] { ++runs; };
};

TEST_F(ScreensTest, SeededScreenShowsItsTitleAndMessage) {
  ErrorScreen* screen = error({.variants = variantsFor(0, 14)});
  EXPECT_EQ(screen->titleLabel()->text(), "Clockblocked!");
  EXPECT_EQ(screen->messageLabel()->text(), "A watched clock never loads...");
  EXPECT_EQ(screen->titleLabel()->font().pixelSize(), 18);
  EXPECT_EQ(screen->titleLabel()->palette().color(QPalette::WindowText),
            theme.theme().colors.error);
  EXPECT_EQ(screen->messageLabel()->font().pixelSize(), 14);
  // Neither action: no buttons; no scaffold was asked for.
  EXPECT_EQ(screen->buttonRow(), nullptr);
  // findChild searches the whole tree below the screen, so null rules out a scaffold at any depth.
  EXPECT_EQ(screen->findChild<CustomScaffold*>(), nullptr);
}

TEST_F(ScreensTest, MessagesTakeTheLanguagesDigits) {
  // The expected text is only the number inside the message: 1985 in Arabic digits for message 28
  // and 12 in Devanagari digits for message 24. The rest of the translation can change without
  // breaking the test.
  struct Case {
    const char16_t* locale;
    int message;
    QString expected;
  };
  for (const Case& c :
       {Case{u"ar", 28, u"\u0661\u0669\u0668\u0665"_qs}, Case{u"hi", 24, u"\u0967\u0968"_qs}}) {
    scope->setLocale(AppLocale(c.locale));
    ErrorScreen* screen = error({.variants = variantsFor(0, c.message)});
    EXPECT_TRUE(screen->messageLabel()->text().contains(c.expected))
        << screen->messageLabel()->text().toStdString();
    // Removed before the next locale is set, so that each pass deals with one screen only.
    delete screen;
  }
  // Latin digits where the user turned native ones off.
  set(SettingsBox::kUseNativeDigits, false);
  ErrorScreen* latin = error({.variants = variantsFor(0, 28)});
  EXPECT_TRUE(latin->messageLabel()->text().contains("1985"));
}

TEST_F(ScreensTest, LanguageChangeKeepsTheVariants) {
  ErrorScreen* screen = error({.onRetry = run, .variants = variantsFor(3, 28)});
  EXPECT_TRUE(screen->messageLabel()->text().contains("1985"));
  // The screen is already on show, so this tests a live change of language and not a screen built
  // in the new one.
  scope->setLocale(AppLocale(u"ar"));
  QCoreApplication::processEvents();
  EXPECT_EQ(screen->variants().titleIndex(), 3);
  EXPECT_EQ(screen->variants().messageIndex(), 28);
  EXPECT_TRUE(screen->messageLabel()->text().contains(u"\u0661\u0669\u0668\u0665"_qs));
  // The index counts from 0 and the names of the texts from 1, so index 3 is variant 4. Looking
  // the text up through the screen gives the Arabic wording without writing it out here.
  EXPECT_EQ(screen->titleLabel()->text(), AppLocalizations::of(screen).shellErrorTitleVariant4());
}

TEST_F(ScreensTest, DetailBoxOnlyForTextErrors) {
  // The first entry spells out std::pair so that the element type of the list can be deduced; the
  // other entries are converted to it. Text counts as QString or std::string, while an exception,
  // a number and an empty std::any get no box.
  for (const auto& [value, shown] : {std::pair{std::any(QString("HTTP 503")), true},
                                     {std::any(std::string("timeout")), true},
                                     {std::any(std::runtime_error("boom")), false},
                                     {std::any(42), false},
                                     {std::any(), false}}) {
    ErrorScreen* screen = error({.error = value});
    EXPECT_EQ(screen->detailBox() != nullptr, shown);
    if (shown) {
      EXPECT_FALSE(screen->detailBox()->findChild<QLabel*>()->text().isEmpty());
    }
    delete screen;
  }
}

TEST_F(ScreensTest, ButtonsRunTheirActions) {
  ErrorScreen* retryOnly = error({.onRetry = run});
  ASSERT_NE(retryOnly->retryButton(), nullptr);
  EXPECT_EQ(retryOnly->goBackButton(), nullptr);
  EXPECT_EQ(retryOnly->retryButton()->findChild<QLabel*>()->text(), "Try Again");
  // Alone, it sits in the middle.
  const QPoint centre =
      retryOnly->retryButton()->mapTo(retryOnly, retryOnly->retryButton()->rect().center());
  // QRect::center() rounds down, so a button 100 wide starting at 0 has its centre at 49 and not
  // 50. The tolerance of 1 absorbs that.
  EXPECT_NEAR(centre.x(), retryOnly->width() / 2, 1);
  QTest::mouseClick(retryOnly->retryButton()->well(), Qt::LeftButton);
  EXPECT_EQ(runs, 1);
  delete retryOnly;

  // A counter of its own keeps the two actions apart: a tap on one button that ran the other's
  // action would show in the wrong count.
  int back = 0;
  ErrorScreen* both = error({.onRetry = run, .onGoBack = [&back] { ++back; }});
  ASSERT_NE(both->goBackButton(), nullptr);
  EXPECT_EQ(both->goBackButton()->findChild<QLabel*>()->text(), "Go Back");
  EXPECT_LT(both->goBackButton()->x(), both->retryButton()->x());
  EXPECT_EQ(both->goBackButton()->options().foregroundColor, theme.theme().colors.onSurface);
  QTest::mouseClick(both->goBackButton()->well(), Qt::LeftButton);
  EXPECT_EQ(back, 1);
  // Still 1 from the first half of the test: going back did not run the retry action.
  EXPECT_EQ(runs, 1);
}

// Draws the picture at 84 by 84 with a pixel ratio of 1, so pixel coordinates and logical
// coordinates are the same.
TEST_F(ScreensTest, PictureIsTintedInTheErrorColour) {
  const QColor tint(200, 40, 40);
  const QImage picture = ErrorScreen::tintedPicture(tint, 84, 1.0).toImage();
  EXPECT_EQ(picture.size(), QSize(84, 84));
  int inked = 0;
  for (int x = 0; x < 84; ++x)
    for (int y = 0; y < 84; ++y) {
      const QColor c = picture.pixelColor(x, y);
      // Only opaque pixels are compared. The colour of a half-transparent edge pixel can come back
      // slightly rounded, because alpha is often stored multiplied into the channels.
      if (c.alpha() < 255) continue;
      ++inked;
      EXPECT_EQ(c.rgb(), tint.rgb());
    }
  // Without this an empty picture would pass, as the loop would then compare nothing. 500 is about
  // 7 % of the 7056 pixels.
  EXPECT_GT(inked, 500);
  // The left edge stays transparent, so the tint colours the drawing and not the whole square.
  EXPECT_EQ(picture.pixelColor(0, 40).alpha(), 0);
}

TEST_F(ScreensTest, ScaffoldOnlyWhenAskedFor) {
  ErrorScreen* screen = error({.showScaffold = true});
  EXPECT_NE(screen->findChild<CustomScaffold*>(), nullptr);
  // The earlier screen with its scaffold is still alive here. Each search starts at its own
  // screen, so the others do not count.
  auto* loading = show(new LoadingScreen(box, true));
  EXPECT_NE(loading->findChild<CustomScaffold*>(), nullptr);
  auto* bare = show(new LoadingScreen(box, false));
  EXPECT_EQ(bare->findChild<CustomScaffold*>(), nullptr);
}

TEST_F(ScreensTest, LoadingScreenShowsAnHourglassAndALine) {
  // The length and both ends are pinned, so a line lost, added or moved at either end is noticed.
  EXPECT_EQ(LoadingScreen::lines().size(), 27);
  EXPECT_EQ(LoadingScreen::lines().front(), "Making time work for us...");
  EXPECT_EQ(LoadingScreen::lines().back(), "Putting time in a bottle...");
  auto* screen = show(new LoadingScreen(box, false));
  EXPECT_TRUE(MaterialIcon::exists(screen->icon()->glyph()));
  EXPECT_EQ(screen->icon()->sizeHint(), QSize(48, 48));
  const QColor primary = theme.theme().colors.primary;
  EXPECT_EQ(screen->icon()->color(), withOpacity(primary, 0.7));
  // Any line of the list will do, since the test does not fix which one is picked.
  EXPECT_TRUE(LoadingScreen::lines().contains(screen->lineLabel()->text()));
  EXPECT_EQ(screen->lineLabel()->font().weight(), QFont::Medium);
}

TEST_F(ScreensTest, Screenshots) {
  ErrorScreen* screen = error({.error = QString("Document not found: entities/42"),
                               .onRetry = run,
                               .onGoBack = run,
                               .showScaffold = true,
                               .variants = variantsFor(0, 28)});
  clock.advance(200);  // the buttons' surfaces fade from their first look
  const QColor page = theme.theme().pageBackground;
  // From here on the name means the image and hides the fixture's helper of the same name, so the
  // error screen has to be built before this line.
  const QImage error = window.grab().toImage();
  test::saveScreenshot(error, "error_screen");
  // Ink is a pixel whose channel differences from the page add up to more than 96: on white, grey
  // 220 counts (3 * 35 = 105) and grey 230 does not (3 * 25 = 75). By default 2 % of the widget's
  // area must be ink, so a widget that is laid out but not painted fails.
  EXPECT_TRUE(test::showsInk(error, window, screen->titleLabel(), page));
  EXPECT_TRUE(test::showsInk(error, window, screen->messageLabel(), page));
  EXPECT_TRUE(test::showsInk(error, window, screen->retryButton(), page));
  EXPECT_TRUE(test::showsInk(error, window, screen->goBackButton(), page));
  // The grab is an image of its own, so the screen can go and leave the window to the loading
  // screen.
  delete screen;
  auto* loading = show(new LoadingScreen(box, true));
  const QImage waiting = window.grab().toImage();
  test::saveScreenshot(waiting, "loading_screen");
  EXPECT_TRUE(test::showsInk(waiting, window, loading->icon(), page));
  EXPECT_TRUE(test::showsInk(waiting, window, loading->lineLabel(), page));
}

}  // namespace
}  // namespace meridale
