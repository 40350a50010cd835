#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/ui/auth/auth_provider.h"
#include "app/ui/auth/vell_email_form.h"

namespace meridale {

class AuthService;
class VellLoginView;

/// The sign-in methods of the current user that the app supports, in the order of the user's
/// methods, in the login view's sign-in mode without its title and switch. Its flows prove
/// again who the current user is; when one succeeds, `onSignedIn` runs with the view.
class VellReauthenticateView : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    std::vector<AuthProvider> providers;
    std::function<void(QWidget* context)> onSignedIn;
    std::optional<QString> actionButtonLabel;
    std::optional<ActionButtonColors> actionButtonColors;
  };

  VellReauthenticateView(AuthService& auth, Options options, QWidget* parent = nullptr);

  /// The providers shown; may be none.
  const std::vector<AuthProvider>& shownProviders() const { return m_shown; }
  /// The login view; null when no provider is shown.
  VellLoginView* loginView() const { return m_login; }

 private:
  std::vector<AuthProvider> m_shown;
  VellLoginView* m_login = nullptr;
};

/// The dialog body: "Verify that it's you", the view and Cancel, at most 400 wide.
class VellReauthenticateDialog : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 400;
  static constexpr double kRadius = 16;
  static constexpr qint64 kEnterMs = 100;

  VellReauthenticateDialog(AuthService& auth, VellReauthenticateView::Options options,
                           QWidget* parent = nullptr);

  VellReauthenticateView* view() const { return m_view; }

 private:
  VellReauthenticateView* m_view;
};

/// Asks the signed-in user of `auth` to sign in again over `context`'s window. The auth-state
/// handlers in scope at `context` also hear the dialog's flows. Returns the value the dialog
/// was closed with (`onSignedIn` closes it with true), false when cancelled, dismissed by a
/// click outside, or when nobody is signed in (the dialog then does not open).
QCoro::Task<bool> showVellReauthenticateDialog(
    QWidget* context, std::vector<AuthProvider> providers, AuthService& auth,
    std::function<void(QWidget* context)> onSignedIn, std::optional<QString> actionButtonLabel = {},
    std::optional<ActionButtonColors> actionButtonColors = {});

}  // namespace meridale
