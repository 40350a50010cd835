#pragma once

#include <QtGlobal>
#include <string>

namespace meridale {

class SqliteDatabase;

/// Limits password guesses, reset and verification mails, counted in the accounts database so every
/// device and process of the installation shares one count. Guesses are counted per
/// account and source (the device or address they came from), so a stranger's guesses
/// hold back only the stranger; the account as a whole has a looser hourly ceiling, against
/// guesses spread over many sources.
class SignInThrottle {
 public:
  /// Wrong passwords in a row one source takes for an account before it has to wait.
  static constexpr int kFreeFailures = 5;
  /// The first wait, in ms; it doubles with each further wrong password, up to an hour.
  static constexpr qint64 kFirstBackOffMs = 30'000;
  static constexpr qint64 kLongestBackOffMs = 3600'000;
  /// A source's count starts again after this long without a wrong password, in ms.
  static constexpr qint64 kForgetFailuresMs = 24 * 3600'000;
  /// Wrong passwords an account takes from all sources in the hour from the first one.
  static constexpr int kAccountFailuresPerHour = 30;
  static constexpr qint64 kAccountWindowMs = 3600'000;
  /// Reset mails one address gets per hour.
  static constexpr int kResetMailsPerHour = 5;
  /// Verification mails one address gets per hour, counted apart from reset mails.
  static constexpr int kVerificationMailsPerHour = kResetMailsPerHour;
  /// The key verification mails to `email` are counted under, beside its reset mails.
  static std::string verificationMailKey(const std::string& email) { return "verify:" + email; }

  /// Whether a source with `failures` wrong passwords, the last at `lastMs`, must still wait
  /// at `nowMs`.
  static bool sourceMustWait(qint64 failures, qint64 lastMs, qint64 nowMs);
  /// Whether an account with `failures` wrong passwords in the window from `windowStartMs`
  /// must wait at `nowMs`.
  static bool accountMustWait(qint64 failures, qint64 windowStartMs, qint64 nowMs);
  /// The key that counts `account`'s guesses from `source`.
  static std::string sourceKey(const std::string& account, const std::string& source);

  /// Creates its tables in `database`, which must outlive the throttle.
  explicit SignInThrottle(SqliteDatabase& database);

  /// Whether the account `uid` may try a password from `source` at `nowMs`; a source that
  /// holds a session of it (`sessionHeld`) does not wait for the account's ceiling, which
  /// strangers' guesses can fill.
  bool mayTryPassword(const std::string& uid, const std::string& source, qint64 nowMs,
                      bool sessionHeld = false);
  /// Counts a wrong password of `uid` from `source` at `nowMs`.
  void recordWrongPassword(const std::string& uid, const std::string& source, qint64 nowMs);
  /// Clears every count of `uid` after a reset, or its source's after a right password.
  void clear(const std::string& uid);
  void clear(const std::string& uid, const std::string& source);

  /// Whether `email` may get another reset mail at `nowMs`; counts it when it may.
  bool takeResetMail(const std::string& email, qint64 nowMs);
  /// The same for verification mails.
  bool takeVerificationMail(const std::string& email, qint64 nowMs);

 private:
  // Whether the mails counted under `key` may have one more at `nowMs`; counts it when so.
  bool takeMail(const std::string& key, int perHour, qint64 nowMs);

  SqliteDatabase& m_db;
};

}  // namespace meridale
