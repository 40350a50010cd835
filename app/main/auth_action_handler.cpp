/*
 * Turns an account link into a single outcome and, where there is something to say, a message on
 * screen. open() first sorts out links that need no code, then has the authentication service
 * check the code, and only then applies a verification or passes a reset code on to its page.
 * Errors thrown by the service are folded into the outcome. Because open() suspends while the
 * service works, it checks after waiting that the objects it uses still exist.
 */
#include "app/main/auth_action_handler.h"

#include <QPointer>
#include <QWidget>

#include "app/l10n/app_localizations.h"
#include "app/main/auth_action_link.h"
#include "app/ui/sheets/snack_bar.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/auth/auth_service.h"
#include "platform/cloud_rules/auth_rules.h"

namespace meridale {

namespace {

using Outcome = AuthActionHandler::Outcome;
using Mode = AuthActionLink::Mode;

constexpr const char* kIgnored = "Ignored a link that is not an account action";
constexpr const char* kFailed = "An account link could not be used";

// Whether the account signed in here is not the one the link was mailed to.
bool belongsToAnotherAccount(const std::optional<AuthUser>& user, const std::string& email) {
  // With nobody signed in there is no account to conflict with, so the link may go ahead. A user
  // without an address cannot be matched and counts as another account.
  if (!user) return false;
  if (!user->email) return true;
  return auth_rules::normalizedEmail(*user->email) != auth_rules::normalizedEmail(email);
}

// Codes not named here become failed, the one result open() also logs as an error.
Outcome outcomeOf(const AuthError& error) {
  if (error.code() == "expired-action-code") return Outcome::expired;
  if (error.code() == "invalid-action-code") return Outcome::used;
  return Outcome::failed;
}

}  // namespace

AuthActionHandler::AuthActionHandler(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {}

// The link is taken by value, so the coroutine holds its own copy while suspended.
QCoro::Task<Outcome> AuthActionHandler::open(QString link) {
  // Must come before parse(), which refuses this form and would have it reported as unknown.
  if (AuthActionLink::isOpenLink(link)) co_return Outcome::broughtToFront;
  const auto action = AuthActionLink::parse(link);
  AuthService* auth = m_services.auth ? m_services.auth() : nullptr;
  if (!action || !auth) {
    // The link itself may hold a code: only its length goes into the log.
    VellLogger::warning<AuthActionHandler>(
        kIgnored, {.data = nlohmann::ordered_json{{"length", link.size()}}, .method = "open"});
    // Said, not only logged: a link that does nothing looks like a broken app.
    if (QWidget* context = m_services.context ? m_services.context() : nullptr)
      SnackBar::show(context, AppLocalizations::of(context).authActionLinkUnknown());
    co_return Outcome::ignored;
  }
  // Either object may be destroyed during a co_await; these pointers then turn null.
  QPointer<AuthActionHandler> self(this);
  QPointer<AuthService> service(auth);
  const bool verify = action->mode == Mode::verifyEmail;
  const std::string code = action->code.toStdString();
  // Stays failed unless a later step replaces it, which the std::exception handler below relies
  // on.
  Outcome outcome = Outcome::failed;
  std::string email;
  try {
    const ActionCodeInfo info = co_await service->checkActionCode(code);
    // Kept outside the try block because the reset page and the foreign-account message need it
    // afterwards.
    email = info.email;
    // A code for the other kind of action is no code for this one.
    if (info.mode != (verify ? auth_rules::kVerifyMode : auth_rules::kResetMode))
      throw auth_rules::error("invalid-action-code");
    if (!service) co_return Outcome::failed;
    // Decided before applyActionCode, so a link for another account is left unapplied.
    if (belongsToAnotherAccount(service->currentUser(), email)) {
      outcome = Outcome::foreignAccount;
    } else if (verify) {
      co_await service->applyActionCode(code);
      // Checked again because applying the code was a second wait, during which the service or the
      // user may have gone.
      if (service && service->currentUser()) co_await service->reload();
      outcome = Outcome::verified;
    } else {
      // The code is not applied here; it goes on to the new-password page.
      outcome = Outcome::resetPageOpened;
    }
  } catch (const AuthError& error) {
    outcome = outcomeOf(error);
    if (outcome == Outcome::failed)
      VellLogger::error<AuthActionHandler>(kFailed,
                                           {.error = LogError(error.what()), .method = "open"});
  } catch (const std::exception& error) {
    VellLogger::error<AuthActionHandler>(kFailed,
                                         {.error = LogError(error.what()), .method = "open"});
  }
  // From here on m_services is read, which belongs to this object; the outcome is a local and can
  // still be returned.
  if (!self) co_return outcome;
  if (outcome == Outcome::resetPageOpened && m_services.openResetPage)
    m_services.openResetPage(action->code, QString::fromStdString(email));
  // Fetched only now, as a view obtained before the waits might no longer exist.
  QWidget* context = m_services.context ? m_services.context() : nullptr;
  if (!context) co_return outcome;
  const AppLocalizations& l10n = AppLocalizations::of(context);
  const auto show = [context](const QString& text) { SnackBar::show(context, text); };
  switch (outcome) {
    case Outcome::verified:
      show(l10n.authActionEmailVerified());
      break;
    case Outcome::expired:
      show(verify ? l10n.authActionVerifyLinkExpired() : l10n.authActionResetLinkExpired());
      break;
    case Outcome::used:
      show(verify ? l10n.authActionVerifyLinkUsed() : l10n.authActionResetLinkUsed());
      break;
    case Outcome::foreignAccount:
      show(l10n.authActionLinkForAnotherAccount(QString::fromStdString(email)));
      break;
    case Outcome::failed:
      show(l10n.authActionLinkFailed());
      break;
    case Outcome::resetPageOpened:
    case Outcome::ignored:
    case Outcome::broughtToFront:
      break;
  }
  co_return outcome;
}

}  // namespace meridale
