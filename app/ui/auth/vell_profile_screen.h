#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/auth/multi_provider_screen.h"
#include "app/ui/auth/profile_services.h"
#include "platform/auth/auth_user.h"

class QVBoxLayout;

namespace meridale {

class AppManager;
class AvailableProvidersRow;
class LinkedProvidersRow;
class RebuildScope;
class RebuildScopeKey;
class VellUserAvatar;
class VellUserDisplayName;

/// The body of the account page: the user's picture, name and address, the banner of an
/// unverified address, the linked and the linkable sign-in methods (rebuilt together after a
/// link or unlink), and for a registered user Copy User ID and the delete block, for an
/// anonymous one the invitation to register. Without a signed-in user and a loaded account it
/// shows only a note.
class VellProfileScreen : public MultiProviderScreen {
  Q_OBJECT
 public:
  static constexpr int kMaxWidth = 500;
  static constexpr int kMargin = 16;
  static constexpr double kAvatarSize = 120;

  struct Options {
    ProfileServices services;
    /// Views placed after the provider rows; built with the page.
    std::function<std::vector<QWidget*>()> children;
  };

  explicit VellProfileScreen(Options options, QWidget* parent = nullptr);

  /// The configured providers the user may still link, in configured order.
  std::vector<AuthProvider> getAvailableProviders(const AuthUser& user) const;
  /// The ids of the user's sign-in methods, in linking order.
  static std::vector<std::string> linkedSignInMethodIds(const AuthUser& user);

  VellUserAvatar* avatar() const;
  VellUserDisplayName* displayName() const;
  RebuildScope* linkedScope() const;
  RebuildScope* availableScope() const;
  /// The linked methods' row as last built; null when it shows nothing.
  LinkedProvidersRow* linkedRow() const;
  AvailableProvidersRow* availableRow() const;
  /// Where the delete-account button goes; null for an anonymous user.
  QVBoxLayout* deleteSlot() const { return m_deleteSlot; }
  const ProfileServices& services() const { return m_services; }

  /// Copies the account id to the clipboard and says so.
  void copyUserId();
  /// Asks the user to sign in again before the deletion; true once they did.
  QCoro::Task<bool> reauthenticateForDeletion(QWidget* context);

 protected:
  QWidget* buildContent() override;

 private:
  QWidget* buildPage();
  QWidget* buildNote();

  ProfileServices m_services;
  QPointer<AppManager> m_store;
  std::function<std::vector<QWidget*>()> m_children;
  QPointer<VellUserAvatar> m_avatar;
  QPointer<VellUserDisplayName> m_displayName;
  QPointer<RebuildScope> m_linkedScope;
  QPointer<RebuildScope> m_availableScope;
  QVBoxLayout* m_deleteSlot = nullptr;
};

}  // namespace meridale
