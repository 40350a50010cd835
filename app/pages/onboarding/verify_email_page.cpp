/*
 * Waits for the user to confirm an email address and then opens the way onward. The first show
 * starts init(), which begins polling, sends the mail and, once that succeeded, starts the resend
 * countdown; each poll refreshes the user and, when the address is verified, stops both timers.
 * State lives in m_verified, m_signingOut and the countdown, and rebuild() derives the whole
 * display from it, so a change of state is followed by rebuild(). Coroutines hold a QPointer to
 * the page, as it can be destroyed while they wait, and check it before touching members again.
 */
#include "app/pages/onboarding/verify_email_page.h"
#include "app/ui/auth/mail_not_sent_notice.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/onboarding/onboarding_page_parts.h"
#include "app/pages/onboarding/periodic_timer.h"
#include "app/routing/router.h"
#include "app/services/stats/stat_service.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/auth/mail_not_sent_notice.h"
#include "app/ui/auth/timed_refusal_text.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/kit/frame_callbacks.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/wall_clock.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/timer_source.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/auth/auth_service.h"

namespace meridale {

/// The large envelope with its round badge: an hourglass in an orange ring while waiting, a
/// check mark in a green ring once verified.
class VerificationBadgeIcon : public QWidget {
 public:
  static constexpr int kSide = 112;
  static constexpr double kBadge = 44;

  VerificationBadgeIcon() { setFixedSize(kSide, kSide); }

  void setVerified(bool verified) {
    m_verified = verified;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme& colors = ThemeProvider::colorSchemeOf(this);
    MaterialIcon::paint(painter, "email", QRectF(0, 0, kSide - 12, kSide - 12),
                        palette().color(QPalette::WindowText));
    // The badge fills the lower right corner, from 68 to 112 on both axes. Its ellipse is inset by
    // half the 3 px pen, so that the ring's outer edge stays inside the widget.
    const QRectF badge(kSide - kBadge, kSide - kBadge, kBadge, kBadge);
    const QColor ring = m_verified ? QColor(0x43, 0xa0, 0x47) : QColor(0xfb, 0x8c, 0x00);
    painter.setPen(QPen(ring, 3));
    painter.setBrush(colors.surface);
    painter.drawEllipse(badge.adjusted(1.5, 1.5, -1.5, -1.5));
    if (m_verified) {
      MaterialIcon::paint(painter, "check", badge.adjusted(9, 9, -9, -9), ring);
      return;
    }
    QFont glyph("Noto Sans Symbols2");
    glyph.setPixelSize(22);
    painter.setFont(glyph);
    painter.setPen(colors.onSurface);
    painter.drawText(badge, Qt::AlignCenter, QString::fromUtf8("\u23f3"));
  }

 private:
  bool m_verified = false;
};

namespace {

constexpr int kVerifyBlockGap = 16;
constexpr int kVerifyBottomInset = 32;

// Picks the log level and nothing else: these codes are logged as debug, others as errors, and the
// poll goes on after either.
bool isRetriedPollFailure(const std::string& code) {
  return code == "network-request-failed" || code == "too-many-requests";
}

}  // namespace

// Options must carry settings and auth, which are dereferenced here; timers and lifecycle fall
// back to TimerSource::qt() and the wall clock's environment. The initialisers read m_options
// after the move into it, so it has to stay declared before them. No text is set yet, because the
// wording needs a localization scope around the page: rebuild() fills it in.
VerifyEmailPage::VerifyEmailPage(Options options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_settings(*m_options.settings),
      m_timers(m_options.timers ? *m_options.timers : TimerSource::qt()),
      m_lifecycle(m_options.lifecycle ? m_options.lifecycle : WallClock::environment().lifecycle) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, kVerifyBottomInset);
  column->setSpacing(kVerifyBlockGap);
  column->addStretch(1);
  m_icon = new VerificationBadgeIcon;
  column->addWidget(m_icon, 0, Qt::AlignHCenter);
  m_eyebrow = onboarding::eyebrow(this);
  column->addWidget(m_eyebrow);
  m_title = onboarding::title(this);
  column->addWidget(m_title);
  m_description = onboarding::paragraph(this);
  column->addWidget(m_description);
  m_hint = onboarding::note(this);
  column->addWidget(m_hint);
  m_mailNotSent = onboarding::note(this);
  m_mailNotSent->setObjectName("mailNotSent");
  m_mailNotSent->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(m_mailNotSent);
  // The backdrop's pale sun lies behind the icon and the texts.
  for (QWidget* onSun : std::initializer_list<QWidget*>{m_icon, m_eyebrow, m_title, m_description,
                                                        m_hint, m_mailNotSent})
    onboarding::onSun(onSun);
  column->addStretch(1);
  m_resend = new PrimaryButton({});
  column->addWidget(m_resend);
  m_countdownLine = onboarding::note(this);
  column->addWidget(m_countdownLine);
  m_next = new PrimaryButton({});
  column->addWidget(m_next);
  m_signOut = new SecondaryButton({});
  column->addWidget(m_signOut);

