#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>

namespace meridale {

class AuthService;

/// Acts on the links of verification and reset mails that the desktop hands the app: applies
/// a verification, opens the new-password page for a reset, and says plainly when a link has
/// expired, was used, or belongs to another account than the one signed in (which it leaves
/// alone).
class AuthActionHandler : public QObject {
  Q_OBJECT
 public:
  enum class Outcome {
    /// Not an account link: logged, and the user told the link cannot be opened.
    ignored,
    /// "meridale://open": the window has come to the front, which is all it asks.
    broughtToFront,
    verified,
    resetPageOpened,
    expired,
    used,
    foreignAccount,
    failed,
  };

  struct Services {
    /// The authentication service of the moment; null while there is none.
    std::function<AuthService*()> auth;
    /// Where messages show (the app's root view); null shows none.
    std::function<QWidget*()> context;
    /// Opens the new-password page for a reset code mailed to `email`.
    std::function<void(const QString& code, const QString& email)> openResetPage;
  };

  explicit AuthActionHandler(Services services, QObject* parent = nullptr);

  /// Acts on `link`; what came of it.
  QCoro::Task<Outcome> open(QString link);

 private:
  Services m_services;
};

}  // namespace meridale
