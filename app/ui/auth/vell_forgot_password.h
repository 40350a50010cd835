#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>

#include "app/ui/auth/vell_error_text.h"

class QLabel;

namespace meridale {

class AuthService;
class Box;
class EmailInput;
class LinkButton;
class PrimaryButton;

/// The password-recovery form: an e-mail field and a button that sends the reset e-mail, then
/// the sent confirmation in their place until the view closes.
class VellForgotPasswordView : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    /// The e-mail field's text at start.
    QString initialEmail;
    /// What "Go back" does; empty = pop the current route.
    std::function<void()> onGoBack;
  };

  VellForgotPasswordView(AuthService& auth, Options options, QWidget* parent = nullptr);

  /// Sends the reset e-mail to `email`. A refusal of the service shows under the field; any
  /// other failure reaches the caller once loading has ended.
  QCoro::Task<> submit(QString email);

  /// Opens the view in a dialog over `context`'s window; "Go back" closes it.
  static void showDialog(QWidget* context, AuthService& auth, QString email);

  bool emailSent() const { return m_emailSent; }
  bool isLoading() const { return m_isLoading; }
  EmailInput* emailField() const { return m_email; }
  PrimaryButton* resetButton() const { return m_reset; }
  LinkButton* goBackButton() const { return m_goBack; }
  QLabel* sentText() const { return m_sent; }
  QLabel* hintText() const { return m_hint; }
  /// Says where the mail is kept when this computer cannot send it; hidden otherwise.
  QLabel* mailNotSentText() const { return m_mailNotSent; }
  /// The error box while the last send failed, else null.
  VellErrorText* errorText() const { return m_errorText; }

 private:
  static QCoro::Task<> send(QPointer<VellForgotPasswordView> view, QPointer<AuthService> auth,
                            QString email);
  void refresh();

  QPointer<AuthService> m_auth;
  Options m_options;
  bool m_emailSent = false;
  bool m_isLoading = false;
  std::exception_ptr m_exception;
  QLabel* m_hint;
  EmailInput* m_email;
  QLabel* m_sent;
  QLabel* m_mailNotSent;
  QWidget* m_errorSlot;
  QPointer<VellErrorText> m_errorText;
  PrimaryButton* m_reset;
  LinkButton* m_goBack;
};

/// The page at "/forgot-password": the recovery view framed by the page scaffold with the title
/// "Forgot Password", open whatever the sign-in state. It builds its view when first shown,
/// with `email` (the address typed on the sign-in page) in its field and the keys in it.
class VellForgotPasswordPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMargin = 24;

  /// `settings` is the open "settings" box.
  VellForgotPasswordPage(AuthService& auth, Box& settings, QString email = {},
                         QWidget* parent = nullptr);

  /// Null until the page is first shown.
  VellForgotPasswordView* view() const { return m_view; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build();

  AuthService& m_auth;
  Box& m_settings;
  QString m_email;
  VellForgotPasswordView* m_view = nullptr;
};

/// Stands over every screen for the restored-session notice; it draws nothing.
class SessionRestoreBanner : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSideInset = 12;
  static constexpr int kTopGap = 8;

  explicit SessionRestoreBanner(QWidget* parent = nullptr);
  /// Follows the session-restore state; whatever it is, nothing shows.
  void setSessionRestoreFailed(bool failed) { m_failed = failed; }
  QSize sizeHint() const override { return {0, 0}; }

 private:
  bool m_failed = false;
};

}  // namespace meridale
