/*
 * Shows the form for a new password, applies it with the code of a reset link and signs in with
 * it. The form is built on the first show; submit() then marks the page as loading and hands over
 * to the static coroutine reset(), which reports back through fail() or m_done and finally calls
 * the owner's onDone. refresh() turns the loading, done and failure state into what is displayed,
 * so it has to follow a change to any of them.
 */
#include "app/ui/auth/reset_password_page.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/sign_in_view_labels.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/auth/auth_page_label.h"
#include "app/ui/auth/responsive_page.h"
#include "app/ui/auth/vell_error_text.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/vell_back_button.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/kit/first_field_focus.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/auth/auth_error.h"
#include "platform/auth/auth_service.h"

namespace meridale {

namespace {

constexpr const char* kNewPasswordFailed = "Failed to reset the password";
constexpr const char* kSignInWithNewPasswordFailed = "Failed to sign in after a password reset";
constexpr int kResetPageGap = 16;
constexpr int kResetPageContentWidth = 600;
constexpr int kResetPageMaxWidth = 1200;

}  // namespace

ResetPasswordPage::ResetPasswordPage(AuthService& auth, Box& settings, Options options,
                                     QWidget* parent)
    : QWidget(parent), m_auth(&auth), m_settings(settings), m_options(std::move(options)) {
  setObjectName("ResetPasswordPage");
  focusFirstTextFieldOnArrival(this);
  startDetached(StatService::logScreenView("ResetPasswordPage", "Reset Password"));
  (new QVBoxLayout(this))->setContentsMargins(0, 0, 0, 0);
}

void ResetPasswordPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A page can be shown many times; building only once keeps the fields and what was typed in
  // them.
  if (!m_built) build();
}

void ResetPasswordPage::build() {
  // Set before the widgets exist because refresh(), called at the end of this method, returns at
  // once while it is false.
  m_built = true;
  auto* body = new QWidget;
  (new QVBoxLayout(body))->setContentsMargins(0, 0, 0, 0);
  layout()->addWidget(new CustomScaffold(
      m_settings,
      {.body = body, .systemTitle = AppLocalizations::of(this).authResetPasswordTitle()}, this));
  // Built inside the scaffold, so the fields read the page's theme and texts.
  auto* content = new QWidget(body);
  const AppLocalizations& l10n = AppLocalizations::of(content);
  const SignInViewLabels& labels = SignInViewLabels::of(content);
  const AppTheme& theme = ThemeProvider::themeOf(content);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  column->setSpacing(kResetPageGap);

  AppTheme::TextStyle title = theme.titleLarge;
  title.weight = 600;
  column->addWidget(authPageLabel(l10n.authResetPasswordTitle(), title, theme, "title"));
  column->addWidget(authPageLabel(l10n.authResetPasswordDescription(m_options.email),
                                  theme.bodyMedium, theme, "description"));

  // The sign-up form's fields: the same labels, checks and messages.
  m_password = new VellPasswordInput(
      {.label = labels.passwordInputLabel(), .autofillHints = {"newPassword"}}, content);
  m_password->setObjectName("password");
  // Fields added to m_form are the ones that validate() checks before a submit, so a field left
  // out would go unchecked.
  m_form.add(m_password);
  column->addWidget(m_password);
  m_confirm = newConfirmPasswordInput(*m_password, content);
  m_form.add(m_confirm);
  column->addWidget(m_confirm);

  // Holds both forms of error, the plain label for known link problems and the VellErrorText for
  // the rest, so that refresh() can hide them together.
  m_errorSlot = new QWidget(content);
  m_errorSlot->setObjectName("errorSlot");
  (new QVBoxLayout(m_errorSlot))->setContentsMargins(0, 0, 0, 0);
  m_failureLabel = authPageLabel({}, theme.bodyMedium, theme, "failure");
  m_errorSlot->layout()->addWidget(m_failureLabel);
  column->addWidget(m_errorSlot);

  // Left without options here; refresh() supplies the label, the loading state and the handler.
  m_save = new PrimaryButton({}, content);
  m_save->setObjectName("save");
  column->addWidget(m_save);

  QPointer<ResetPasswordPage> self = this;
  LinkButton::Options back;
  back.label = labels.goBackButtonLabel();
  // The navigator is looked up at the press, when the page is in its final place in the widget
  // tree.
  back.onPressed = [self] {
    auto* navigator = self ? AncestorLookup::find<BackNavigator>(self) : nullptr;
    if (!navigator) return;
    // A link opens this page over whatever was shown, or over nothing.
    if (navigator->canPop())
      navigator->pop();
    else
      navigator->go(VellBackButton::kHomeRoute);
  };
  auto* goBack = new LinkButton(std::move(back), content);
  goBack->setObjectName("goBack");
  column->addWidget(goBack, 0, Qt::AlignHCenter);
  column->addStretch();

  // Serves both fields, so the signal's text is ignored: the password is read from the first field
  // whichever one was submitted.
  const auto submitted = [self](const QString&) {
    if (self && !self->m_isLoading && self->m_form.validate())
      startDetached(self->submit(self->m_password->text()));
  };
  connect(m_password, &AuthTextField::submitted, this, submitted);
  connect(m_confirm, &AuthTextField::submitted, this, submitted);
  body->layout()->addWidget(new ResponsivePage(
      content,
      {.breakpoint = kResetPageContentWidth, .contentFlex = 1, .maxWidth = kResetPageMaxWidth},
      body));
  refresh();
}

