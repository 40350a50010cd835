#pragma once

#include <QtGlobal>
#include <string>

namespace meridale {

class SqliteDatabase;

/// Limits password guesses and reset mails, counted in the accounts database so every
/// device and process of the installation shares one count.
class SignInThrottle {
 public:
  /// Wrong passwords in a row an account takes before it has to wait.
  static constexpr int kFreeFailures = 5;
  /// The first wait, in ms; it doubles with each further wrong password, up to an hour.
  static constexpr qint64 kFirstBackOffMs = 30'000;
  static constexpr qint64 kLongestBackOffMs = 3600'000;
  /// Reset mails one address gets per hour.
  static constexpr int kResetMailsPerHour = 5;

  /// Creates its tables in `database`, which must outlive the throttle.
  explicit SignInThrottle(SqliteDatabase& database);

  /// Whether the account `uid` may try a password at `nowMs`.
  bool mayTryPassword(const std::string& uid, qint64 nowMs);
  /// Counts a wrong password of `uid` at `nowMs`.
  void recordWrongPassword(const std::string& uid, qint64 nowMs);
  /// Clears the count of `uid` after a right password or a reset.
  void clear(const std::string& uid);

  /// Whether `email` may get another reset mail at `nowMs`; counts it when it may.
  bool takeResetMail(const std::string& email, qint64 nowMs);

 private:
  SqliteDatabase& m_db;
};

}  // namespace meridale
