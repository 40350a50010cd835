#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/auth/auth_provider.h"

namespace meridale {

class AuthFlow;
class AuthService;
class SettingsNavTile;
class SettingsNavTileSection;

/// The row label of a linked method: "Google", "Email" …, the id itself for an unknown one.
QString linkedProviderLabel(const QWidget* context, const std::string& providerId);
/// The row label of a method that can be linked, in sign-up wording for an anonymous user;
/// throws std::invalid_argument "Unknown provider: " and the id for an unknown one.
QString providerLabel(const QWidget* context, const std::string& providerId, bool anonymous);
/// The 24 px icon of a sign-in method: the brand glyph of an OAuth provider, else a kit icon.
QWidget* linkedProviderIcon(const QWidget* context, const std::string& providerId);

/// The sign-in methods linked to the account. With more than one, each row carries a clear icon
/// and unlinks its method after a confirmation; the last method can never be removed.
class LinkedProvidersRow : public QWidget {
  Q_OBJECT
 public:
  LinkedProvidersRow(AuthService& auth, std::vector<std::string> providerIds,
                     std::function<void()> onProviderUnlinked, QWidget* parent = nullptr);

  SettingsNavTileSection* section() const { return m_section; }
  const std::vector<SettingsNavTile*>& tiles() const { return m_tiles; }

  /// Asks, then unlinks `providerId`, refreshes the user's token and state and reports it.
  /// Authentication failures are swallowed.
  QCoro::Task<> _unlinkProvider(std::string providerId);
  void _toggleEdit(const std::string& providerId);

 private:
  QPointer<AuthService> m_auth;
  std::vector<std::string> m_providerIds;
  std::function<void()> m_onUnlinked;
  SettingsNavTileSection* m_section;
  std::vector<SettingsNavTile*> m_tiles;
};

/// The sign-in methods that can still be linked: an OAuth provider runs its link flow in
/// place (its failure shows below the section); e-mail and password opens the sign-in page.
class AvailableProvidersRow : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    std::vector<AuthProvider> providers;
    std::function<void()> onProviderLinked;
    /// None = "Add a sign in method".
    std::optional<QString> title;
    bool isAnonymous = false;
    /// Opens the e-mail linking page over the row; completes when it has closed.
    std::function<QCoro::Task<>(QWidget* context)> openEmailLinking;
  };

  AvailableProvidersRow(AuthService& auth, Options options, QWidget* parent = nullptr);

  SettingsNavTileSection* section() const { return m_section; }
  const std::vector<SettingsNavTile*>& tiles() const { return m_tiles; }
  /// The kept failure of an OAuth link flow.
  std::exception_ptr failure() const { return m_failure; }
  /// The error text shown for that failure; null without one.
  QWidget* errorText() const { return m_errorText; }

  /// Links a method that is not an OAuth provider, then refreshes the user's token and state.
  QCoro::Task<> connectProvider(AuthProvider provider);

 private:
  void build();
  void showFailure();
  void onFlowChanged(AuthFlow* flow);

  QPointer<AuthService> m_auth;
  Options m_options;
  SettingsNavTileSection* m_section = nullptr;
  std::vector<SettingsNavTile*> m_tiles;
  std::exception_ptr m_failure;
  QWidget* m_errorText = nullptr;
};

}  // namespace meridale
