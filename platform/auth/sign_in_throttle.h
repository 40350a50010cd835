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
  /// Mails of both kinds one source (a device, an address) asks for per hour, whatever their
  /// addresses, and all sources together: made-up addresses cannot turn the service into a
  /// mailer.
  static constexpr int kMailsPerSourcePerHour = 20;
  static constexpr int kMailsPerHour = 1000;
  /// A source that held a session of an account, or reset its password, keeps clear of the
  /// account's ceiling for this long after, in ms: strangers' guesses never lock the owner's
  /// own devices out.
  static constexpr qint64 kTrustedSourceMs = 90LL * 24 * 3600'000;
  /// The key verification mails to `email` are counted under, beside its reset mails.
  static std::string verificationMailKey(const std::string& email) { return "verify:" + email; }
  /// The keys a source's mails, and all mails, are counted under.
  static std::string sourceMailKey(const std::string& source) { return "source:" + source; }
  static constexpr const char* kAllMailsKey = "all";

  /// How long a source with `failures` wrong passwords, the last at `lastMs`, must still wait
  /// at `nowMs`; 0 when it need not.
  static qint64 sourceWaitMs(qint64 failures, qint64 lastMs, qint64 nowMs);
  /// How long an account with `failures` wrong passwords in the window from `windowStartMs`
  /// must wait at `nowMs`; 0 when it need not.
  static qint64 accountWaitMs(qint64 failures, qint64 windowStartMs, qint64 nowMs);
  /// The key that counts `account`'s guesses from `source`.
  static std::string sourceKey(const std::string& account, const std::string& source);

  /// Creates its tables in `database`, which must outlive the throttle.
  explicit SignInThrottle(SqliteDatabase& database);

  /// How long the account `uid` must wait before a password try from `source` at `nowMs`;
  /// 0 when it may try now. A source that holds a session of it (`sessionHeld`), or is
  /// trusted, does not wait for the account's ceiling, which strangers' guesses can fill.
  qint64 passwordWaitMs(const std::string& uid, const std::string& source, qint64 nowMs,
                        bool sessionHeld = false);
  /// `source` signed in to `uid`, or reset its password, at `nowMs`.
  void trust(const std::string& uid, const std::string& source, qint64 nowMs);
  /// Counts a wrong password of `uid` from `source` at `nowMs`.
  void recordWrongPassword(const std::string& uid, const std::string& source, qint64 nowMs);
  /// Clears every count and trusted source of `uid` after a reset, or its source's count
  /// after a right password.
  void clear(const std::string& uid);
  void clear(const std::string& uid, const std::string& source);

  /// Counts a reset mail to `email` asked for from `source` at `nowMs`, or throws
  /// "mail-limit-reached" when the address's, the source's or everyone's budget is spent.
  void takeResetMail(const std::string& email, const std::string& source, qint64 nowMs);
  /// The same for verification mails.
  void takeVerificationMail(const std::string& email, const std::string& source, qint64 nowMs);

 private:
  // Counts one mail under `key` (the address's, with `perHour`), the source's and everyone's,
  // or throws "mail-limit-reached" counting none.
  void takeMail(const std::string& key, int perHour, const std::string& source, qint64 nowMs);

  SqliteDatabase& m_db;
};

}  // namespace meridale
