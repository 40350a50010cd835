/*
 * Keeps one verification state and announces its changes through stateChanged. The state starts
 * from the user the service already holds; afterwards sendVerificationEmail() and reload() run as
 * coroutines that may outlast this object, so both keep a QPointer to it and check that before
 * touching members again after a wait.
 */
#include "app/ui/auth/email_verification_controller.h"

#include "app/utils/wall_clock_environment.h"
#include "packages/tamsel/detached_task.h"
#include "platform/auth/auth_service.h"

namespace meridale {

EmailVerificationController::EmailVerificationController(AuthService& auth,
                                                         std::shared_ptr<AppLifecycle> lifecycle,
                                                         QObject* parent)
    : QObject(parent), m_auth(&auth), m_lifecycle(std::move(lifecycle)) {
  m_state = stateOfCurrentUser();
  if (m_lifecycle) {
    // The lifecycle is shared and can outlive the controller, so the observer holds a weak
    // pointer.
    QPointer<EmailVerificationController> self = this;
    m_observer = m_lifecycle->addObserver([self](AppLifecycleState state) {
      if (self && state == AppLifecycleState::resumed) startDetached(self->reload());
    });
  }
}

EmailVerificationController::~EmailVerificationController() {
  // Zero stands for no registered observer.
  if (m_lifecycle && m_observer) m_lifecycle->removeObserver(m_observer);
}

EmailVerificationState EmailVerificationController::stateOfCurrentUser() const {
  const auto user = m_auth ? m_auth->currentUser() : std::nullopt;
  if (!user || !user->email) return EmailVerificationState::unresolved;
  return user->emailVerified ? EmailVerificationState::verified
                             : EmailVerificationState::unverified;
}

void EmailVerificationController::setState(EmailVerificationState state) {
  // Setting the same state again emits nothing, which spares the banner a rebuild.
  if (m_state == state) return;
  m_state = state;
  emit stateChanged(state);
}

QCoro::Task<> EmailVerificationController::sendVerificationEmail() {
  QPointer<EmailVerificationController> self = this;
  QPointer<AuthService> auth = m_auth;
  if (!auth) co_return;
  setState(EmailVerificationState::sending);
  bool sent = true;
  try {
    co_await auth->sendEmailVerification();
  } catch (...) {
    sent = false;
  }
  if (!self) co_return;
  setState(sent ? EmailVerificationState::sent : EmailVerificationState::failed);
}

QCoro::Task<> EmailVerificationController::reload() {
  QPointer<EmailVerificationController> self = this;
  QPointer<AuthService> auth = m_auth;
  if (!auth || !auth->currentUser()) {
    setState(EmailVerificationState::unresolved);
    co_return;
  }
  try {
    co_await auth->reload();
  } catch (...) {
    // A user gone meanwhile reads as unresolved below.
  }
  // This replaces whatever state stood before: after a dismissal, a still unverified user goes
  // back to unverified and the card returns.
  if (self) setState(stateOfCurrentUser());
}

}  // namespace meridale