// refresh() creates m_errorText only for a kept exception, and fail() sets either that or
// m_failure, so at most one of the two has a message.
QString ResetPasswordPage::failureText() const {
  if (m_errorText) return m_errorText->message();
  return m_failure;
}

// A plain function that returns the task of reset(), not a coroutine itself. The old failure is
// cleared and the loading state is set before that task is created, so a second tap finds
// m_isLoading true and is refused.
QCoro::Task<> ResetPasswordPage::submit(QString password) {
  m_exception = nullptr;
  m_failure.clear();
  m_isLoading = true;
  refresh();
  return reset(this, m_auth, std::move(password));
}

// Sorts a failure into one of two forms. The code "expired-action-code" becomes a localized
// sentence in m_failure, for example, while an AuthError with an unlisted code or another
// exception is kept in m_exception for VellErrorText to word.
void ResetPasswordPage::fail(std::exception_ptr error) {
  m_exception = nullptr;
  m_failure.clear();
  const AppLocalizations& l10n = AppLocalizations::of(this);
  try {
    // An exception_ptr does not reveal its type, so it is thrown again to let the handlers pick
    // it.
    std::rethrow_exception(error);
  } catch (const AuthError& failure) {
    if (failure.code() == "expired-action-code")
      m_failure = l10n.authActionResetLinkExpired();
    else if (failure.code() == "invalid-action-code")
      m_failure = l10n.authActionResetLinkUsed();
    else
      m_exception = error;
  } catch (...) {
    m_exception = error;
  }
}

// Static, with guarded pointers and a password by value, so that the requests can finish even if
// the page is closed meanwhile. The page must exist at the call, as its options are read before
// the first suspension.
QCoro::Task<> ResetPasswordPage::reset(QPointer<ResetPasswordPage> page, QPointer<AuthService> auth,
                                       QString password) {
  const std::string code = page->m_options.code.toStdString();
  const std::string email = page->m_options.email.toStdString();
  const std::string secret = password.toStdString();
  std::function<QCoro::Task<bool>()> finish = page->m_options.finishSignIn;
  std::exception_ptr failure;
  bool started = false;
  try {
    // Thrown inside the try so that a lost service is logged and shown like a failed request.
    if (!auth) throw AuthError("internal-error", "The authentication service is gone.");
    co_await auth->confirmPasswordReset(code, secret);
  } catch (const std::exception& error) {
    VellLogger::error<ResetPasswordPage>(kNewPasswordFailed,
                                         {.error = LogError(error.what()), .method = "submit"});
    // Kept past the handler, since it decides whether the sign-in runs and what the page shows.
    failure = std::current_exception();
  }
  // The new password is only valid once the reset has gone through, so the sign-in is skipped
  // after a failure.
  if (!failure) {
    try {
      if (!auth) throw AuthError("internal-error", "The authentication service is gone.");
      co_await auth->signInWithEmailAndPassword(email, secret);
      // Without a finishSignIn callback the sign-in alone counts as success. A false result is
      // turned into an exception so that it takes the same path as a failed sign-in.
      started = finish ? co_await finish() : true;
      if (!started) throw AuthError("internal-error", "The account could not be started.");
    } catch (const std::exception& error) {
      VellLogger::error<ResetPasswordPage>(kSignInWithNewPasswordFailed,
                                           {.error = LogError(error.what()), .method = "submit"});
      failure = std::current_exception();
    }
  }
  // The page may have closed during the requests; from here on only its display is concerned.
  if (!page) co_return;
  page->m_isLoading = false;
  if (failure) {
    page->fail(failure);
    page->refresh();
    co_return;
  }
  // Not reset again in this class, so the fields stay read-only and the save button ignores taps
  // after a success.
  page->m_done = true;
  page->refresh();
  SnackBar::show(page, AppLocalizations::of(page).authResetPasswordDone());
  // Called last, since the owner may leave the page from here.
  if (page->m_options.onDone) page->m_options.onDone();
}

void ResetPasswordPage::refresh() {
  if (!m_built) return;
  // m_errorText is a QPointer and turns null on deletion, so failureText() does not see the old
  // message when no new one is made.
  if (m_errorText) delete m_errorText;
  if (m_exception) {
    m_errorText = new VellErrorText(m_exception, m_errorSlot);
    m_errorSlot->layout()->addWidget(m_errorText);
  }
  m_failureLabel->setText(m_failure);
  m_failureLabel->setVisible(!m_failure.isEmpty());
  // The slot is hidden when there is no error, so the column does not reserve a gap for it.
  m_errorSlot->setVisible(m_exception || !m_failure.isEmpty());
  m_password->setReadOnly(m_isLoading || m_done);
  m_confirm->setReadOnly(m_isLoading || m_done);
  PrimaryButton::Options save;
  QPointer<ResetPasswordPage> self = this;
  save.label = AppLocalizations::of(this).authResetPasswordAction();
  save.fillWidth = true;
  save.isLoading = m_isLoading;
  save.onPressed = [self] {
    if (self && !self->m_isLoading && !self->m_done && self->m_form.validate())
      startDetached(self->submit(self->m_password->text()));
  };
  m_save->setOptions(std::move(save));
}

}  // namespace meridale
