#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include "app/pages/onboarding/session_page_services.h"
#include "app/routing/route_arguments.h"

namespace meridale {

class AuthFlow;
class AuthStateActions;
class KitCheckBox;
class VellSignInScreen;
class VellTextButton;
struct AuthFlowStatus;

/// "/sign-in": signing in, registering, or linking a sign-in method to the anonymous account.
/// The sign-in screen does the authentication; once it succeeds the page completes the
/// account in the cloud, starts the store and moves on to the user's next onboarding step.
class SignInPage : public QWidget {
  Q_OBJECT
 public:
  SignInPage(SessionPageServices services, SignInPageArgs args, QWidget* parent = nullptr);
  ~SignInPage() override;

  /// Completes the account after a successful authentication and navigates; a link goes
  /// back to the account settings after an alert.
  QCoro::Task<> next(bool isAnonymousLink = false);

  bool inProgress() const { return m_inProgress; }
  bool busy() const { return m_busy; }
  bool receivePromotionalMedia() const { return m_receivePromotionalMedia; }
  VellSignInScreen* signInScreen() const { return m_screen; }
  /// "Go Back", shown only when the router can go back.
  VellTextButton* goBackButton() const { return m_goBack; }
  /// The consent row of the registration form last built, if any.
  QWidget* consentRow() const { return m_consentRow; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void onFlowState(const AuthFlow& flow, const AuthFlowStatus& status);
  void onForgotPassword(const QString& email);
  void onGoBack();
  void setBusy(bool busy);
  void toggleConsent();
  QWidget* buildConsentRow();
  void refreshGoBack();
  void retranslate();
  void showFailure(const QString& message);
  /// The steps of `next` up to the navigation; throws what ends it unexpectedly.
  QCoro::Task<> completeAccount(bool isAnonymousLink);
  AppManager& store();

  SessionPageServices m_services;
  SignInPageArgs m_args;
  QPointer<AppManager> m_store;
  AuthStateActions* m_actions;
  VellSignInScreen* m_screen;
  VellTextButton* m_goBack;
  QPointer<QWidget> m_consentRow;
  QPointer<KitCheckBox> m_consentBox;
  bool m_inProgress = false;
  bool m_busy = false;
  bool m_receivePromotionalMedia = true;
  bool m_loggedOpen = false;
};

}  // namespace meridale
