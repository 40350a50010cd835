/*
 * Words the authentication refusals, checks and normalizes credentials, and derives the uids,
 * secret hashes, action links and token claims that accounts need. The functions keep no state of
 * their own beyond constant tables and a compiled pattern. Checks report failure by throwing an
 * AuthError built by the error overloads, which take their text from one table unless a known wait
 * makes a more exact text possible.
 */
#include "platform/cloud_rules/auth_rules.h"

#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <string_view>

#include "platform/cloud_rules/auth_crypto.h"
#include "platform/cloud_rules/auth_user.h"
#include "platform/mail/mail_message.h"

namespace meridale::auth_rules {

namespace {

// "1 minute", "12 minutes": a wait rounded up to whole minutes.
std::string minutesText(qint64 waitMs) {
  // Adding 59,999 before the division rounds up: 60,000 ms gives 1 and 60,001 ms gives 2. A wait
  // of 0 would divide to 0, so the result is raised to at least 1.
  const qint64 minutes = std::max<qint64>(1, (waitMs + 59'999) / 60'000);
  return std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

}  // namespace

// The wait goes into the error twice: rounded up in the text for people, and exact in retryAfterMs
// for code.
AuthError signInLocked(qint64 waitMs) {
  return AuthError("sign-in-locked",
                   "Too many wrong passwords were tried for this account. Try again in " +
                       minutesText(waitMs) + ", or reset the password by email to sign in at once.",
                   waitMs);
}

AuthError mailLimitReached(qint64 waitMs) {
  return AuthError(
      "mail-limit-reached",
      "Too many emails were asked for in the last hour. Try again in " + minutesText(waitMs) + ".",
      waitMs);
}

// Only these two codes carry a wait. For another code, or a wait of 0 or less, the table's text is
// used and retryAfterMs stays 0, so error("timeout", 5000) reports no wait.
AuthError error(const std::string& code, qint64 retryAfterMs) {
  if (retryAfterMs > 0 && code == "sign-in-locked") return signInLocked(retryAfterMs);
  if (retryAfterMs > 0 && code == "mail-limit-reached") return mailLimitReached(retryAfterMs);
  return error(code.c_str());
}

AuthError error(const char* code) {
  struct Entry {
    const char* code;
    const char* message;
  };
  // Codes are matched exactly, case included. The entries for "sign-in-locked" and
  // "mail-limit-reached" serve calls that know no wait and therefore say "later".
  static constexpr Entry kMessages[] = {
      {"invalid-email", "The email address is badly formatted."},
      {"weak-password", "Password should be at least 6 characters"},
      {"email-already-in-use", "The email address is already in use by another account."},
      {"user-not-found",
       "There is no user record corresponding to this identifier. The user may have been "
       "deleted."},
      {"wrong-password", "The password is invalid or the user does not have a password."},
      {"no-current-user", "No user currently signed in."},
      {"user-mismatch",
       "The supplied credentials do not correspond to the previously signed in user."},
      {"provider-already-linked",
       "User can only be linked to one identity for the given provider."},
      {"no-such-provider", "User was not linked to an account with the given provider."},
      {"missing-email", "The user has no email address."},
      {"invalid-action-code",
       "The action code is invalid. This can happen if the code is malformed, expired, or has "
       "already been used."},
      {"expired-action-code", "The action code has expired."},
      {"requires-recent-login",
       "This operation is sensitive and requires recent authentication. Log in again before "
       "retrying this request."},
      {"unavailable", "This sign-in method is not available in this version."},
      {"INVALID_LOGIN_CREDENTIALS", "The supplied auth credential is incorrect or has expired."},
      {"too-many-requests",
       "Access to this account has been temporarily disabled after too many attempts. Try "
       "again later."},
      {"sign-in-locked",
       "Too many wrong passwords were tried for this account. Try again later, or reset the "
       "password by email to sign in at once."},
      {"mail-limit-reached", "Too many emails were asked for in the last hour. Try again later."},
      {"internal-error", "The account database could not be used."},
      {"invalid-credential", "The supplied auth credential is malformed or has expired."},
      {"account-exists-with-different-credential",
       "An account already exists with the same email address but different sign-in "
       "credentials. Sign in using a provider associated with this email address."},
      {"credential-already-in-use",
       "This credential is already associated with a different user account."},
      {"unverified-email",
       "Verify this account's email address before linking another sign-in method to it."},
      {"web-context-canceled", "The sign-in was cancelled."},
      {"timeout", "The sign-in was not finished in the browser in time. Please try again."},
      {"web-context-unsupported", "No web browser could be opened to sign in."},
      {"network-request-failed", "The sign-in provider could not be reached."},
  };
  // The string_view makes this compare characters; two plain char pointers would be compared by
  // address.
  for (const auto& entry : kMessages)
    if (std::string_view(entry.code) == code) return AuthError(code, entry.message);
  // An unlisted code serves as its own message, so the caller still learns which failure it was.
  return AuthError(code, code);
}

std::string normalizedEmail(const std::string& email) {
  return QString::fromStdString(email).trimmed().toLower().toStdString();
}

bool plausibleEmail(const std::string& email) {
  static const QRegularExpression kPattern(R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)");
  // The mailer's grammar too: an address it would refuse is no account's.
  return plainMailAddress(email) && kPattern.match(QString::fromStdString(email)).hasMatch();
}

void requireValidCredentials(const std::string& email, const std::string& password) {
  // The address is checked first, so when both are bad the caller gets "invalid-email".
  if (!plausibleEmail(email)) throw error("invalid-email");
  requireStrongPassword(password);
}

void requireStrongPassword(const std::string& password) {
  if (password.size() < kMinimumPasswordLength) throw error("weak-password");
}

// No salt is mixed in: the same secret gives the same 64 hex digits each time, so a presented
// secret can be matched by hashing it again.
std::string secretHash(const QByteArray& secret) {
  return AuthCrypto::sha256(secret).toHex().toStdString();
}

// A token is 32 random bytes written as 43 base64url characters. The first 28 are kept, at 6 bits
// each, which leaves 168 random bits.
std::string newUid() { return AuthCrypto::randomToken().left(kUidLength).toStdString(); }

// Both parts are joined without percent-encoding, so they must already be fit for a URL, as the
// base64url text of randomToken is.
std::string actionLink(const std::string& mode, const std::string& code) {
  return std::string(kActionLinkBase) + "?mode=" + mode + "&oobCode=" + code;
}

nlohmann::ordered_json identityClaims(const AuthUser& user, const std::string& issuer, qint64 nowS,
                                      qint64 lifetimeS, qint64 authTimeS) {
  // Times are in seconds: nowS 1000 with lifetimeS 3600 expires at 4600. auth_time is separate
  // from iat, so a token issued later in a session can still tell when its user signed in. The
  // anonymous flag wins over linked providers, and the empty check must come before front(), which
  // is undefined on an empty list.
  nlohmann::ordered_json claims = {
      {"iss", issuer},
      {"sub", user.uid},
      {"user_id", user.uid},
      {"iat", nowS},
      {"exp", nowS + lifetimeS},
      {"auth_time", authTimeS},
      {"email_verified", user.emailVerified},
      {"sign_in_provider", user.isAnonymous           ? "anonymous"
                           : user.providerIds.empty() ? "custom"
                                                      : user.providerIds.front()}};
  // Without an address the claim is left out rather than written as null.
  if (user.email) claims["email"] = *user.email;
  return claims;
}

}  // namespace meridale::auth_rules
