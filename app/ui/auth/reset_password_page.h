#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>

#include "app/ui/auth/auth_fields.h"

class QLabel;

namespace meridale {

class AuthService;
class Box;
class LinkButton;
class PrimaryButton;
class VellErrorText;

/// The page a password-reset link opens: a new password, entered twice with the sign-up form's
/// fields and checks, then the reset and a sign-in with the new password.
class ResetPasswordPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMargin = 24;

  struct Options {
    /// The code of the reset link and the address it was mailed to.
    QString code;
    QString email;
    /// Runs once signed in with the new password (the account's start-up); false when it
    /// failed, which the page reports.
    std::function<QCoro::Task<bool>()> finishSignIn;
    /// Leads on once signed in.
    std::function<void()> onDone;
  };

  /// `settings` is the open "settings" box.
  ResetPasswordPage(AuthService& auth, Box& settings, Options options, QWidget* parent = nullptr);

  /// Resets the password to `password` and signs in with it.
  QCoro::Task<> submit(QString password);

  bool isLoading() const { return m_isLoading; }
  bool isDone() const { return m_done; }
  VellPasswordInput* passwordField() const { return m_password; }
  VellPasswordInput* confirmField() const { return m_confirm; }
  PrimaryButton* saveButton() const { return m_save; }
  /// The message of the last failure, empty when none.
  QString failureText() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  static QCoro::Task<> reset(QPointer<ResetPasswordPage> page, QPointer<AuthService> auth,
                             QString password);
  void build();
  void refresh();
  void fail(std::exception_ptr error);

  QPointer<AuthService> m_auth;
  Box& m_settings;
  Options m_options;
  bool m_built = false;
  bool m_isLoading = false;
  bool m_done = false;
  std::exception_ptr m_exception;
  QString m_failure;
  AuthForm m_form;
  VellPasswordInput* m_password = nullptr;
  VellPasswordInput* m_confirm = nullptr;
  QWidget* m_errorSlot = nullptr;
  QLabel* m_failureLabel = nullptr;
  QPointer<VellErrorText> m_errorText;
  PrimaryButton* m_save = nullptr;
};

}  // namespace meridale
