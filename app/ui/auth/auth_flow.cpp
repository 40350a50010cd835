/*
 * Runs sign-in, sign-up, linking and reauthentication calls as detached coroutines and reports
 * their progress as states. AuthFlow gives each attempt a number, and AuthFlowRunner compares it
 * after each answer, so a result counts only while its flow lives and its number is the latest.
 * The states go through setStatus(), which stores, traces, signals and then calls the handlers
 * found above the owner. Those handlers may delete the flow, so code that runs after a state
 * change or a wait must not assume it still exists.
 */
#include "app/ui/auth/auth_flow.h"

#include <QWidget>

#include "app/l10n/sign_in_view_labels.h"
#include "app/ui/auth/profile_parts.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "platform/auth/auth_error.h"
#include "platform/auth/auth_service.h"

namespace meridale {

namespace {

// Reduces a status to its kind, the uid and an error text for the trace. An exception_ptr can only
// be inspected by rethrowing it; AuthError is caught first so that its code is used rather than a
// general message.
AuthFlowState traceOf(const AuthFlowStatus& status) {
  AuthFlowState state{.kind = status.kind};
  if (status.user) state.uid = status.user->uid;
  if (status.error) {
    try {
      std::rethrow_exception(status.error);
    } catch (const AuthError& error) {
      state.error = error.code();
    } catch (const std::exception& error) {
      state.error = error.what();
    } catch (...) {
      state.error = "unknown";
    }
  }
  return state;
}

constexpr const char* kProviderSignInCancelled = "web-context-canceled";

// Having no current user counts as not anonymous, so a sign-up then creates an account instead of
// linking.
bool currentUserIsAnonymous(const AuthService& auth) {
  const auto user = auth.currentUser();
  return user && user->isAnonymous;
}

// The person at the app says whether the provider account the browser answered with is theirs.
QCoro::Task<bool> confirmProviderLink(QPointer<QWidget> owner, QString account) {
  // With the owner gone there is no one to ask, and the link is declined.
  if (!owner) co_return false;
  const SignInViewLabels& labels = SignInViewLabels::of(owner);
  co_return co_await showProfileAlert(owner, labels.linkProviderAlertTitle(),
                                      labels.linkProviderAlertMessage(account),
                                      labels.confirmLinkButtonLabel(), labels.cancelLabel(), false);
}

bool reauthenticating(const QPointer<QWidget>& owner) {
  const AuthStateActions* actions = owner ? AuthStateActions::of(owner) : nullptr;
  return actions && actions->reauthenticate;
}

}  // namespace

AuthStateActions* AuthStateActions::of(const QWidget* widget) {
  return AncestorLookup::find<AuthStateActions>(widget);
}

// The flows' service calls: each checks, after every answer, that its flow still lives and
// that no cancel or newer attempt replaced it.
struct AuthFlowRunner {
  using Kind = AuthFlowStatus::Kind;

  // For example, attempt 1 is waiting when cancel() raises m_attempt to 2: the answer to 1 no
  // longer matches and is dropped. A deleted flow reads as null and fails the first test.
  static bool current(const QPointer<AuthFlow>& flow, quint64 attempt) {
    return flow && flow->m_attempt == attempt;
  }

  // The strings are taken by value because the coroutine outlives its caller. Service and action
  // are copied out of the flow before the first state change, so the call needs no flow to go on
  // and a later setAction() cannot alter the branch taken.
  static QCoro::Task<> email(QPointer<AuthFlow> flow, quint64 attempt, std::string email,
                             std::string password) {
    QPointer<AuthService> auth = flow->m_auth;
    const AuthAction action = flow->m_action;
    try {
      // A sign-up by an anonymous user links, so that user's uid is kept; with no user or a full
      // account it creates a new one. A plain sign-in does not link here, even for an anonymous
      // user.
      const bool linking = action == AuthAction::link ||
                           (action == AuthAction::signUp && currentUserIsAnonymous(*auth));
      if (action == AuthAction::signIn && reauthenticating(flow->m_owner)) {
        flow->setStatus({.kind = Kind::SigningIn});
        co_await auth->reauthenticateWithEmailAndPassword(email, password);
        if (current(flow, attempt))
          flow->setStatus({.kind = Kind::SignedIn, .user = auth->currentUser()});
      } else if (linking) {
        flow->setStatus({.kind = Kind::CredentialReceived});
        AuthUser linked = co_await auth->linkWithEmailAndPassword(email, password);
        if (current(flow, attempt))
          flow->setStatus({.kind = Kind::CredentialLinked, .user = linked});
      } else if (action == AuthAction::signUp) {
        flow->setStatus({.kind = Kind::SigningUp});
        AuthSignInResult created = co_await auth->createUserWithEmailAndPassword(email, password);
        if (current(flow, attempt))
          flow->setStatus({.kind = Kind::UserCreated, .user = created.user});
      } else {
        flow->setStatus({.kind = Kind::SigningIn});
        AuthSignInResult result = co_await auth->signInWithEmailAndPassword(email, password);
        if (current(flow, attempt))
          flow->setStatus(
              {.kind = result.isNewUser ? Kind::UserCreated : Kind::SignedIn, .user = result.user});
      }
    } catch (...) {
      // Failures of a replaced attempt are dropped just like its answers.
      if (current(flow, attempt)) flow->fail(std::current_exception());
    }
  }