  auto* scaffold =
      new CustomScaffold(*m_options.settings, {.body = onboarding::centredColumn(body),
                                               .backgroundColor = QColor(Qt::transparent),
                                               .titleColor = onboarding::kTextOnSun});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);

  m_verified = m_options.auth->currentUser() && m_options.auth->currentUser()->emailVerified;
}

VerifyEmailPage::~VerifyEmailPage() {
  // The observer holds a raw pointer to the page, so it must not outlive it. It is unset if the
  // page was never shown.
  if (m_lifecycleObserver && m_lifecycle) m_lifecycle->removeObserver(m_lifecycleObserver);
}

void VerifyEmailPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  rebuild();
  // A widget can be shown many times. Each show refreshes the texts, but a second pass below would
  // send another mail and add another observer.
  if (m_opened) return;
  m_opened = true;
  startDetached(StatService::logScreenView("VerifyEmailPage", "Verify email"));
  if (m_lifecycle) {
    m_lifecycleObserver =
        m_lifecycle->addObserver([this](AppLifecycleState state) { onLifecycleChanged(state); });
  }
  const auto user = m_options.auth->currentUser();
  m_verified = user && user->emailVerified;
  rebuild();
  startDetached(init());
}

QCoro::Task<> VerifyEmailPage::init() {
  if (m_verified) co_return;
  QPointer<VerifyEmailPage> self(this);
  // Started before the send, so that a refused mail still leaves the page watching for an earlier
  // mail's link to be used.
  startPolling();
  const bool sent = co_await sendEmail();
  if (!self || !sent) co_return;
  rebuild();
  postFrame(this, [this] {
    startTimer();
    rebuild();
  });
}

// Gives true only if the auth service accepted the mail. No user, an address found verified and a
// caught failure all give false, so callers start no countdown; the cases other than verified also
// show a snack bar.
QCoro::Task<bool> VerifyEmailPage::sendEmail() {
  QPointer<VerifyEmailPage> self(this);
  AuthService& auth = *m_options.auth;
  std::optional<QString> failure;
  try {
    const auto user = auth.currentUser();
    if (!user) {
      VellLogger::debug<VerifyEmailPage>("Invalid auth state for sending verification email.");
      if (self) snack(AppLocalizations::of(this).authInvalidAuthStateForVerification());
      co_return false;
    }
    if (user->emailVerified) {
      co_await checkVerificationStatus();
      co_return false;
    }
    VellLogger::debug<VerifyEmailPage>("Sending verification email on page initialization");
    co_await auth.sendEmailVerification();
    co_return true;
  } catch (const AuthError& error) {
    VellLogger::error<VerifyEmailPage>("Error sending verification email", {.error = error});
    // A spent mail budget says when another mail may go.
    if (self)
      failure = timedRefusalText(error.code(), error.retryAfterMs(), AppLocalizations::of(this),
                                 AppNumberFormat::of(this, &m_settings));
  } catch (const std::exception& error) {
    VellLogger::error<VerifyEmailPage>("Error sending verification email", {.error = error});
  }
  if (self) snack(failure.value_or(AppLocalizations::of(this).authSendVerificationEmailError()));
  co_return false;
}

