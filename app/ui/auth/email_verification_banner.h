#pragma once

#include <QWidget>
#include <memory>

#include "app/ui/auth/email_verification_controller.h"

namespace meridale {

class AppLifecycle;
class AuthService;

/// The account page's card for an unverified address: its state, and a button that sends the
/// verification e-mail again or, once sent, dismisses the card. Empty while the state is
/// unresolved, verified or dismissed.
class EmailVerificationBanner : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 16;
  static constexpr double kTint = 0.1;

  EmailVerificationBanner(AuthService& auth, std::shared_ptr<AppLifecycle> lifecycle,
                          QWidget* parent = nullptr);

  EmailVerificationController* controller() const { return m_controller; }
  EmailVerificationState verificationState() const { return m_controller->state(); }
  /// The card, or null while nothing shows.
  QWidget* card() const { return m_card; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void redraw();

  EmailVerificationController* m_controller;
  QWidget* m_card = nullptr;
};

}  // namespace meridale
