#pragma once

#include <QObject>
#include <QPointer>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/auth/auth_action.h"
#include "app/utils/auth_state_log.h"
#include "platform/auth/auth_service.h"

class QWidget;

namespace meridale {

class AuthFlow;

/// Where a sign-in flow stands: initial, signing in or up, credential received or linked,
/// signed in, user created, or failed with its error.
struct AuthFlowStatus {
  using Kind = AuthFlowState::Kind;
  Kind kind = Kind::Uninitialized;
  /// The user of a signed-in, created or linked state.
  std::optional<AuthUser> user;
  /// The failure of a failed state.
  std::exception_ptr error;

  /// Signing in, signing up or linking: a call to the service is under way.
  bool isWorking() const {
    return kind == Kind::SigningIn || kind == Kind::SigningUp || kind == Kind::CredentialReceived;
  }
};

/// The handlers a page puts in scope for the flows of the sign-in views below it: each hears
/// every state change of every flow, and a forgot-password action replaces the built-in one.
/// Provide it with AncestorLookup::provide on the page (a dialog provides its caller's).
class AuthStateActions : public QObject {
  Q_OBJECT
 public:
  using Handler = std::function<void(const AuthFlow& flow, const AuthFlowStatus& status)>;

  using QObject::QObject;

  std::vector<Handler> handlers;
  /// Called with the e-mail field's text; empty = the built-in forgot-password screen.
  std::function<void(const QString& email)> forgotPassword;
  /// The flows below prove again who the current user is instead of signing in: another
  /// account's credentials fail "user-mismatch" and change nobody's session.
  bool reauthenticate = false;

  /// The actions in scope at `widget`, or none.
  static AuthStateActions* of(const QWidget* widget);
};

/// One sign-in flow of one provider and action. It runs the service call, moves through its
/// states, writes each change to the console trace and tells the actions in scope at its
/// owner. A late answer after cancel() or the flow's end is dropped.
class AuthFlow : public QObject {
  Q_OBJECT
 public:
  /// `owner` is where the actions in scope are looked up; the flow dies with it.
  AuthFlow(AuthService& auth, AuthAction action, std::string providerId, QWidget* owner);

  const AuthFlowStatus& status() const { return m_status; }
  AuthAction action() const { return m_action; }
  void setAction(AuthAction action) { m_action = action; }
  const std::string& providerId() const { return m_providerId; }
  AuthService& auth() const { return *m_auth; }

  /// Signs in, signs up or links with e-mail and password, by the action: sign in; sign up
  /// (linking an anonymous current user, keeping its uid); link.
  void signInWithEmail(std::string email, std::string password);
  /// Signs in or links with the flow's OAuth provider: linking when the action is link or
  /// the current user is anonymous.
  void signInWithProvider();
  /// Returns to the initial state; the answer of a call under way is dropped.
  void cancel();

 signals:
  void statusChanged();

 private:
  friend struct AuthFlowRunner;
  void setStatus(AuthFlowStatus status);
  void fail(std::exception_ptr error);

  QPointer<AuthService> m_auth;
  AuthAction m_action;
  std::string m_providerId;
  QPointer<QWidget> m_owner;
  AuthFlowStatus m_status;
  quint64 m_attempt = 0;
};

}  // namespace meridale
