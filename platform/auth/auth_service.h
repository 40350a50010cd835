#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "platform/auth/auth_error.h"
#include "platform/auth/auth_user.h"

namespace meridale {

/// What the code of a verification or reset link is for.
struct ActionCodeInfo {
  /// "verifyEmail" or "resetPassword".
  std::string mode;
  /// The address the link was mailed to.
  std::string email;
};

/// The authentication service as the app uses it. Every failure is an `AuthError` with the
/// service's error code; operations on the current user fail "no-current-user" without one.
class AuthService : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kPasswordProvider = "password";
  static constexpr const char* kGoogleProvider = "google.com";

  using QObject::QObject;

  /// The signed-in user, none when signed out.
  virtual std::optional<AuthUser> currentUser() const = 0;

  /// Calls `callback` with the current state first (from the event loop) and again on every
  /// sign-in and sign-out, while `context` lives. The connection ends the subscription.
  QMetaObject::Connection subscribeAuthState(
      QObject* context, std::function<void(const std::optional<AuthUser>&)> callback);

  /// Starts a new anonymous account and signs it in.
  virtual QCoro::Task<AuthUser> signInAnonymously() = 0;
  /// Creates an account with e-mail and password and signs it in; fails "invalid-email",
  /// "weak-password" or "email-already-in-use".
  virtual QCoro::Task<AuthSignInResult> createUserWithEmailAndPassword(std::string email,
                                                                       std::string password) = 0;
  /// Signs in; fails "INVALID_LOGIN_CREDENTIALS" alike for an unknown address and a wrong
  /// password.
  virtual QCoro::Task<AuthSignInResult> signInWithEmailAndPassword(std::string email,
                                                                   std::string password) = 0;
  /// Signs in with an OAuth provider such as Google through the browser, creating the account
  /// on its first sign-in; fails "unavailable" when this installation has no client for it,
  /// "web-context-canceled" when cancelled, "timeout" when the browser never answered,
  /// "account-exists-with-different-credential" when its address is an account's that signs
  /// in another way.
  virtual QCoro::Task<AuthSignInResult> signInWithProvider(std::string providerId) = 0;

  /// Adds e-mail and password to the current user (an anonymous one becomes permanent).
  virtual QCoro::Task<AuthUser> linkWithEmailAndPassword(std::string email,
                                                         std::string password) = 0;
  /// Asked before a provider's account is linked to the current user, with the provider and
  /// that account's e-mail address (when it gives one): whoever answered in the browser may
  /// not be the person at this app. True links it.
  using ConfirmProviderLink =
      std::function<QCoro::Task<bool>(std::string providerId, std::optional<std::string> email)>;
  /// Links an OAuth provider to the current user (an anonymous one becomes permanent), once
  /// `confirm` (when given) agrees; fails like signInWithProvider, "web-context-canceled" when
  /// `confirm` declines, "unverified-email" while the user's address is not proven,
  /// "provider-already-linked" when it has that provider and "credential-already-in-use" when
  /// the identity is another account's.
  virtual QCoro::Task<AuthUser> linkWithProvider(std::string providerId,
                                                 ConfirmProviderLink confirm = {}) = 0;
  /// Removes a sign-in method; fails "no-such-provider" when it is not linked.
  virtual QCoro::Task<AuthUser> unlink(std::string providerId) = 0;
  /// Proves again who the current user is; fails "user-mismatch" for another account.
  virtual QCoro::Task<void> reauthenticateWithEmailAndPassword(std::string email,
                                                               std::string password) = 0;
  /// Proves again who the current user is with an OAuth provider linked to the account;
  /// fails "user-mismatch" when someone else signs in, else like signInWithProvider.
  virtual QCoro::Task<void> reauthenticateWithProvider(std::string providerId) = 0;
  /// Ends a provider sign-in waiting for the browser, as "web-context-canceled".
  virtual void cancelProviderSignIn() {}

  /// Sends the current user's address a message with a verification link.
  virtual QCoro::Task<void> sendEmailVerification() = 0;
  /// Where this computer keeps the mails it cannot send (verification, reset), for the pages to
  /// say so; empty when mail goes out.
  virtual QString heldMailFolder() const { return {}; }
  /// Sends `email` a message with a password-reset link when it is an account's address; an
  /// unknown address succeeds too, with no message.
  virtual QCoro::Task<void> sendPasswordResetEmail(std::string email) = 0;
  /// Reads the code of a link without using it up; fails "invalid-action-code" for a code
  /// that is unknown or used, "expired-action-code" for one past its lifetime.
  virtual QCoro::Task<ActionCodeInfo> checkActionCode(std::string code) = 0;
  /// Applies the code of a verification link: the address becomes verified.
  virtual QCoro::Task<void> applyActionCode(std::string code) = 0;
  /// Applies the code of a reset link with the new password.
  virtual QCoro::Task<void> confirmPasswordReset(std::string code, std::string newPassword) = 0;

  /// Reads the current user's state again (verification, providers).
  virtual QCoro::Task<void> reload() = 0;
  /// A signed, expiring identity token of the current user for the application server.
  virtual QCoro::Task<std::string> getIdToken(bool forceRefresh = false) = 0;
  /// Deletes the current user and signs out; fails "requires-recent-login" when the last
  /// sign-in is too old (never for an anonymous user, who has nothing to sign in again with).
  virtual QCoro::Task<void> deleteUser() = 0;
  /// Fails exactly as deleteUser would ("no-current-user", "requires-recent-login"), without
  /// deleting anything, so the user's data can go first.
  virtual QCoro::Task<void> checkDeleteUser() = 0;
  /// Signs out; signing out while signed out does nothing.
  virtual QCoro::Task<void> signOut() = 0;

 signals:
  /// A user signed in or out.
  void authStateChanged();
  /// The service ended the session without this app asking (the password reset, the account
  /// deleted, the session revoked elsewhere); comes after the sign-out's authStateChanged.
  void sessionEnded();
};

}  // namespace meridale
