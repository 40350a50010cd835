/*
 * Sends password-reset mails from a form that can stand in a dialog or on a page of its own. Three
 * fields carry its state: whether the mail was sent, whether a send is running, and the last
 * refusal. submit() sets them and hands over to send(), which awaits the service and records the
 * outcome; refresh() then derives what is visible from them. Both hosts place their container in
 * the window or scaffold before they create the form, because the form looks up its labels and
 * theme while it is constructed.
 */
#include "app/ui/auth/vell_forgot_password.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/sign_in_view_labels.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/auth/auth_fields.h"
#include "app/ui/auth/auth_page_label.h"
#include "app/ui/auth/mail_not_sent_notice.h"
#include "app/ui/auth/responsive_page.h"
#include "app/ui/auth/vell_error_text.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/vell_back_button.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/auth/auth_error.h"
#include "platform/auth/auth_service.h"

namespace meridale {

namespace {

constexpr const char* kResetFailed = "Failed to send password reset email";
constexpr int kRecoveryGap = 16;
constexpr int kRecoveryContentWidth = 600;
constexpr int kRecoveryMaxWidth = 1200;
constexpr int kDialogPadding = 24;
constexpr int kDialogWidth = 320;

}  // namespace

VellForgotPasswordView::VellForgotPasswordView(AuthService& auth, Options options, QWidget* parent)
    : QWidget(parent), m_auth(&auth), m_options(std::move(options)) {
  setObjectName("forgotPasswordView");
  // Looked up through the parent, so the parent should already stand where the right theme and
  // language are found.
  const SignInViewLabels& labels = SignInViewLabels::of(parent);
  const AppTheme& theme = ThemeProvider::themeOf(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kRecoveryGap);

  AppTheme::TextStyle title = theme.titleLarge;
  title.weight = 600;
  column->addWidget(authPageLabel(labels.forgotPasswordViewTitle(), title, theme, "title"));
  m_hint = authPageLabel(labels.forgotPasswordHintText(), theme.bodyMedium, theme, "hint");
  column->addWidget(m_hint);

  m_email = new EmailInput(this);
  m_email->edit()->setText(m_options.initialEmail);
  column->addWidget(m_email);
  m_sent = authPageLabel(labels.passwordResetEmailSentText(), theme.bodyMedium, theme, "sent");
  column->addWidget(m_sent);
  // Starts without words; refresh() fills it in once the service reports a folder of held mail.
  m_mailNotSent = authPageLabel({}, theme.bodyMedium, theme, "mailNotSent");
  m_mailNotSent->setTextInteractionFlags(Qt::TextSelectableByMouse);
  column->addWidget(m_mailNotSent);

  // Keeps a fixed place between the messages and the button, so error boxes can come and go
  // without the column being rearranged.
  m_errorSlot = new QWidget(this);
  m_errorSlot->setObjectName("errorSlot");
  (new QVBoxLayout(m_errorSlot))->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_errorSlot);

  // The button callbacks hold this guarded pointer, not `this`, and do nothing once the view is
  // destroyed.
  QPointer<VellForgotPasswordView> self = this;
  PrimaryButton::Options reset;
  reset.label = labels.resetPasswordButtonLabel();
  reset.fillWidth = true;
  reset.onPressed = [self] {
    // Only a valid address is sent; the field shows what is wrong.
    if (self && self->m_email->validate()) startDetached(self->submit(self->m_email->text()));
  };
  m_reset = new PrimaryButton(std::move(reset), this);
  m_reset->setObjectName("reset");
  column->addWidget(m_reset);

