/*
 * Draws the verification card by rebuilding it from scratch: redraw() reads the controller's
 * state, deletes the old card and, if the state calls for one, lays out a new one. State changes
 * and language changes both lead there. The buttons do not touch the card; they act on the
 * controller, whose stateChanged signal brings the next redraw.
 */
#include "app/ui/auth/email_verification_banner.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/l10n/sign_in_view_labels.h"
#include "app/ui/auth/profile_parts.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_loading_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/kit/decorated_box.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"

namespace meridale {

namespace {
constexpr int kBannerGap = 8;
constexpr double kBannerIconSize = 24;
constexpr double kBannerTextSize = 14;
}  // namespace

EmailVerificationBanner::EmailVerificationBanner(AuthService& auth,
                                                 std::shared_ptr<AppLifecycle> lifecycle,
                                                 QWidget* parent)
    : QWidget(parent),
      m_controller(new EmailVerificationController(auth, std::move(lifecycle), this)) {
  setObjectName("emailVerificationBanner");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  connect(m_controller, &EmailVerificationController::stateChanged, this,
          &EmailVerificationBanner::redraw);
  // stateChanged fires only on a change, so the initial state has to be drawn by hand.
  redraw();
}

void EmailVerificationBanner::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The labels hold plain strings fetched at build time, so a new language needs new labels.
  if (event->type() == QEvent::LanguageChange) redraw();
}

void EmailVerificationBanner::redraw() {
  // Deleting the card takes its children and its layout entry with it. The pointer is cleared at
  // once because the returns below may leave the banner without a card.
  delete m_card;
  m_card = nullptr;
  using State = EmailVerificationState;
  const State state = m_controller->state();
  // failed is not among these: it draws the same card as unverified, with the resend button ready
  // for another try.
  if (state == State::dismissed || state == State::unresolved || state == State::verified) return;
  // Without a localization scope around the banner there are no texts to draw; a later state or
  // language change tries again.
  if (!LocalizationScope::find(this)) return;

  const AppTheme& theme = ThemeProvider::themeOf(this);
  const SignInViewLabels& labels = SignInViewLabels::of(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  const bool sentOrPending = state == State::sent || state == State::pending;

  DecoratedBox* card = profileCard(withOpacity(theme.badge, kTint), kRadius);
  card->setObjectName("bannerCard");
  // The cast relies on profileCard giving its box a QVBoxLayout; another layout type there would
  // break this.
  auto* column = static_cast<QVBoxLayout*>(card->layout());
  auto* heading = new QHBoxLayout;
  heading->setSpacing(kBannerGap);
  heading->addWidget(new KitIcon("warning", kBannerIconSize, theme.badge));
  QLabel* title = profileText(
      this, sentOrPending ? labels.verificationEmailSentText() : labels.emailIsNotVerifiedText(),
      kBannerTextSize, 700, theme.badge);
  title->setObjectName("bannerTitle");
  heading->addWidget(title, 1);
  column->addLayout(heading);
  column->addSpacing(kBannerGap);
  QLabel* message = profileText(this, texts.settingsAccountVerifyEmailMessage(), kBannerTextSize,
                                400, theme.badge);
  message->setObjectName("bannerMessage");
  column->addWidget(message);
  column->addSpacing(kBannerGap);
  if (state == State::pending) {
    QLabel* hint = profileText(this, labels.checkEmailHintText(), kBannerTextSize, 400,
                               theme.colors.onSurface);
    hint->setObjectName("bannerHint");
    column->addWidget(hint);
    column->addSpacing(kBannerGap);
  }
  QPointer<EmailVerificationController> controller = m_controller;
  QWidget* button = nullptr;
  if (state == State::sent) {
    button = new VellTextButton(
        profileText(this, labels.dismissButtonLabel(), kBannerTextSize, 600, theme.colors.primary),
        {.onPressed =
             [controller] {
               if (controller) controller->setState(State::dismissed);
             },
         .foregroundColor = theme.colors.primary});
    button->setObjectName("dismissButton");
  } else {
    const QString label = state == State::pending ? labels.waitingForEmailVerificationText()
                                                  : labels.resendVerificationEmailButtonLabel();
    // sending has the loading look under the resend label, pending under the waiting label;
    // unverified and failed leave the button ready to press.
    button =
        new VellLoadingButton(profileText(this, label, kBannerTextSize, 600, theme.colors.primary),
                              {.loading = state == State::sending || state == State::pending,
                               .onPressed =
                                   [controller] {
                                     if (controller)
                                       startDetached(controller->sendVerificationEmail());
                                   },
                               .foregroundColor = theme.colors.primary});
    button->setObjectName("resendButton");
  }
  column->addWidget(button, 0, Qt::AlignLeft);
  // Set only now, when the card is complete; addWidget then makes the banner its parent.
  m_card = card;
  layout()->addWidget(card);
}

}  // namespace meridale
