#pragma once

#include <QPointer>
#include <QWidget>

#include "app/ui/auth/profile_services.h"

namespace meridale {

class AuthStateActions;
class Box;
class VellProfileScreen;

/// "/settings/account": the signed-in user's profile, sign-in methods and account actions.
/// Its forgot-password action opens "/forgot-password"; the sign-out that ends a deleted
/// account shows "/welcome" itself.
class AccountPage : public QWidget {
  Q_OBJECT
 public:
  /// `settings` is the open "settings" box. An empty `openEmailLinking` opens "/sign-in" in
  /// linking mode.
  AccountPage(Box& settings, ProfileServices services, QWidget* parent = nullptr);

  VellProfileScreen* profileScreen() const { return m_screen; }
  AuthStateActions* actions() const { return m_actions; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  Box& m_settings;
  ProfileServices m_services;
  AuthStateActions* m_actions = nullptr;
  VellProfileScreen* m_screen = nullptr;
  bool m_logged = false;
};

}  // namespace meridale
