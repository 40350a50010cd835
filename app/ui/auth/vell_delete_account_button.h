#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "packages/tamsel/completer.h"

namespace meridale {

class PrimaryButton;

/// The delete-account button of the profile screen: after the confirmation sheet it deletes
/// the user's data and account and ends the session. When the last sign-in is too old it asks
/// the user to sign in again and then deletes without asking a second time. A refused or
/// abandoned deletion leaves the session as it was and says so.
class VellDeleteAccountButton : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    /// The deletion with its sign-out; throws AuthError "requires-recent-login" when the user
    /// must sign in again first, or what refused it.
    std::function<QCoro::Task<>(QWidget* context)> deleteAccount;
    /// Asks the user to sign in again; true once they did.
    std::function<QCoro::Task<bool>(QWidget* context)> signInRequired;
  };

  explicit VellDeleteAccountButton(Options options, QWidget* parent = nullptr);

  bool isDeleting() const { return m_deleting; }
  PrimaryButton* button() const { return m_button; }

  /// Confirms (unless skipped), then deletes. While a deletion runs, another waits for it.
  QCoro::Task<> _deleteAccount(bool skipConfirmation = false);

 private:
  void setDeleting(bool deleting);

  Options m_options;
  PrimaryButton* m_button;
  bool m_deleting = false;
  std::optional<Completer<void>> m_running;
};

}  // namespace meridale
