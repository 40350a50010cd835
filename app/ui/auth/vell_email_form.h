#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "app/ui/auth/auth_action.h"
#include "app/ui/auth/auth_fields.h"
#include "app/ui/auth/auth_provider.h"
#include "app/ui/auth/vell_error_text.h"

class QLabel;
class QVBoxLayout;

namespace meridale {

class AuthFlow;
class AuthService;
class LinkButton;
class PrimaryButton;

/// Builds an element the form places under its password fields.
using WidgetBuilder = std::function<QWidget*()>;

/// The colours of a submit button that names a grave action ("Delete account").
struct ActionButtonColors {
  QColor background;
  QColor foreground;
};

/// The inputs of the e-mail form.
struct EmailFormOptions {
  AuthAction action = AuthAction::signIn;
  AuthProvider provider{AuthProvider::Kind::email, "password"};
  /// Replaces "Sign in" on the submit button of the sign-in form.
  std::optional<QString> actionButtonLabel;
  /// Replaces the submit button's own colours in the sign-in form.
  std::optional<ActionButtonColors> actionButtonColors;
  /// The consent sentence's links; without one its name is plain text.
  std::function<void()> onTermsTap;
  std::function<void()> onPrivacyTap;
  /// Placed under the password fields in sign up and link.
  WidgetBuilder signUpFooterBuilder;
  /// The owner is working: inputs locked, the submit button spins.
  bool isBusy = false;
};

/// The link to password recovery under the sign-in form's password field: the owner's
/// forgot-password action with the typed e-mail, else the "/forgot-password" page.
class VellForgotPasswordButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kTextSize = 13;
  static inline const QColor kAccent{0xff, 0x95, 0x44};

  VellForgotPasswordButton(AuthService& auth, std::function<QString()> email,
                           QWidget* parent = nullptr);
  void setBusy(bool busy) { m_busy = busy; }
  LinkButton* link() const { return m_link; }
  /// What a press does.
  void activate();

 private:
  QPointer<AuthService> m_auth;
  std::function<QString()> m_email;
  bool m_busy = false;
  LinkButton* m_link;
};

/// The fields, buttons and texts of the e-mail form; see VellEmailForm.
class SignInFormContent : public QWidget {
  Q_OBJECT
 public:
  static constexpr char16_t kTermsMarker = 0x0001;
  static constexpr char16_t kPrivacyMarker = 0x0002;

  SignInFormContent(AuthFlow& flow, const EmailFormOptions& options, QWidget* parent = nullptr);

  /// Validates and hands the trimmed e-mail and the password (`password`, else the password
  /// field's text, untrimmed) to the flow.
  void submit(std::optional<QString> password = std::nullopt);
  /// The submit button's label for the flow's action.
  QString chooseButtonLabel() const;
  /// The consent sentence as rich text with the terms and privacy links.
  QString buildConsentSpans() const;
  void onOpenTerms();
  void onOpenPrivacy();
  void setBusy(bool busy);

  EmailInput* emailField() const { return m_email; }
  VellPasswordInput* passwordField() const { return m_password; }
  VellPasswordInput* confirmField() const { return m_confirm; }
  VellForgotPasswordButton* forgotPasswordButton() const { return m_forgot; }
  PrimaryButton* submitButton() const { return m_submit; }
  QLabel* consentLabel() const { return m_consent; }
  QWidget* footer() const { return m_footer; }
  /// The error box while the flow has failed, else null.
  VellErrorText* errorText() const { return m_errorText; }

 private:
  void onFlowChanged();
  void refreshSubmit();
  void applyBusy();

  AuthFlow& m_flow;
  EmailFormOptions m_options;
  AuthForm m_form;
  EmailInput* m_email;
  VellPasswordInput* m_password;
  VellPasswordInput* m_confirm = nullptr;
  VellForgotPasswordButton* m_forgot = nullptr;
  QWidget* m_errorSlot;
  QPointer<VellErrorText> m_errorText;
  QWidget* m_footer = nullptr;
  PrimaryButton* m_submit;
  QLabel* m_consent = nullptr;
};

/// The e-mail and password form of signing in, signing up and linking. It owns one flow for
/// its provider and action; the flow's failures show in the form's error slot.
class VellEmailForm : public QWidget {
  Q_OBJECT
 public:
  VellEmailForm(AuthService& auth, EmailFormOptions options, QWidget* parent = nullptr);

  AuthFlow* flow() const { return m_flow; }
  SignInFormContent* content() const { return m_content; }
  AuthAction action() const;
  void setBusy(bool busy) { m_content->setBusy(busy); }

 private:
  AuthFlow* m_flow;
  SignInFormContent* m_content;
};

}  // namespace meridale
