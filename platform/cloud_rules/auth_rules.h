#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/cloud_rules/auth_error.h"

namespace meridale {

struct AuthUser;

/// The authentication service's rules, shared by the embedded accounts database and the
/// cloud server so both accept, refuse and word things alike.
namespace auth_rules {

constexpr std::size_t kMinimumPasswordLength = 6;
constexpr qint64 kVerificationCodeLifetimeMs = 3LL * 24 * 3600 * 1000;
constexpr qint64 kResetCodeLifetimeMs = 3600LL * 1000;
constexpr const char* kVerifyMode = "verifyEmail";
constexpr const char* kResetMode = "resetPassword";
constexpr const char* kActionLinkBase = "meridale://auth/action";
/// Length of a new account's uid.
constexpr int kUidLength = 28;

/// The error with `code` and the service's fixed message for it.
AuthError error(const char* code);
/// The refusal of a password try while wrong passwords hold the account, or this source's tries
/// at it, for `waitMs` more: "sign-in-locked", saying how long and that a reset lifts it.
AuthError signInLocked(qint64 waitMs);
/// The refusal of a mail while an hourly mail budget is spent for `waitMs` more:
/// "mail-limit-reached".
AuthError mailLimitReached(qint64 waitMs);
/// The error `code` as the service words it, with the wait a server told (0: none).
AuthError error(const std::string& code, qint64 retryAfterMs);
/// The address as accounts are keyed by: trimmed, lower case.
std::string normalizedEmail(const std::string& email);
/// Whether `email` looks like an address ("a@b.c") that mail can be sent to.
bool plausibleEmail(const std::string& email);
/// Throws "invalid-email" or "weak-password" for credentials no account may have.
void requireValidCredentials(const std::string& email, const std::string& password);
/// Throws "weak-password" for a password that is too short.
void requireStrongPassword(const std::string& password);
/// How secrets (session tokens, action codes) are kept: SHA-256, hex.
std::string secretHash(const QByteArray& secret);
/// A new account's uid.
std::string newUid();
/// The app's link for `code`: "meridale://auth/action?mode=…&oobCode=…".
std::string actionLink(const std::string& mode, const std::string& code);
/// The claims of an identity token of `user`, issued by `issuer` at `nowS` for
/// `lifetimeS`, whose session signed in at `authTimeS`.
nlohmann::ordered_json identityClaims(const AuthUser& user, const std::string& issuer, qint64 nowS,
                                      qint64 lifetimeS, qint64 authTimeS);

}  // namespace auth_rules
}  // namespace meridale
