/*
 * Drives the verify-email page against an embedded auth kept in a fresh temporary folder, with the
 * poll and the countdown stepped by hand. FlakyAuth can refuse a send or a token refresh, and the
 * auth's outbox files hold the action codes that tests apply as if the link had been followed. A
 * test sets the auth up first and then calls open(), because the page reads the user and sends its
 * first mail when shown. After that advance() moves the timers, and settle() lets the coroutines
 * they started finish before anything is checked.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include "app/pages/onboarding/sky_shell_background.h"
#include "app/pages/onboarding/tests/onboarding_fixture.h"
#include "app/pages/onboarding/verify_email_page.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/sky/sky_ink.h"
#include "app/ui/tests/screenshot.h"
#include "app/utils/tests/virtual_time.h"
#include "platform/auth/embedded_auth.h"

namespace meridale {
namespace {

// The embedded auth with switchable failures and a count of the poll's token refreshes.
class FlakyAuth : public EmbeddedAuth {
 public:
  using EmbeddedAuth::EmbeddedAuth;

  // The body is a coroutine, so both throws reach the page at its co_await and not at the call.
  // failSend wins when both failures are set.
  QCoro::Task<void> sendEmailVerification() override {
    if (failSend) throw AuthError("internal-error", "send refused");
    if (sendRefusal) throw *sendRefusal;
    co_await EmbeddedAuth::sendEmailVerification();
  }
  QCoro::Task<std::string> getIdToken(bool forceRefresh) override {
    // Counted before the refusal, so a poll that fails adds one as well.
    ++tokenRefreshes;
    if (pollFailure) throw AuthError(*pollFailure, "refused");
    std::string token = co_await EmbeddedAuth::getIdToken(forceRefresh);
    co_return token;
  }

  bool failSend = false;
  std::optional<AuthError> sendRefusal;
  std::optional<std::string> pollFailure;
  int tokenRefreshes = 0;
};

struct VerifyEmailPageTest : test::OnboardingFixture {
  VerifyEmailPageTest() {
    const QString root =
        test::tempRoot() + "/verify-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EmbeddedAuth::Options options;
    options.serverFolder = root + "/server";
    options.sessionPath = root + "/session.json";
    options.passwordIterations = 1000;
    auth = std::make_unique<FlakyAuth>(options);
    // The account exists and is signed in before a page is built; its address is still unverified
    // and no mail has gone out.
    test::runTask(auth->createUserWithEmailAndPassword("ada@example.com", "correct horse 1"));
    values = test::onboardedUser();
    makeRouter(kVerifyEmailLocation);
    window.resize(400, 760);
  }

  // Puts a new page on the sky backdrop in the window. Returns once the first mail has been tried
  // and, if it went out, the countdown has started, since both hang on events that settle()
  // delivers.
  VerifyEmailPage* open() {
    page = new VerifyEmailPage({.settings = &box,
                                .auth = auth.get(),
                                .signOut = [this](QPointer<QWidget>) -> QCoro::Task<> {
                                  ++signOuts;
                                  co_return;
                                },
                                .timers = &timers,
                                .lifecycle = lifecycle.environment().lifecycle});
    RouterState state{.uri = kVerifyEmailLocation, .fullPath = kVerifyEmailLocation};
    show(new SkyShellBackground(state, page));
    settle();
    return page;
  }

  void settle() {
    // One round can queue work for the next, such as a coroutine that resumes and then asks for a
    // callback after the frame, so several rounds run.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  // Takes the messages out of the outbox: the codes of their action links.
  std::vector<std::string> takeOutbox() {
    std::vector<std::string> codes;
    const QDir outbox(auth->outboxPath());
    // Each file is deleted once read, so a call returns just the mails sent since the previous
    // call. That lets a test count the sends of one step.
    for (const QString& name : outbox.entryList(QDir::Files)) {
      QFile file(outbox.filePath(name));
      file.open(QIODevice::ReadOnly);
      const auto match = QRegularExpression("oobCode=([A-Za-z0-9_-]+)").match(file.readAll());
      codes.push_back(match.captured(1).toStdString());
      file.remove();
    }
    return codes;
  }

  QString snackText() const {
    const auto bars = window.findChildren<SnackBar*>();
    return bars.isEmpty() ? QString() : bars.back()->text();
  }

  void advance(std::chrono::milliseconds step) {
    timers.advance(step);
    settle();
  }

  std::unique_ptr<FlakyAuth> auth;
  test::VirtualTime lifecycle{0};
  QPointer<VerifyEmailPage> page;
  int signOuts = 0;
};

TEST_F(VerifyEmailPageTest, AVerifiedUserSeesTheVerifiedStateWithNothingSentOrPolled) {
  const auto codes = takeOutbox();
  ASSERT_EQ(codes.size(), 0u);
  test::runTask(auth->sendEmailVerification());
  test::runTask(auth->applyActionCode(takeOutbox().at(0)));
  // The page reads the local user's emailVerified when it is built and shown, so the user is
  // reloaded before open().
  test::runTask(auth->reload());

  open();
  EXPECT_TRUE(page->isVerified());
  EXPECT_TRUE(takeOutbox().empty());
  EXPECT_FALSE(page->isPolling());
  EXPECT_FALSE(page->countdownRunning());
  EXPECT_EQ(timers.pendingCount(), 0);
  EXPECT_TRUE(page->nextButton()->isVisible());
  EXPECT_FALSE(page->resendButton()->isVisible());
}

TEST_F(VerifyEmailPageTest, ApplyingTheSentCodeTurnsThePageVerifiedWithinOnePoll) {
  open();
  const auto codes = takeOutbox();
  ASSERT_EQ(codes.size(), 1u);
  EXPECT_TRUE(page->isPolling());
  EXPECT_TRUE(page->countdownRunning());
  EXPECT_EQ(page->countdownLabel()->text(), "Resend available in 2:00.");
  // With no way to send mail the page says where the mail was kept instead.
  EXPECT_TRUE(page->mailNotSentLabel()->isVisible());
  EXPECT_TRUE(page->mailNotSentLabel()->text().contains(auth->outboxPath()));
  EXPECT_FALSE(page->resendHintLabel()->isVisible()) << "no spam folder to look in";
  clock.advance(2000);
  settle();
  test::saveScreenshot(window.grab().toImage(), "verify_email_waiting");

  // The first poll comes at 3 s and finds nothing. The code is applied after it, so the poll at 6
  // s has to be the one that turns the page.
  advance(std::chrono::milliseconds(3000));
  EXPECT_FALSE(page->isVerified());  // nothing applied yet
  test::runTask(auth->applyActionCode(codes[0]));
  advance(std::chrono::milliseconds(3000));
  EXPECT_TRUE(page->isVerified());
  EXPECT_FALSE(page->isPolling());
  EXPECT_FALSE(page->countdownRunning());
  EXPECT_FALSE(page->mailNotSentLabel()->isVisible());
  EXPECT_EQ(timers.pendingCount(), 0);
  test::saveScreenshot(window.grab().toImage(), "verify_email_verified");

  page->nextButton()->click();
  settle();
  EXPECT_EQ(appRouter->currentLocation(), "/accessibility");
}

TEST_F(VerifyEmailPageTest, NextSkipsTheTrayQuestionThisDeviceAskedBefore) {
  test::runTask(auth->sendEmailVerification());
  test::runTask(auth->applyActionCode(takeOutbox().at(0)));
  test::runTask(auth->reload());
  test::runTask(settings.set(SettingsBox::kSystemTrayAsked, true));
  open();
  page->nextButton()->click();
  settle();
  EXPECT_EQ(appRouter->currentLocation(), kHomeLocation);
}

TEST_F(VerifyEmailPageTest, AFailedFirstSendLeavesTheResendUsableAtOnce) {
  // The refusal ends init() before startTimer(), and with no countdown onResend() gets past its
  // guard. The poll was started before the send, so it survives the refusal.
  auth->failSend = true;
  open();
  EXPECT_TRUE(takeOutbox().empty());
  EXPECT_FALSE(page->countdownRunning());
  EXPECT_TRUE(page->isPolling());  // polling goes on regardless

  auth->failSend = false;
  test::runTask(page->onResend());
  settle();
  EXPECT_EQ(takeOutbox().size(), 1u);
  EXPECT_TRUE(page->countdownRunning());
  EXPECT_EQ(page->resendCountdown(), std::chrono::seconds(120));
}

TEST_F(VerifyEmailPageTest, ASpentMailBudgetSaysWhenAnotherMailMayGo) {
  // 125,000 ms is 2 min 5 s. The text rounds up to 3 minutes, because 2 would send the person back
  // too early.
  auth->sendRefusal = AuthError("mail-limit-reached", "refused", 125'000);
  open();
  EXPECT_EQ(snackText(),
            "Too many emails were asked for in the last hour. Try again in 3 minutes.");
  EXPECT_FALSE(page->countdownRunning());
}

TEST_F(VerifyEmailPageTest, RetriedPollFailuresChangeNothingAndTheNextTickTriesAgain) {
  open();
  test::runTask(auth->applyActionCode(takeOutbox().at(0)));
  // internal-error is not on the page's list of retried codes, yet it behaves the same: the list
  // picks the log level, and the poll timer runs on after each failure.
  for (const char* code : {"too-many-requests", "network-request-failed", "internal-error"}) {
    auth->pollFailure = code;
    const int before = auth->tokenRefreshes;
    advance(std::chrono::milliseconds(3000));
    EXPECT_EQ(auth->tokenRefreshes, before + 1) << code;
    EXPECT_FALSE(page->isVerified()) << code;
    EXPECT_TRUE(page->isPolling()) << code;
  }
  auth->pollFailure.reset();
  advance(std::chrono::milliseconds(3000));
  EXPECT_TRUE(page->isVerified());
}

TEST_F(VerifyEmailPageTest, PollingStopsInTheBackgroundAndChecksAtOnceOnReturn) {
  open();
  takeOutbox();
  lifecycle.setLifecycle(AppLifecycleState::inactive);
  EXPECT_FALSE(page->isPolling());
  const int before = auth->tokenRefreshes;
  advance(std::chrono::milliseconds(9000));
  EXPECT_EQ(auth->tokenRefreshes, before);
  EXPECT_TRUE(page->countdownRunning());  // the countdown keeps running

  lifecycle.setLifecycle(AppLifecycleState::resumed);
  settle();
  // No timer step came between, so this refresh is the immediate check on return. The restarted
  // poll then needs its full 3 s for the next one.
  EXPECT_EQ(auth->tokenRefreshes, before + 1);
  EXPECT_TRUE(page->isPolling());
  advance(std::chrono::milliseconds(3000));
  EXPECT_EQ(auth->tokenRefreshes, before + 2);
}

TEST_F(VerifyEmailPageTest, TheCountdownRunsFromTwoMinutesAndEndsAtTheTickAfterZero) {
  open();
  takeOutbox();
  // 61 ticks take 120 s down to 59 s.
  advance(std::chrono::milliseconds(61000));
  EXPECT_EQ(page->countdownLabel()->text(), "Resend available in 0:59.");

  // Pressing resend during the countdown does nothing.
  page->resendButton()->click();
  settle();
  EXPECT_TRUE(takeOutbox().empty());

  // Tick 120 brings the count to 0 but leaves the timer alive; tick 121 finds 0 and drops it.
  advance(std::chrono::milliseconds(59000));
  EXPECT_EQ(page->resendCountdown(), std::chrono::seconds(0));
  EXPECT_TRUE(page->countdownRunning());
  advance(std::chrono::milliseconds(1000));  // 121 s after the start
  EXPECT_FALSE(page->countdownRunning());
  EXPECT_FALSE(page->countdownLabel()->isVisible());

  test::runTask(page->onResend());
  settle();
  EXPECT_EQ(takeOutbox().size(), 1u);
  EXPECT_EQ(page->countdownLabel()->text(), "Resend available in 2:00.");
}

TEST_F(VerifyEmailPageTest, DurationsAreWrittenInTheLocalesDigits) {
  open();
  EXPECT_EQ(VerifyEmailPage::formatDuration(std::chrono::seconds(120), page, &settings), "2:00");
  EXPECT_EQ(VerifyEmailPage::formatDuration(std::chrono::seconds(59), page, &settings), "0:59");
  EXPECT_EQ(VerifyEmailPage::formatDuration(std::chrono::seconds(90), page, &settings), "1:30");
  // 90 s is again 1 minute and 30 seconds; just the digits change with the locale, the colon
  // stays.
  scope->setLocale(AppLocale(u"ar"));
  EXPECT_EQ(VerifyEmailPage::formatDuration(std::chrono::seconds(90), page, &settings),
            QString::fromUtf8("\u0661:\u0663\u0660"));
}

TEST_F(VerifyEmailPageTest, SignOutRunsTheSignOut) {
  open();
  page->signOutButton()->click();
  settle();
  EXPECT_EQ(signOuts, 1);
}

// "Sign out" lies on the backdrop's pale sky in either theme: its label must read there.
TEST_F(VerifyEmailPageTest, SignOutReadsOnTheSkyInBothThemes) {
  for (const bool dark : {true, false}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    theme.setTheme(dark ? getDarkTheme(0) : getLightTheme(0));
    open();
    const QImage shot = window.grab().toImage();
    const QRect area = test::areaIn(shot, window, *page->signOutButton());
    ASSERT_FALSE(area.isEmpty());
    // The pill beside the label, and the strongest ink across the label's middle.
    const QColor pill = shot.pixelColor(area.left() + 16, area.center().y());
    // 1 is the ratio of two equal colours, the lowest possible. Antialiased edges blend into the
    // pill, so the best pixel of the 61 by 9 scan stands for the ink.
    double best = 1;
    for (int x = area.center().x() - 30; x <= area.center().x() + 30; ++x)
      for (int y = area.center().y() - 4; y <= area.center().y() + 4; ++y)
        best = std::max(best, contrastRatio(shot.pixelColor(x, y), pill));
    EXPECT_GE(best, 4.5);
    test::saveScreenshot(shot, dark ? "verify_sign_out_dark" : "verify_sign_out_light");
    // takeAt() hands over the layout item without deleting its widget, so both are deleted here.
    // The window is then empty for the other theme's page.
    QLayoutItem* shown = window.layout()->takeAt(0);
    delete shown->widget();
    delete shown;
  }
}

}  // namespace
}  // namespace meridale
