#pragma once

#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/ui/auth/auth_action.h"
#include "app/ui/auth/auth_provider.h"
#include "app/ui/auth/multi_provider_screen.h"
#include "app/ui/auth/vell_email_form.h"

class QLabel;
class QVBoxLayout;

namespace meridale {

class AuthService;
class AuthStateActions;
class ResponsivePage;
class VellAuthButton;
class VellPhoneVerificationButton;

/// The body of the sign-in screens: the title block, the e-mail form (made anew for each
/// action), the line that switches between signing in and signing up, and under "OR" one
/// button per OAuth provider.
class VellLoginView : public QWidget {
  Q_OBJECT
 public:
  static inline const QColor kAccent{0xff, 0x95, 0x44};

  struct Options {
    AuthAction action = AuthAction::signIn;
    std::vector<AuthProvider> providers;
    bool showTitle = true;
    bool showAuthActionSwitch = true;
    WidgetBuilder signUpFooterBuilder;
    std::optional<QString> actionButtonLabel;
    std::optional<ActionButtonColors> actionButtonColors;
    std::function<void()> onTermsTap;
    std::function<void()> onPrivacyTap;
    bool isBusy = false;
    /// Upgrading the current anonymous account: the link texts.
    bool isLinking = false;
  };

  VellLoginView(AuthService& auth, Options options, QWidget* parent = nullptr);

  AuthAction currentAction() const { return m_action; }
  /// The owner's new action input.
  void setAction(AuthAction action);
  void setBusy(bool busy);
  /// The switch line's tap: sign in becomes sign up and back; nothing while busy.
  void switchAction();

  QLabel* outline() const { return m_outline; }
  QLabel* title() const { return m_title; }
  QLabel* switchLine() const { return m_switch; }
  VellEmailForm* emailForm() const { return m_emailForm; }
  const std::vector<VellAuthButton*>& authButtons() const { return m_authButtons; }
  QWidget* orRow() const { return m_orRow; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void buildForms();
  void refreshTexts();

  AuthService& m_auth;
  Options m_options;
  AuthAction m_action;
  QLabel* m_outline = nullptr;
  QLabel* m_title = nullptr;
  QWidget* m_formsHolder;
  QPointer<VellEmailForm> m_emailForm;
  QLabel* m_switch = nullptr;
  QWidget* m_orRow = nullptr;
  std::vector<VellAuthButton*> m_authButtons;
};

/// The login view in a ResponsivePage at breakpoint 800, at most 500 wide with 24 at either
/// side; its consent links open the product web site's terms and privacy pages.
class VellLoginScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBreakpoint = 800;
  static constexpr int kMaxContentWidth = 500;
  static constexpr int kSidePadding = 24;

  struct Options {
    AuthAction action = AuthAction::signIn;
    std::vector<AuthProvider> providers;
    bool showAuthActionSwitch = true;
    WidgetBuilder signUpFooterBuilder;
    bool isBusy = false;
    bool isLinking = false;
  };

  VellLoginScreen(AuthService& auth, Options options, QWidget* parent = nullptr);

  static void onOpenTermsOfService();
  static void onOpenPrivacyPolicy();

  VellLoginView* view() const { return m_view; }
  ResponsivePage* page() const { return m_page; }

 private:
  VellLoginView* m_view;
  ResponsivePage* m_page;
};

/// What the sign-in page shows: the login screen over the providers configured at start-up,
/// with the page's auth-state actions in scope. It starts in sign up when linking or asked to.
class VellSignInScreen : public MultiProviderScreen {
  Q_OBJECT
 public:
  struct Options {
    /// The page's handlers; put in scope for every flow below.
    AuthStateActions* actions = nullptr;
    bool isLinking = false;
    bool startWithSignUp = false;
    bool showAuthActionSwitch = true;
    WidgetBuilder signUpFooterBuilder;
    bool isBusy = false;
  };

  VellSignInScreen(AuthService& auth, Options options, QWidget* parent = nullptr);

  AuthAction action() const;
  VellLoginScreen* loginScreen() const;
  /// The owner's busy input.
  void setBusy(bool busy);

 protected:
  QWidget* buildContent() override;

 private:
  AuthService& m_auth;
  Options m_options;
};

/// The product web site's page at `path` ("/terms-and-conditions"); empty when the site is not
/// configured.
QUrl productWebsitePage(const QString& path);
/// The product web site's terms and privacy pages; invalid when the site is not configured.
QUrl termsPage();
QUrl privacyPage();

}  // namespace meridale
