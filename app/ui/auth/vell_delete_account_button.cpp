/*
 * Runs an account deletion from a button as one coroutine: confirmation sheet, the deletion
 * supplied by the owner, then, if the service wants a fresh sign-in, that sign-in and another
 * pass. m_running is set while a deletion is under way, and a press during that time waits for it
 * instead of starting a second. The widget may be destroyed during any await, so the coroutine
 * tests its guarded pointer before it uses members again.
 */
#include "app/ui/auth/vell_delete_account_button.h"

#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/sign_in_view_labels.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/auth/delete_account_confirmation_sheet.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/color_tamsel.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/auth/auth_error.h"

namespace meridale {

namespace {
constexpr const char* kRecentLoginCode = "requires-recent-login";
constexpr const char* kAuthDeleteFailed = "Failed to delete account (FirebaseAuth)";
constexpr const char* kDeleteFailed = "Failed to delete account";
constexpr qint64 kPressMs = 100;
}  // namespace

VellDeleteAccountButton::VellDeleteAccountButton(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  setObjectName("deleteAccountButton");
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(parent);
  PrimaryButton::Options look;
  look.label = SignInViewLabels::of(parent).deleteAccount();
  look.icon = "delete";
  look.fillWidth = true;
  look.mainAxisAlignment = Qt::AlignHCenter;
  look.foregroundColor = colors.onSurface;
  look.gradientColors = {ColorTamsel::shade(colors.onError, 350), colors.onError};
  look.animationDurationMs = kPressMs;
  look.isLoading = false;
  look.onPressed = [this] { startDetached(_deleteAccount()); };
  m_button = new PrimaryButton(look);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_button);
}

void VellDeleteAccountButton::setDeleting(bool deleting) {
  m_deleting = deleting;
  m_button->setProperty("deleting", deleting);
  // The loading look follows the flag, not the press.
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(this);
  PrimaryButton::Options look;
  look.label = SignInViewLabels::of(this).deleteAccount();
  look.icon = "delete";
  look.fillWidth = true;
  look.foregroundColor = colors.onSurface;
  look.gradientColors = {ColorTamsel::shade(colors.onError, 350), colors.onError};
  look.animationDurationMs = kPressMs;
  look.isLoading = deleting;
  look.onPressed = [this] { startDetached(_deleteAccount()); };
  m_button->setOptions(std::move(look));
}

QCoro::Task<> VellDeleteAccountButton::_deleteAccount(bool skipConfirmation) {
  QPointer<VellDeleteAccountButton> self = this;
  if (m_running) {
    // The member is reset when the deletion ends and dies with the widget, so the waiting press
    // holds its own copy of the completer.
    const Completer<void> running = *m_running;
    co_await running.future();
    co_return;
  }
  if (!skipConfirmation) {
    auto asking = DeleteAccountConfirmationSheet::show(this);
    const std::optional<bool> confirmed = co_await std::move(asking);
    // No answer counts as a no.
    if (!confirmed.value_or(false) || !self) co_return;
    // Pressed again while the sheet was open.
    if (m_running) co_return;
  }
  Completer<void> done;
  // No await lies between the last test of m_running and this line, so two presses on the UI
  // thread cannot both get here.
  m_running = done;
  setDeleting(true);

  // co_await is not allowed inside a catch handler, so the handlers only set these flags and the
  // follow-up runs after the try block.
  bool mustSignInAgain = false;
  bool refused = false;
  startDetached(StatService::logAccountDeleted());
  try {
    // A missing handler takes the same path as a failed deletion: it is caught below, logged and
    // reported to the user.
    if (!m_options.deleteAccount) throw std::logic_error("No account deletion is wired");
    auto deleting = m_options.deleteAccount(this);
    co_await std::move(deleting);
  } catch (const AuthError& error) {
    if (error.code() == kRecentLoginCode) {
      mustSignInAgain = true;
    } else {
      VellLogger::error<VellDeleteAccountButton>(
          kAuthDeleteFailed, {.error = LogError(error), .stackTrace = StackTrace::current()});
      refused = true;
    }
  } catch (const std::exception& error) {
    VellLogger::error<VellDeleteAccountButton>(
        kDeleteFailed, {.error = LogError(error), .stackTrace = StackTrace::current()});
    refused = true;
  }
  // The deletion has ended, whichever way; a retry below is a deletion of its own.
  done.complete();
  // The completer is a local, so waiting presses are released even when the button is already
  // gone.
  if (!self) co_return;
  // This must come before the retry: with m_running still set, the nested call would take the
  // waiting branch and return without deleting.
  m_running.reset();

  if (mustSignInAgain && m_options.signInRequired) {
    auto asking = m_options.signInRequired(this);
    const bool signedInAgain = co_await std::move(asking);
    if (!self) co_return;
    if (signedInAgain) {
      // The user has already confirmed, so the sheet is skipped. The nested call handles its own
      // outcome and may ask for a sign-in again.
      auto retrying = _deleteAccount(true);
      co_await std::move(retrying);
      if (self) setDeleting(false);
      co_return;
    }
    // Declining to sign in again is reported in the same way as a refused deletion.
    refused = true;
  }
  if (refused) SnackBar::show(this, AppLocalizations::of(this).settingsAccountDeleteFailed());
  setDeleting(false);
}

}  // namespace meridale