QCoro::Task<> VerifyEmailPage::onResend() {
  if (countdownRunning() || m_resending) co_return;
  QPointer<VerifyEmailPage> self(this);
  // Set before the first await, so a second press during the send returns at the guard above. It
  // is cleared after a failed send too, or resend would stay blocked.
  m_resending = true;
  const bool sent = co_await sendEmail();
  if (!self) co_return;
  m_resending = false;
  if (!sent) {
    rebuild();
    co_return;
  }
  const QString address = emailAddress();
  const AppLocalizations& l10n = AppLocalizations::of(this);
  snack(address.isEmpty() ? l10n.onboardingVerificationEmailSentNoAddress()
                          : l10n.authVerificationEmailSent(address));
  stopTimer();
  startTimer();
  rebuild();
}

// One poll step. A forced token refresh and a reload bring the local user up to date; if either
// fails, the step ends with m_verified untouched and the next tick tries anew.
QCoro::Task<> VerifyEmailPage::checkVerificationStatus() {
  QPointer<VerifyEmailPage> self(this);
  // Held as a reference of its own: after the first await the page, and m_options with it, may be
  // gone.
  AuthService& auth = *m_options.auth;
  VellLogger::debug<VerifyEmailPage>("Polling verification status");
  if (!auth.currentUser()) co_return;
  try {
    const std::string token = co_await auth.getIdToken(true);
    (void)token;
    co_await auth.reload();
  } catch (const AuthError& error) {
    if (isRetriedPollFailure(error.code()))
      VellLogger::debug<VerifyEmailPage>("Verification poll: " + error.code() + ", will retry");
    else
      VellLogger::error<VerifyEmailPage>("Verification poll auth error (" + error.code() + ")",
                                         {.error = error});
    co_return;
  } catch (const std::exception& error) {
    VellLogger::error<VerifyEmailPage>("Verification poll failed", {.error = error});
    co_return;
  }
  if (!self) co_return;
  const auto user = auth.currentUser();
  // Two checks can overlap, such as a tick and the check on resuming. The later one finds
  // m_verified set and leaves.
  if (!user || !user->emailVerified || m_verified) co_return;
  VellLogger::debug<VerifyEmailPage>("Email verified detected through polling");
  m_verified = true;
  stopTimer();
  stopPolling();
  rebuild();
}

void VerifyEmailPage::startPolling() {
  // Assigning drops an earlier timer, so repeated starts never give two polls. The first tick
  // comes a full interval later, not at once.
  m_poll = std::make_unique<PeriodicTimer>(m_timers, kPollInterval,
                                           [this] { startDetached(checkVerificationStatus()); });
}

void VerifyEmailPage::stopPolling() { m_poll.reset(); }

void VerifyEmailPage::onLifecycleChanged(AppLifecycleState state) {
  if (m_verified) return;
  if (state != AppLifecycleState::resumed) {
    stopPolling();
    return;
  }
  startPolling();
  // The fresh timer would first fire after a whole interval, so a link followed while the app was
  // in the background is looked for right now.
  startDetached(checkVerificationStatus());
}

void VerifyEmailPage::startTimer() {
  m_remaining = kResendWait;
  m_countdown = std::make_unique<PeriodicTimer>(m_timers, std::chrono::seconds(1),
                                                [this] { onCountdownTick(); });
}

void VerifyEmailPage::stopTimer() { m_countdown.reset(); }

// With a wait of 120 s, ticks 1 to 120 bring m_remaining to 0 and tick 121 stops the timer, so
// 0:00 stays visible for a second. stopTimer() then destroys the timer from within its own
// callback.
void VerifyEmailPage::onCountdownTick() {
  if (m_remaining > std::chrono::seconds(0)) {
    m_remaining -= std::chrono::seconds(1);
  } else {
    stopTimer();
  }
  rebuild();
}

// Minutes are neither padded nor split into hours, seconds take two digits: 90 s gives 1:30, 59 s
// gives 0:59 and 3,600 s would give 60:00. Both parts go through the locale's number format.
QString VerifyEmailPage::formatDuration(std::chrono::seconds duration, const QWidget* context,
                                        const SettingsBox* settings) {
  const AppNumberFormat format = AppNumberFormat::of(context, settings);
  const auto total = duration.count();
  return format.digits(QString::number(total / 60)) + ":" + format.paddedInteger(total % 60);
}

QString VerifyEmailPage::emailAddress() const {
  const auto user = m_options.auth->currentUser();
  return user && user->email ? QString::fromStdString(*user->email) : QString();
}