  LinkButton::Options back;
  back.label = labels.goBackButtonLabel();
  back.onPressed = [self] {
    if (!self) return;
    // The caller's handler comes first, as in the dialog, where going back means closing. Without
    // one the nearest navigator above is used, and without either the press has no effect.
    if (self->m_options.onGoBack) {
      self->m_options.onGoBack();
    } else if (auto* navigator = AncestorLookup::find<BackNavigator>(self)) {
      // Reached by a link there is nothing below: the home page, or where its guards send.
      if (navigator->canPop())
        navigator->pop();
      else
        navigator->go(VellBackButton::kHomeRoute);
    }
  };
  m_goBack = new LinkButton(std::move(back), this);
  m_goBack->setObjectName("goBack");
  column->addWidget(m_goBack, 0, Qt::AlignHCenter);
  column->addStretch();

  connect(m_email, &AuthTextField::submitted, this,
          [this](const QString& text) { startDetached(submit(text)); });
  // Sets the first visibility of each part and gives the button the options that also check for a
  // running send.
  refresh();
}

// Not a coroutine itself: the old error is cleared and loading is shown before send() starts. What
// it returns is the task of a static function, which holds no bare pointer to this view.
QCoro::Task<> VellForgotPasswordView::submit(QString email) {
  m_exception = nullptr;
  m_isLoading = true;
  refresh();
  return send(this, m_auth, std::move(email));
}

// Static, with its arguments taken by value, because the view or the service may be destroyed
// while the request is awaited. Each use of the view after that point tests the pointer again.
QCoro::Task<> VellForgotPasswordView::send(QPointer<VellForgotPasswordView> view,
                                           QPointer<AuthService> auth, QString email) {
  // Holds a failure that is not an AuthError until loading has ended; rethrowing it at once would
  // leave the button in its loading state.
  std::exception_ptr passOn;
  try {
    // A service that is gone becomes an AuthError, so it is logged and shown in the error box like
    // a refusal.
    if (!auth) throw AuthError("internal-error", "The authentication service is gone.");
    co_await auth->sendPasswordResetEmail(email.toStdString());
    if (view) view->m_emailSent = true;
  } catch (const AuthError& error) {
    VellLogger::error<VellForgotPasswordView>(
        kResetFailed, {.error = LogError(error.what()), .method = "submit"});
    // Kept for the error box and not passed on, so the caller sees the task end normally.
    if (view) view->m_exception = std::current_exception();
  } catch (...) {
    passOn = std::current_exception();
  }
  if (view) {
    view->m_isLoading = false;
    view->refresh();
  }
  if (passOn) std::rethrow_exception(passOn);
}

// Can be called at any time, since it works everything out from the current fields. Before a send
// the hint, field and button show; after a successful one a single message takes their place,
// either the sent text or the notice about held mail.
void VellForgotPasswordView::refresh() {
  m_hint->setVisible(!m_emailSent);
  m_email->setVisible(!m_emailSent);
  m_reset->setVisible(!m_emailSent);
  // No dead end: a mail this computer could not send is said to be so, and where it is,
  // in place of the word that it was sent.
  const QString held = m_emailSent && m_auth ? m_auth->heldMailFolder() : QString();
  m_sent->setVisible(m_emailSent && held.isEmpty());
  if (!held.isEmpty()) m_mailNotSent->setText(mailNotSentNotice(AppLocalizations::of(this), held));
  m_mailNotSent->setVisible(!held.isEmpty());
  // Deleting the box also takes it out of the slot's layout and clears the guarded pointer, so
  // errorText() gives null until a new box is made.
  if (m_errorText) delete m_errorText;
  if (m_exception) {
    m_errorText = new VellErrorText(m_exception, m_errorSlot);
    m_errorSlot->layout()->addWidget(m_errorText);
  }
  m_errorSlot->setVisible(bool(m_exception));
  // The button takes its options as a whole, so the label, width and callback are given again
  // along with the loading flag.
  PrimaryButton::Options reset;
  QPointer<VellForgotPasswordView> self = this;
  reset.label = SignInViewLabels::of(this).resetPasswordButtonLabel();
  reset.fillWidth = true;
  reset.isLoading = m_isLoading;
  reset.onPressed = [self] {
    // Loading is read at the moment of the press, so a second press during a send doesn't start
    // another one.
    if (self && !self->m_isLoading && self->m_email->validate())
      startDetached(self->submit(self->m_email->text()));
  };
  m_reset->setOptions(std::move(reset));
}

