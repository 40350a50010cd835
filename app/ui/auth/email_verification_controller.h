#pragma once

#include <QObject>
#include <QPointer>
#include <memory>

#include <QCoro/QCoroTask>

namespace meridale {

class AppLifecycle;
class AuthService;

/// Where the current user's e-mail verification stands, as the account page's banner shows it.
enum class EmailVerificationState {
  unresolved,
  unverified,
  sending,
  sent,
  pending,
  verified,
  dismissed,
  failed
};

/// Follows whether the current user's address is verified: it starts from the current user,
/// reloads the user on every return to the foreground and sends the verification e-mail.
class EmailVerificationController : public QObject {
  Q_OBJECT
 public:
  /// `lifecycle` may be null: then only sending and setState change the state.
  EmailVerificationController(AuthService& auth, std::shared_ptr<AppLifecycle> lifecycle,
                              QObject* parent = nullptr);
  ~EmailVerificationController() override;

  EmailVerificationState state() const { return m_state; }
  void setState(EmailVerificationState state);

  /// Sending, then sent (this desktop never waits in pending), or failed when the service
  /// refused.
  QCoro::Task<> sendVerificationEmail();
  /// Reads the user again: verified or unverified, unresolved without a user or address.
  QCoro::Task<> reload();

 signals:
  void stateChanged(EmailVerificationState state);

 private:
  EmailVerificationState stateOfCurrentUser() const;

  QPointer<AuthService> m_auth;
  std::shared_ptr<AppLifecycle> m_lifecycle;
  int m_observer = 0;
  EmailVerificationState m_state;
};

}  // namespace meridale