  static QCoro::Task<> provider(QPointer<AuthFlow> flow, quint64 attempt) {
    QPointer<AuthService> auth = flow->m_auth;
    const std::string providerId = flow->m_providerId;
    // Unlike the e-mail path, an anonymous user links here whatever the action, unless the page
    // asked for reauthentication, which is tested first below.
    const bool linking = flow->m_action == AuthAction::link || currentUserIsAnonymous(*auth);
    const bool again = reauthenticating(flow->m_owner);
    try {
      // Linking and reauthentication also run as SigningIn here, which is the state in which
      // cancel() calls cancelProviderSignIn().
      flow->setStatus({.kind = Kind::SigningIn});
      if (again) {
        // Only the account's own provider identity proves it again.
        co_await auth->reauthenticateWithProvider(providerId);
        if (current(flow, attempt))
          flow->setStatus({.kind = Kind::SignedIn, .user = auth->currentUser()});
      } else if (linking) {
        const QPointer<QWidget> owner = flow->m_owner;
        AuthUser linked = co_await auth->linkWithProvider(
            providerId, [owner](std::string provider, std::optional<std::string> email) {
              // The question names the account's e-mail address or, without one, the provider. It
              // captures the owner and not the flow, so it can be asked without touching the flow.
              return confirmProviderLink(owner, QString::fromStdString(email.value_or(provider)));
            });
        if (current(flow, attempt))
          flow->setStatus({.kind = Kind::CredentialLinked, .user = linked});
      } else {
        AuthSignInResult result = co_await auth->signInWithProvider(providerId);
        if (current(flow, attempt))
          flow->setStatus(
              {.kind = result.isNewUser ? Kind::UserCreated : Kind::SignedIn, .user = result.user});
      }
    } catch (const AuthError& error) {
      // Cancelled in the app or declined at the provider: back to the start, no failure.
      if (error.code() == kProviderSignInCancelled) {
        // After cancel() the attempt is already out of date and the state already reset, so the
        // reset is not announced twice.
        if (current(flow, attempt)) flow->setStatus({});
      } else if (current(flow, attempt)) {
        flow->fail(std::current_exception());
      }
    } catch (...) {
      if (current(flow, attempt)) flow->fail(std::current_exception());
    }
  }
};

// The service is not owned: it is held by a pointer that turns null when the service is deleted,
// which the public calls check before using it.
AuthFlow::AuthFlow(AuthService& auth, AuthAction action, std::string providerId, QWidget* owner)
    : QObject(owner),
      m_auth(&auth),
      m_action(action),
      m_providerId(std::move(providerId)),
      m_owner(owner) {}

void AuthFlow::signInWithEmail(std::string email, std::string password) {
  if (!m_auth) return;
  // Raising the number makes an attempt still under way out of date, so a second call replaces the
  // first.
  startDetached(AuthFlowRunner::email(this, ++m_attempt, std::move(email), std::move(password)));
}

void AuthFlow::signInWithProvider() {
  if (!m_auth) return;
  startDetached(AuthFlowRunner::provider(this, ++m_attempt));
}

// The kind is read before the reset overwrites it. The number goes up before setStatus(), so
// handlers hear of the initial state when the old attempt can no longer report.
void AuthFlow::cancel() {
  if (m_auth && m_status.kind == AuthFlowStatus::Kind::SigningIn) m_auth->cancelProviderSignIn();
  ++m_attempt;
  setStatus({});
}

void AuthFlow::fail(std::exception_ptr error) {
  setStatus({.kind = AuthFlowStatus::Kind::AuthFailed, .error = std::move(error)});
}

void AuthFlow::setStatus(AuthFlowStatus status) {
  // Stored first, so that slots of statusChanged() read the new state from status().
  m_status = std::move(status);
  logFirebaseAuthState(traceOf(m_status));
  emit statusChanged();
  if (AuthStateActions* actions = m_owner ? AuthStateActions::of(m_owner) : nullptr) {
    // A handler may navigate away and delete the owner, and with it this flow.
    QPointer<AuthFlow> self = this;
    // Works on copies, because a handler may change the list or move the flow to another state
    // while the loop runs; the remaining handlers still get the change being reported.
    const auto handlers = actions->handlers;
    const AuthFlowStatus copy = m_status;
    for (const auto& handler : handlers) {
      if (!self) return;
      handler(*this, copy);
    }
  }
}

}  // namespace meridale
