/*
 * Keeps the signed-in user in a public field that tests set, and serves it to the code under test
 * through currentUser. signInAs and signOut change that field first and emit authStateChanged
 * afterwards, so a listener that reads back sees the new state. Writing the field directly, or
 * letting the read limit run out, changes what is read without a signal.
 */
#pragma once

#include <optional>
#include <stdexcept>

#include "platform/auth/auth_service.h"

namespace meridale::test {

/// An authentication service whose current user the test sets. Only `currentUser`, the state
/// stream and `signOut` work; everything else fails.
class FakeAuthService : public AuthService {
 public:
  /// The user `currentUser` reports.
  std::optional<AuthUser> user;
  /// Reports `user` this many times, then nobody: a session the server has ended.
  std::optional<int> readsBeforeSessionEnds;
  /// The error code `signOut` fails with; none signs out.
  std::optional<std::string> signOutFailure;
  // Counts attempts, not successes: a refused sign-out is counted too.
  int signOuts = 0;

  void signInAs(std::string uid, bool anonymous = false) {
    user = AuthUser{.uid = std::move(uid), .isAnonymous = anonymous};
    emit authStateChanged();
  }

  std::optional<AuthUser> currentUser() const override {
    // With a limit of 2 the first two reads give the user and the third gives nobody, while the
    // field itself stays set. Reads count only while a limit is set, and the counter never goes
    // back to zero.
    if (readsBeforeSessionEnds && m_reads++ >= *readsBeforeSessionEnds) return std::nullopt;
    return user;
  }
  QCoro::Task<void> signOut() override {
    ++signOuts;
    // The co_return below makes this a coroutine, so the error is kept in the task and surfaces
    // when it is awaited. The user stays signed in and nothing is emitted.
    if (signOutFailure) throw AuthError(*signOutFailure, "Sign-out refused.");
    user.reset();
    emit authStateChanged();
    co_return;
  }

  // Without co_await or co_return this is a plain function, as are the other unsupported ones: it
  // throws at the call itself, before there is a task to await.
  QCoro::Task<AuthUser> signInAnonymously() override { throw unsupported(); }
  QCoro::Task<AuthSignInResult> createUserWithEmailAndPassword(std::string, std::string) override {
    throw unsupported();
  }
  QCoro::Task<AuthSignInResult> signInWithEmailAndPassword(std::string, std::string) override {
    throw unsupported();
  }
  QCoro::Task<AuthSignInResult> signInWithProvider(std::string) override { throw unsupported(); }
  QCoro::Task<AuthUser> linkWithEmailAndPassword(std::string, std::string) override {
    throw unsupported();
  }
  QCoro::Task<AuthUser> linkWithProvider(std::string, ConfirmProviderLink) override {
    throw unsupported();
  }
  QCoro::Task<void> reauthenticateWithProvider(std::string) override { throw unsupported(); }
  QCoro::Task<AuthUser> unlink(std::string) override { throw unsupported(); }
  QCoro::Task<void> reauthenticateWithEmailAndPassword(std::string, std::string) override {
    throw unsupported();
  }
  QCoro::Task<void> sendEmailVerification() override { throw unsupported(); }
  QCoro::Task<void> sendPasswordResetEmail(std::string) override { throw unsupported(); }
  QCoro::Task<ActionCodeInfo> checkActionCode(std::string) override { throw unsupported(); }
  QCoro::Task<void> applyActionCode(std::string) override { throw unsupported(); }
  QCoro::Task<void> confirmPasswordReset(std::string, std::string) override { throw unsupported(); }
  QCoro::Task<void> reload() override { throw unsupported(); }
  QCoro::Task<std::string> getIdToken(bool) override { throw unsupported(); }
  QCoro::Task<void> deleteUser() override { throw unsupported(); }
  QCoro::Task<void> checkDeleteUser() override { throw unsupported(); }

 private:
  static std::logic_error unsupported() { return std::logic_error("not part of the fake"); }
  // Mutable because currentUser is const yet has to count its reads.
  mutable int m_reads = 0;
};

}  // namespace meridale::test
