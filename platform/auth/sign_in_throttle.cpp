#include "platform/auth/sign_in_throttle.h"

#include <algorithm>

#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

namespace {

constexpr qint64 kHourMs = 3600'000;

qint64 backOffMs(qint64 failures) {
  if (failures < SignInThrottle::kFreeFailures) return 0;
  const int doublings =
      static_cast<int>(std::min<qint64>(failures - SignInThrottle::kFreeFailures, 20));
  return std::min(SignInThrottle::kFirstBackOffMs << doublings, SignInThrottle::kLongestBackOffMs);
}

}  // namespace

SignInThrottle::SignInThrottle(SqliteDatabase& database) : m_db(database) {
  m_db.exec(
      "CREATE TABLE IF NOT EXISTS password_failures (uid TEXT PRIMARY KEY,"
      " failures INTEGER NOT NULL, last_failure_ms INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS reset_mails (email TEXT NOT NULL, sent_ms INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS reset_mails_by_email ON reset_mails (email, sent_ms)");
}

bool SignInThrottle::mayTryPassword(const std::string& uid, qint64 nowMs) {
  SqliteStatement statement(
      m_db, "SELECT failures, last_failure_ms FROM password_failures WHERE uid = ?1");
  statement.bind(1, uid);
  if (!statement.step()) return true;
  return nowMs >= statement.integer(1) + backOffMs(statement.integer(0));
}

void SignInThrottle::recordWrongPassword(const std::string& uid, qint64 nowMs) {
  SqliteStatement(
      m_db,
      "INSERT INTO password_failures (uid, failures, last_failure_ms) VALUES (?1, 1, ?2)"
      " ON CONFLICT (uid) DO UPDATE SET failures = failures + 1,"
      " last_failure_ms = excluded.last_failure_ms")
      .bind(1, uid)
      .bind(2, nowMs)
      .step();
}

void SignInThrottle::clear(const std::string& uid) {
  SqliteStatement(m_db, "DELETE FROM password_failures WHERE uid = ?1").bind(1, uid).step();
}

bool SignInThrottle::takeResetMail(const std::string& email, qint64 nowMs) {
  bool allowed = false;
  m_db.transaction([&] {
    SqliteStatement(m_db, "DELETE FROM reset_mails WHERE sent_ms <= ?1")
        .bind(1, nowMs - kHourMs)
        .step();
    SqliteStatement count(m_db, "SELECT count(*) FROM reset_mails WHERE email = ?1");
    count.bind(1, email);
    allowed = count.step() && count.integer(0) < kResetMailsPerHour;
    if (allowed)
      SqliteStatement(m_db, "INSERT INTO reset_mails (email, sent_ms) VALUES (?1, ?2)")
          .bind(1, email)
          .bind(2, nowMs)
          .step();
  });
  return allowed;
}

}  // namespace meridale