void VerifyEmailPage::snack(const QString& text) {
  if (window()) SnackBar::show(this, text);
}

// Runs the supplied sign-out once at a time with the button in its loading state. A failure is
// kept until that state is cleared and then rethrown, so the caller still sees it and the button
// can be pressed again.
QCoro::Task<> VerifyEmailPage::signOut() {
  if (m_signingOut || !m_options.signOut) co_return;
  QPointer<VerifyEmailPage> self(this);
  m_signingOut = true;
  rebuild();
  std::exception_ptr failure;
  try {
    co_await m_options.signOut(QPointer<QWidget>(this));
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    m_signingOut = false;
    rebuild();
  }
  if (failure) std::rethrow_exception(failure);
}

// Can be called repeatedly and changes nothing outside a localization scope. Waiting shows resend
// and sign out, verified shows next alone.
void VerifyEmailPage::rebuild() {
  if (!LocalizationScope::find(this)) return;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  m_icon->setVerified(m_verified);
  onboarding::setEyebrowText(m_eyebrow, m_verified ? l10n.onboardingVerifyCompleted()
                                                   : l10n.onboardingVerifyAlmostThere());
  m_title->setText(m_verified ? l10n.onboardingEmailVerifiedTitle()
                              : l10n.onboardingVerifyEmailTitle());
  m_description->setText(m_verified ? l10n.onboardingEmailVerifiedDescription()
                                    : l10n.onboardingVerifyEmailSent(emailAddress()));
  m_hint->setText(l10n.onboardingVerifyResendHint());
  // No dead end: a mail this computer could not send is said to be so, and where it is; the
  // hint to look in the spam folder would send the person the wrong way.
  const QString held = m_options.auth ? m_options.auth->heldMailFolder() : QString();
  m_hint->setVisible(!m_verified && held.isEmpty());
  m_mailNotSent->setText(held.isEmpty() ? QString() : mailNotSentNotice(l10n, held));
  m_mailNotSent->setVisible(!m_verified && !held.isEmpty());

  PrimaryButton::Options resend;
  resend.label = l10n.onboardingResendEmail();
  resend.fillWidth = true;
  resend.onPressed = [this]() -> QCoro::Task<> { return onResend(); };
  m_resend->setOptions(std::move(resend));
  m_resend->setVisible(!m_verified);
  // Half opacity while the countdown runs; presses then do nothing (onResend checks).
  auto* faded = qobject_cast<QGraphicsOpacityEffect*>(m_resend->graphicsEffect());
  // The installed effect itself records that the button is faded, so the rebuild on each tick adds
  // no second one. Passing nullptr below makes Qt delete it.
  if (countdownRunning() && !faded) {
    faded = new QGraphicsOpacityEffect(m_resend);
    faded->setOpacity(0.5);
    m_resend->setGraphicsEffect(faded);
  } else if (!countdownRunning() && faded) {
    m_resend->setGraphicsEffect(nullptr);
  }

  m_countdownLine->setVisible(!m_verified && countdownRunning());
  if (countdownRunning())
    m_countdownLine->setText(
        l10n.onboardingResendAvailableIn(formatDuration(m_remaining, this, &m_settings)));

  PrimaryButton::Options next;
  next.label = l10n.onboardingNextAction();
  next.icon = "arrow_forward";
  next.iconAtEnd = true;
  next.fillWidth = true;
  // The target is worked out at the press, so a setting changed since the last rebuild still
  // counts.
  next.onPressed = [this] {
    onboarding::goTo(this, onboarding::trayQuestionOrHome(m_options.settings));
  };
  m_next->setOptions(std::move(next));
  m_next->setVisible(m_verified);

  SecondaryButton::Options signOutOptions;
  signOutOptions.label = l10n.onboardingSignOut();
  signOutOptions.fillWidth = true;
  // On the backdrop's pale sky in either theme, where the theme's white would not read.
  signOutOptions.color = onboarding::kTextOnSun;
  signOutOptions.isLoading = m_signingOut;
  signOutOptions.onPressed = [this]() -> QCoro::Task<> { return signOut(); };
  m_signOut->setOptions(std::move(signOutOptions));
  m_signOut->setVisible(!m_verified);
}

void VerifyEmailPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) rebuild();
}

}  // namespace meridale
