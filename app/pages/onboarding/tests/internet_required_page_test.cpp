/*
 * Tests the gate page that waits for server configurations, shows a notice after five seconds
 * without them and offers a retry. A fake source decides when configurations arrive and how a
 * fetch ends, and fake timers decide when time passes, so the tests place events to the
 * millisecond. The fixture's router shows where the page has sent the user. The timers and the
 * animation clock are separate: the page's delays follow the first, the cross-fade and the
 * backdrop the second.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/l10n/app_localizations.h"
#include "app/pages/onboarding/internet_required_page.h"
#include "app/pages/onboarding/sky_shell_background.h"
#include "app/pages/onboarding/tests/onboarding_fixture.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/tests/screenshot.h"

namespace meridale {
namespace {

using std::chrono::milliseconds;

struct InternetRequiredPageTest : test::OnboardingFixture {
  InternetRequiredPageTest() {
    makeRouter(kInternetRequiredLocation);
    window.resize(400, 760);
  }

  InternetRequiredPage* openGate() {
    auto* page =
        new InternetRequiredPage({.settings = &box, .source = &configs, .timers = &timers});
    gate = page;
    return show(page);
  }
  void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  test::FakeConfigs configs;
  QPointer<InternetRequiredPage> gate;
};

TEST_F(InternetRequiredPageTest, ConfigurationsKnownAtOpenGoToWelcomeAfterTheFirstFrame) {
  configs.present = true;
  // Attached before the page opens, so a move made during opening is counted too.
  QSignalSpy moves(appRouter.get(), &Router::locationChanged);
  openGate();
  settle();
  EXPECT_EQ(appRouter->currentLocation(), kWelcomeLocation);
  EXPECT_EQ(moves.count(), 1);
  EXPECT_EQ(timers.pendingCount(), 0);  // no offline timer was started
  EXPECT_FALSE(appRouter->canPop());    // replaced, not pushed
}

TEST_F(InternetRequiredPageTest, ConfigurationsArrivingAtThreeSecondsNeverShowTheNotice) {
  openGate();
  timers.advance(milliseconds(3000));
  configs.arrive();
  EXPECT_EQ(appRouter->currentLocation(), kWelcomeLocation);
  EXPECT_FALSE(gate->showOffline());
  // The arrival navigates but leaves the five-second timer running; the page is still alive in the
  // window.
  EXPECT_EQ(timers.pendingCount(), 1);
  delete gate;  // the page closes: its timer goes with it
  EXPECT_EQ(timers.pendingCount(), 0);
  // Passes the five-second mark, where a timer left behind would call into the deleted page.
  timers.advance(milliseconds(5000));
}

TEST_F(InternetRequiredPageTest, NoConfigurationsShowTheNoticeAtFiveSeconds) {
  openGate();
  test::saveScreenshot(window.grab().toImage(), "gate_splash");
  // One millisecond before the limit, then exactly on it: the notice is due at 5000, not after.
  timers.advance(milliseconds(4999));
  EXPECT_FALSE(gate->showOffline());
  EXPECT_EQ(gate->retryButton(), nullptr);
  timers.advance(milliseconds(1));
  EXPECT_TRUE(gate->showOffline());
  ASSERT_NE(gate->retryButton(), nullptr);
  EXPECT_EQ(appRouter->currentLocation(), kInternetRequiredLocation);
}

TEST_F(InternetRequiredPageTest, ARefusedCertificateIsNamedWithItsHostAndWhy) {
  for (const char* language : {"en", "ar"}) {
    SCOPED_TRACE(language);
    scope->setLocale(AppLocale(QString::fromLatin1(language)));
    window.setLayoutDirection(QString(language) == "ar" ? Qt::RightToLeft : Qt::LeftToRight);
    // The round before left its certificate in the shared source; once that is cleared, the page
    // first shows the plain notice.
    configs.untrusted.reset();
    openGate();
    timers.advance(milliseconds(5000));
    const AppLocalizations& l10n = AppLocalizations::of(gate);
    const auto texts = [&] {
      QStringList all;
      for (QLabel* label : gate->findChildren<QLabel*>())
        if (label->isVisible()) all << label->text();
      return all;
    };
    EXPECT_TRUE(texts().contains(l10n.onboardingInternetNeeded()));

    // The retry meets the certificate: the notice says so, not "Internet needed".
    configs.untrusted = UntrustedCertificate{"cloud.example.org", CertificateProblem::selfSigned,
                                             "The certificate is self-signed, and untrusted"};
    // A preset answer ends the fetch without release(), yet the retry lasts until its minimum time
    // has passed, so the timers are advanced before the task is awaited.
    configs.answer = false;
    QCoro::Task<> retry = gate->retry();
    timers.advance(milliseconds(InternetRequiredPage::kRetryMinimumMs));
    test::runTask(std::move(retry));
    settle();
    const QStringList shown = texts();
    EXPECT_FALSE(shown.contains(l10n.onboardingInternetNeeded()));
    EXPECT_TRUE(shown.contains(l10n.onboardingCertificateUntrustedTitle()));
    // A self-signed certificate has no authority to add: the advice is to trust it.
    const QString description =
        l10n.onboardingCertificateSelfSignedDescription("cloud.example.org", "SSL_CERT_FILE");
    EXPECT_TRUE(shown.contains(description)) << shown.join(" | ").toStdString();
    EXPECT_TRUE(description.contains("cloud.example.org"));
    EXPECT_FALSE(shown.contains(l10n.onboardingCertificateUntrustedDescription(
        "cloud.example.org", l10n.onboardingCertificateSelfSigned(), "SSL_CERT_FILE")));
    test::saveScreenshot(window.grab().toImage(), QString("gate_untrusted_") + language);
    delete gate;
  }
}

TEST_F(InternetRequiredPageTest, AFailedRetryKeepsTheNoticeAndAllowsAnother) {
  openGate();
  timers.advance(milliseconds(5000));
  // The task runs up to its first wait as soon as it is called, so retrying() is true before
  // anything awaits it.
  QCoro::Task<> first = gate->retry();
  EXPECT_TRUE(gate->retrying());
  EXPECT_TRUE(gate->retryButton()->isLoading());
  test::runTask(gate->retry());  // ignored while the first runs
  EXPECT_EQ(configs.fetches, 1);

  // Refused at once: the progress stays long enough to be seen, then the notice is back.
  configs.release(false);
  settle();
  EXPECT_TRUE(gate->retryButton()->isLoading());
  // The fetch has already failed, so what keeps the button loading up to the last millisecond is
  // the minimum time.
  timers.advance(milliseconds(InternetRequiredPage::kRetryMinimumMs - 1));
  EXPECT_TRUE(gate->retrying());
  timers.advance(milliseconds(1));
  test::runTask(std::move(first));
  EXPECT_FALSE(gate->retrying());
  EXPECT_FALSE(gate->retryButton()->isLoading());
  EXPECT_TRUE(gate->showOffline());
  EXPECT_EQ(appRouter->currentLocation(), kInternetRequiredLocation);

  configs.answer = false;
  QCoro::Task<> second = gate->retry();
  // A second fetch is counted, so the end of the failed attempt did lift the block on further
  // retries.
  EXPECT_EQ(configs.fetches, 2);
  timers.advance(milliseconds(InternetRequiredPage::kRetryMinimumMs));
  test::runTask(std::move(second));
  EXPECT_FALSE(gate->retrying());
}

TEST_F(InternetRequiredPageTest, ARetryAndAChangeNotificationNavigateOnce) {
  openGate();
  timers.advance(milliseconds(5000));
  // Created after the gate is shown, so it counts the moves caused by the arrival and the retry
  // alone.
  QSignalSpy moves(appRouter.get(), &Router::locationChanged);
  QCoro::Task<> retry = gate->retry();
  configs.arrive();  // the listener delivers first
  configs.release(true);
  test::runTask(std::move(retry));
  EXPECT_EQ(moves.count(), 1);
  EXPECT_EQ(appRouter->currentLocation(), kWelcomeLocation);
}

// Asks the router directly, without a page: an onboarded user goes home, a user not onboarded goes
// to welcome once configurations are there.
TEST_F(InternetRequiredPageTest, ASignedInUserSentToTheGateLandsHome) {
  values = test::onboardedUser();
  EXPECT_EQ(appRouter->resolve(kInternetRequiredLocation).location, kHomeLocation);
  values = {.notOnboarded = true, .hasServerConfigs = true};
  EXPECT_EQ(appRouter->resolve(kInternetRequiredLocation).location, kWelcomeLocation);
}

TEST_F(InternetRequiredPageTest, SplashAndNoticeOverTheBackdrop) {
  auto* page = new InternetRequiredPage({.settings = &box, .source = &configs, .timers = &timers});
  gate = page;
  RouterState state{.uri = kInternetRequiredLocation, .fullPath = kInternetRequiredLocation};
  show(new SkyShellBackground(state, page));
  // Beyond the sun's opening move of 500 + 1500 = 2000 ms, so the backdrop rests in the picture.
  clock.advance(2100);
  settle();
  test::saveScreenshot(window.grab().toImage(), "gate_splash_backdrop");
  // The timers bring the notice, but the cross-fade stands still until the animation clock is
  // advanced as well.
  timers.advance(milliseconds(5000));
  clock.advance(InternetRequiredPage::kCrossFadeMs);
  settle();
  test::saveScreenshot(window.grab().toImage(), "gate_notice_backdrop");
  EXPECT_TRUE(gate->showOffline());
}

}  // namespace
}  // namespace meridale
