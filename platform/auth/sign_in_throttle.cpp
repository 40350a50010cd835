#include "platform/auth/sign_in_throttle.h"

#include <algorithm>

#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

namespace {

constexpr qint64 kHourMs = 3600'000;

}  // namespace

bool SignInThrottle::sourceMustWait(qint64 failures, qint64 lastMs, qint64 nowMs) {
  if (failures < kFreeFailures || nowMs - lastMs >= kForgetFailuresMs) return false;
  const int doublings = static_cast<int>(std::min<qint64>(failures - kFreeFailures, 20));
  return nowMs < lastMs + std::min(kFirstBackOffMs << doublings, kLongestBackOffMs);
}

bool SignInThrottle::accountMustWait(qint64 failures, qint64 windowStartMs, qint64 nowMs) {
  return failures >= kAccountFailuresPerHour && nowMs < windowStartMs + kAccountWindowMs;
}

std::string SignInThrottle::sourceKey(const std::string& account, const std::string& source) {
  return account + "|" + source;
}

SignInThrottle::SignInThrottle(SqliteDatabase& database) : m_db(database) {
  m_db.exec(
      "CREATE TABLE IF NOT EXISTS password_failures (uid TEXT PRIMARY KEY,"
      " failures INTEGER NOT NULL, last_failure_ms INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS reset_mails (email TEXT NOT NULL, sent_ms INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS reset_mails_by_email ON reset_mails (email, sent_ms)");
}

bool SignInThrottle::mayTryPassword(const std::string& uid, const std::string& source, qint64 nowMs,
                                    bool sessionHeld) {
  // The account's own row counts a window (its time is the window's start); the source's
  // row counts a run of guesses (its time is the last one).
  SqliteStatement statement(
      m_db, "SELECT uid, failures, last_failure_ms FROM password_failures WHERE uid IN (?1, ?2)");
  statement.bind(1, uid).bind(2, sourceKey(uid, source));
  while (statement.step()) {
    const bool account = statement.text(0) == uid;
    if (account && sessionHeld) continue;
    if (account ? accountMustWait(statement.integer(1), statement.integer(2), nowMs)
                : sourceMustWait(statement.integer(1), statement.integer(2), nowMs))
      return false;
  }
  return true;
}

void SignInThrottle::recordWrongPassword(const std::string& uid, const std::string& source,
                                         qint64 nowMs) {
  m_db.transaction([&] {
    SqliteStatement(
        m_db,
        "INSERT INTO password_failures (uid, failures, last_failure_ms) VALUES (?1, 1, ?2)"
        " ON CONFLICT (uid) DO UPDATE SET"
        " failures = CASE WHEN ?2 - last_failure_ms >= ?3 THEN 1 ELSE failures + 1 END,"
        " last_failure_ms = ?2")
        .bind(1, sourceKey(uid, source))
        .bind(2, nowMs)
        .bind(3, kForgetFailuresMs)
        .step();
    SqliteStatement(
        m_db,
        "INSERT INTO password_failures (uid, failures, last_failure_ms) VALUES (?1, 1, ?2)"
        " ON CONFLICT (uid) DO UPDATE SET"
        " failures = CASE WHEN ?2 - last_failure_ms >= ?3 THEN 1 ELSE failures + 1 END,"
        " last_failure_ms = CASE WHEN ?2 - last_failure_ms >= ?3 THEN ?2"
        " ELSE last_failure_ms END")
        .bind(1, uid)
        .bind(2, nowMs)
        .bind(3, kAccountWindowMs)
        .step();
    // Counts nobody would still wait for go, so guesses at many addresses leave no trail.
    SqliteStatement(m_db, "DELETE FROM password_failures WHERE last_failure_ms <= ?1")
        .bind(1, nowMs - kForgetFailuresMs)
        .step();
  });
}

void SignInThrottle::clear(const std::string& uid) {
  SqliteStatement(m_db,
                  "DELETE FROM password_failures WHERE uid = ?1"
                  " OR substr(uid, 1, length(?1) + 1) = ?1 || '|'")
      .bind(1, uid)
      .step();
}

void SignInThrottle::clear(const std::string& uid, const std::string& source) {
  SqliteStatement(m_db, "DELETE FROM password_failures WHERE uid = ?1")
      .bind(1, sourceKey(uid, source))
      .step();
}

bool SignInThrottle::takeResetMail(const std::string& email, qint64 nowMs) {
  return takeMail(email, kResetMailsPerHour, nowMs);
}

bool SignInThrottle::takeVerificationMail(const std::string& email, qint64 nowMs) {
  return takeMail(verificationMailKey(email), kVerificationMailsPerHour, nowMs);
}

bool SignInThrottle::takeMail(const std::string& key, int perHour, qint64 nowMs) {
  bool allowed = false;
  m_db.transaction([&] {
    SqliteStatement(m_db, "DELETE FROM reset_mails WHERE sent_ms <= ?1")
        .bind(1, nowMs - kHourMs)
        .step();
    SqliteStatement count(m_db, "SELECT count(*) FROM reset_mails WHERE email = ?1");
    count.bind(1, key);
    allowed = count.step() && count.integer(0) < perHour;
    if (allowed)
      SqliteStatement(m_db, "INSERT INTO reset_mails (email, sent_ms) VALUES (?1, ?2)")
          .bind(1, key)
          .bind(2, nowMs)
          .step();
  });
  return allowed;
}

}  // namespace meridale