void VellForgotPasswordView::showDialog(QWidget* context, AuthService& auth, QString email) {
  auto* content = new QWidget;
  content->setMinimumWidth(kDialogWidth);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding);
  const AppTheme& theme = ThemeProvider::themeOf(context);
  ModalEntry::Options options;
  options.panel.shape = Decoration::Shape::roundedSuperellipse;
  options.panel.radii = {16, 16, 16, 16};
  options.panel.color = theme.colors.surfaceContainerHigh;
  startDetached(ModalDialog::show(context, content, std::move(options)));
  // Made once the dialog holds the content, so the view reads the window's theme and texts.
  QPointer<QWidget> owner = content;
  // The view's parent is the content already handed to the dialog. Its "Go back" closes that
  // dialog through a guarded pointer, as the content may be gone by then.
  auto* view = new VellForgotPasswordView(auth,
                                          {.initialEmail = std::move(email),
                                           .onGoBack =
                                               [owner] {
                                                 if (owner) ModalEntry::closeFrom(owner, {});
                                               }},
                                          content);
  layout->addWidget(view);
  // Ready for typing once the dialog has shown it.
  QTimer::singleShot(0, view,
                     [view] { view->emailField()->edit()->setFocus(Qt::OtherFocusReason); });
}

// Logs the visit and sets up an empty layout; the form waits for the first show.
VellForgotPasswordPage::VellForgotPasswordPage(AuthService& auth, Box& settings, QString email,
                                               QWidget* parent)
    : QWidget(parent), m_auth(auth), m_settings(settings), m_email(std::move(email)) {
  setObjectName("VellForgotPasswordPage");
  startDetached(StatService::logScreenView("ForgotPasswordPage", "Forgot Password"));
  (new QVBoxLayout(this))->setContentsMargins(0, 0, 0, 0);
}

void VellForgotPasswordPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Show events come again each time the page reappears. Building once keeps the typed address and
  // the sent state.
  if (!m_view) build();
}

// The order matters: the body goes into the scaffold first, then the padded holder into the body,
// and the view into the holder. The responsive wrapper takes the holder last.
void VellForgotPasswordPage::build() {
  auto* body = new QWidget;
  (new QVBoxLayout(body))->setContentsMargins(0, 0, 0, 0);
  layout()->addWidget(new CustomScaffold(
      m_settings,
      {.body = body, .systemTitle = AppLocalizations::of(this).forgotPasswordSystemTitle()}, this));
  // Built inside the scaffold, so the view reads the page's theme and texts.
  auto* padded = new QWidget(body);
  auto* padding = new QVBoxLayout(padded);
  padding->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  // No onGoBack is given, so going back uses the navigator above the page.
  m_view = new VellForgotPasswordView(m_auth, {.initialEmail = m_email}, padded);
  padding->addWidget(m_view);
  // The page is built as it shows: its field takes the keys once it has shown too.
  QTimer::singleShot(0, m_view, [view = m_view] {
    // The page may have been hidden again before the timer fires, and then the field should not
    // take the focus.
    if (view->isVisible()) view->emailField()->edit()->setFocus(Qt::OtherFocusReason);
  });
  body->layout()->addWidget(new ResponsivePage(
      padded,
      {.breakpoint = kRecoveryContentWidth, .contentFlex = 1, .maxWidth = kRecoveryMaxWidth},
      body));
}

SessionRestoreBanner::SessionRestoreBanner(QWidget* parent) : QWidget(parent) {
  setObjectName("sessionRestoreBanner");
  // Mouse events pass through to whatever lies below the banner.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

}  // namespace meridale
