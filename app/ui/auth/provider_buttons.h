#pragma once

#include <QPointer>
#include <QWidget>

#include "app/ui/auth/auth_action.h"
#include "app/ui/auth/auth_provider.h"
#include "app/ui/settings_tiles/vell_icon_loading_button.h"

namespace meridale {

class AuthFlow;
class AuthService;
class Spinner;

/// The logo glyph of a provider in the FontAwesome font (Debian's fonts-font-awesome): Google
/// and Apple; throws std::invalid_argument "Unknown providerId " and the id for any other.
QString resolveProviderButtonGlyph(const std::string& providerId);
/// The font the provider glyphs are drawn in, at `pixelSize`.
QFont providerGlyphFont(int pixelSize);

/// The square icon button of an OAuth provider under the e-mail form: its own flow for the
/// view's action, a spinner while signing in, and no reaction to taps while the owner is busy.
class VellAuthButton : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kIconSize = 24;

  struct Options {
    AuthProvider provider;
    AuthAction action = AuthAction::signIn;
    bool isBusy = false;
    QMargins insets{12, 12, 12, 12};
  };

  VellAuthButton(AuthService& auth, Options options, QWidget* parent = nullptr);

  AuthFlow* flow() const { return m_flow; }
  VellIconLoadingButton* button() const { return m_button; }
  void setBusy(bool busy);
  bool isBusy() const { return m_options.isBusy; }

 private:
  void refresh();
  VellIconLoadingButton::Options buttonOptions();

  Options m_options;
  AuthFlow* m_flow;
  VellIconLoadingButton* m_button;
};

/// The 48 by 48 provider-logo square that the account page links a provider with. It shows a
/// spinner while the attached flow signs in, until it links, signs in, fails or is cancelled.
/// A tap calls `onTap`; which call that makes is the attached flow's business.
class VellOAuthProviderButtonBase : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSize = 48;
  static constexpr int kRadius = 6;
  static constexpr int kSpinnerBox = 19;
  // The compact look: the small icon box of the other sign-in method rows.
  static constexpr int kCompactSize = 32;
  static constexpr int kCompactRadius = 8;
  static constexpr int kCompactGlyph = 24;
  static constexpr int kCompactSpinnerBox = 16;

  struct Options {
    AuthProvider provider;
    QString label;  // drawn nowhere: the account page passes none
    bool isLoading = false;
    std::function<void()> onTap;
    // Drawn as the rows of other sign-in methods draw their icon (the logo in the text colour
    // on a 32 square of the surface-container colour), so a list of methods matches.
    bool compact = false;
  };

  explicit VellOAuthProviderButtonBase(Options options, QWidget* parent = nullptr);

  /// Follows `flow`'s states from now on, replacing the flow followed before.
  void attach(AuthFlow* flow);
  /// The owner's loading input; replaces the value the flow set.
  void setLoading(bool loading);
  bool isLoading() const { return m_isLoading; }
  const AuthProvider& provider() const { return m_options.provider; }

  int side() const { return m_options.compact ? kCompactSize : kSize; }
  QSize sizeHint() const override { return {side(), side()}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void onFlowChanged();

  Options m_options;
  bool m_isLoading;
  QPointer<AuthFlow> m_flow;
  QMetaObject::Connection m_flowConnection;
  Spinner* m_spinner;
};

/// The phone sign-in button: its label in a primary-coloured border. Built into the login view
/// but never shown, since no phone provider is registered.
class VellPhoneVerificationButton : public QWidget {
  Q_OBJECT
 public:
  VellPhoneVerificationButton(AuthService& auth, AuthAction action, QString label,
                              QWidget* parent = nullptr);
  AuthFlow* flow() const { return m_flow; }

 private:
  AuthFlow* m_flow;
};

}  // namespace meridale
