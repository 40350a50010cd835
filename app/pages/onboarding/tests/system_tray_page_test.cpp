#include <gtest/gtest.h>

#include "app/pages/onboarding/sky_shell_background.h"
#include "app/pages/onboarding/system_tray_page.h"
#include "app/pages/onboarding/tests/onboarding_fixture.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/sky/sky_ink.h"
#include "app/ui/tests/screenshot.h"
#include "tests/support/log_capture.h"

namespace meridale {
namespace {

struct SystemTrayPageTest : test::OnboardingFixture {
  SystemTrayPageTest() {
    // The user's values are in place before the router is made, so that it can start at
    // "/accessibility".
    values = test::onboardedUser();
    makeRouter("/accessibility");
    window.resize(400, 760);
  }

  SystemTrayPage* open() {
    // The callbacks read the flags through this at the time of each call, so a test can change
    // fail or hold while the page is already open.
    page = new SystemTrayPage({.settings = &box,
                               .toggleSystemTrayMode = [this](bool enable) -> QCoro::Task<> {
                                 // Recorded before the wait and the failure, so the list counts
                                 // requests and not successful switches.
                                 switches.push_back(enable);
                                 if (hold) {
                                   Completer<void> wait;
                                   // The copy kept in held lets the test finish the very wait on
                                   // which this coroutine is suspended.
                                   held = wait;
                                   QCoro::Task<void> waiting = wait.future();
                                   co_await std::move(waiting);
                                 }
                                 // Thrown before the setting is stored, so a failed switch leaves
                                 // the saved mode as it was.
                                 if (fail) throw TrayUnavailableLike();
                                 co_await settings.set(SettingsBox::kShowInSystemTray, enable);
                               },
                               .hasUserAndAccount = [this] { return complete; }});
    RouterState state{.uri = "/accessibility", .fullPath = "/accessibility"};
    // The page goes straight into the backdrop and not through the router, so going home changes
    // the router's location while this page stays on screen.
    backdrop = show(new SkyShellBackground(state, page));
    settle();
    return page;
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  void shoot(const QString& name) {
    // Longer than the sun's first wait and glide together, 500 + 1500 ms, so pictures show it at
    // rest.
    clock.advance(2500);
    settle();
    test::saveScreenshot(window.grab().toImage(), name);
  }

  struct TrayUnavailableLike : std::runtime_error {
    TrayUnavailableLike() : std::runtime_error("no tray") {}
  };

  // A QPointer turns null when the page is destroyed, where a plain pointer would dangle.
  QPointer<SystemTrayPage> page;
  SkyShellBackground* backdrop = nullptr;
  std::vector<bool> switches;
  bool fail = false;
  bool hold = false;
  bool complete = true;
  // Empty until a switch is requested with hold set, so complete() may be called on it only after
  // that.
  std::optional<Completer<void>> held;
};

TEST_F(SystemTrayPageTest, ToTheTrayAndBackEndsAnsweredWithTheReturnedMessage) {
  open();
  EXPECT_FALSE(page->hasAnswered());
  EXPECT_EQ(page->message()->text(),
            "Would you like to move the app to the System Tray Mode for quick access?");
  shoot("tray_not_answered");

  page->primaryButton()->click();  // "Move to System Tray"
  settle();
  EXPECT_TRUE(page->inTrayMode());
  EXPECT_TRUE(backdrop->accessibilityAlt());
  EXPECT_EQ(page->message()->text(),
            "The app now lives in the System Tray Mode. Click its icon any time to bring it back.");
  shoot("tray_in_tray_mode");

  page->secondaryButton()->click();  // "Move back to Dock"
  settle();
  EXPECT_TRUE(page->hasAnswered());
  EXPECT_FALSE(page->inTrayMode());
  EXPECT_FALSE(backdrop->accessibilityAlt());
  EXPECT_EQ(page->message()->text(),
            "The app is back where it was. You can move it to the System Tray Mode any time.");
  // One request per click, in order: the two answers ask for opposite modes and nothing is sent
  // twice.
  EXPECT_EQ(switches, (std::vector<bool>{true, false}));
  shoot("tray_returned");
}

// The strongest contrast between a pixel of the title strip's name and the sky at the
// strip's top edge, as the window shows them.
double titleStripContrast(QWidget& window) {
  auto* strip = window.findChild<TitleStrip*>();
  // Zero is lower than any real contrast ratio, so a missing strip fails the comparison in the
  // test.
  if (!strip) return 0;
  const QImage shot = window.grab().toImage();
  const QPoint at = strip->mapTo(&window, QPoint(0, 0));
  const QPoint centre = strip->nameRect().center() + at;
  // Taken from the name's own column, one pixel below the strip's top edge, to get the background
  // without hitting a letter.
  const QColor sky = shot.pixelColor(centre.x(), at.y() + 1);
  double best = 1;
  // Searches 13 rows by 121 columns around the name's centre. The highest ratio counts, because
  // the smoothed edges of letters are always fainter than their strokes.
  for (int y = centre.y() - 6; y <= centre.y() + 6; ++y)
    for (int x = centre.x() - 60; x <= centre.x() + 60; ++x)
      best = std::max(best, contrastRatio(shot.pixelColor(x, y), sky));
  return best;
}

TEST_F(SystemTrayPageTest, TheTitleStripReadsOverTheSunInBothSkies) {
  open();
  // The sun must have arrived behind the strip first, or the contrast would be measured against
  // bare sky.
  clock.advance(2500);
  settle();
  EXPECT_GE(titleStripContrast(window), 4.5) << "over the pale sun";
  page->primaryButton()->click();
  clock.advance(2500);
  settle();
  ASSERT_TRUE(backdrop->accessibilityAlt());
  EXPECT_GE(titleStripContrast(window), 4.5) << "over the orange sun";
}

TEST_F(SystemTrayPageTest, AFailedSwitchKeepsTheStateAndTheButtonsWork) {
  test::LogCapture logs;
  fail = true;
  open();
  // Called directly and run to its end, so the failure has been handled before the checks. The
  // exception must not leave the page busy.
  test::runTask(page->setTrayMode(true));
  EXPECT_FALSE(page->hasAnswered());
  EXPECT_FALSE(page->inTrayMode());
  EXPECT_FALSE(page->isBusy());
  EXPECT_TRUE(logs.contains("Could not move the window to the tray."));
  fail = false;
  // The same page is tried again without reopening, which shows that the failure did not block it.
  test::runTask(page->setTrayMode(true));
  EXPECT_TRUE(page->inTrayMode());
}

TEST_F(SystemTrayPageTest, OpenedInTrayModeStartsAnsweredWithTheAltSky) {
  set(SettingsBox::kShowInSystemTray, true);
  open();
  EXPECT_TRUE(page->hasAnswered());
  EXPECT_TRUE(page->inTrayMode());
  EXPECT_TRUE(backdrop->accessibilityAlt());
  page->primaryButton()->click();  // "Next"
  settle();
  EXPECT_EQ(appRouter->currentLocation(), kHomeLocation);
  // The page took its state from the saved setting, and leaving it asks for no switch.
  EXPECT_TRUE(switches.empty());
}

TEST_F(SystemTrayPageTest, SkipGoesHomeLeavesTheModeAloneAndIsNotAskedAgain) {
  open();
  EXPECT_FALSE(settings.get(SettingsBox::kSystemTrayAsked, false));
  page->secondaryButton()->click();  // "Skip"
  settle();
  EXPECT_EQ(appRouter->currentLocation(), kHomeLocation);
  // Checks that the key is absent and not merely false: skipping records that the question was
  // asked, but makes no choice of mode.
  EXPECT_FALSE(box.containsKey(QString(SettingsBox::kShowInSystemTray.key)));
  EXPECT_TRUE(settings.get(SettingsBox::kSystemTrayAsked, false));
}

TEST_F(SystemTrayPageTest, LeavingWithoutUserOrAccountGoesToSetup) {
  // The page asks this callback on leaving, so the missing account sends it to setup and not home.
  complete = false;
  values = test::onboardingUser(true, true, true);
  open();
  page->next();
  EXPECT_EQ(appRouter->currentLocation(), kSetupLocation);
}

TEST_F(SystemTrayPageTest, TwoQuickClicksSwitchOnce) {
  // Keeps the first switch unfinished, so the next two clicks arrive while the page is busy.
  hold = true;
  open();
  page->primaryButton()->click();
  page->primaryButton()->click();
  page->secondaryButton()->click();  // "Skip" is ignored while busy too
  settle();
  EXPECT_TRUE(page->isBusy());
  EXPECT_EQ(switches.size(), 1u);
  EXPECT_EQ(appRouter->currentLocation(), "/accessibility");
  // Ends the wait. The count is checked again afterwards, because the ignored clicks must not be
  // carried out late either.
  held->complete();
  settle();
  EXPECT_FALSE(page->isBusy());
  EXPECT_TRUE(page->inTrayMode());
  EXPECT_EQ(switches.size(), 1u);
}

TEST_F(SystemTrayPageTest, TheQuestionShowsWholeWrappedInEveryLanguage) {
  // Wide windows leave the centred column narrower than the window: the question must wrap
  // at the width it is shown at, whatever its language's words.
  for (const char* language : {"en", "ar"})
    for (const int width : {400, 460, 520, 600, 800}) {
      SCOPED_TRACE(QString("%1 at %2 px").arg(language).arg(width).toStdString());
      // Size, locale and direction are set before open(), so the page is laid out under them from
      // the start.
      window.resize(width, 760);
      scope->setLocale(AppLocale(QString::fromLatin1(language)));
      window.setLayoutDirection(QString(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
      open();
      clock.advance(2500);
      settle();
      const QLabel* message = page->message();
      ASSERT_FALSE(message->text().isEmpty());
      // heightForWidth() gives the height that the wrapped text needs at the label's present
      // width; a smaller label would cut off its last lines.
      EXPECT_GE(message->height(), message->heightForWidth(message->width()))
          << "the whole text shows, wrapped";
      test::saveScreenshot(window.grab().toImage(), QString("tray_question_") + language);
      // Removes this pass's backdrop from the window, so the next width or language is not
      // measured with the old one still there.
      delete backdrop;
    }
}

}  // namespace
}  // namespace meridale
