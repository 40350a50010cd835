/*
 * Turns counts kept in SQLite tables into waiting times for password guesses and refusals of
 * mails. passwordWaitMs only reads, so the caller has to act on its answer and report the outcome
 * through recordWrongPassword, clear or trust. The mail methods check and count in one step and
 * throw when a budget is spent. No count lives in the object, so the tables and key formats are
 * the state the methods share.
 */
#include "platform/auth/sign_in_throttle.h"

#include <algorithm>

#include "platform/cloud_rules/auth_rules.h"

#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

namespace {

constexpr qint64 kHourMs = 3600'000;

}  // namespace

// Five failures wait 30 s from the last one, six wait 60 s, and from twelve on the one-hour cap
// applies, as 30 s doubled seven times is 64 minutes. Seven failures, the last 50 s ago, leave 120
// - 50 = 70 s.
qint64 SignInThrottle::sourceWaitMs(qint64 failures, qint64 lastMs, qint64 nowMs) {
  if (failures < kFreeFailures || nowMs - lastMs >= kForgetFailuresMs) return 0;
  // Limiting the doublings to 20 keeps the shift within 64 bits however large the count grows.
  const int doublings = static_cast<int>(std::min<qint64>(failures - kFreeFailures, 20));
  return std::max<qint64>(
      0, lastMs + std::min(kFirstBackOffMs << doublings, kLongestBackOffMs) - nowMs);
}

// The wait runs to the window's end, not from the last guess: 30 failures in a window begun 20
// minutes ago leave 40 minutes.
qint64 SignInThrottle::accountWaitMs(qint64 failures, qint64 windowStartMs, qint64 nowMs) {
  if (failures < kAccountFailuresPerHour) return 0;
  return std::max<qint64>(0, windowStartMs + kAccountWindowMs - nowMs);
}

// clear(uid) finds an account's rows by the text up to and including the bar, so this format and
// its SQL must change together.
std::string SignInThrottle::sourceKey(const std::string& account, const std::string& source) {
  return account + "|" + source;
}

SignInThrottle::SignInThrottle(SqliteDatabase& database) : m_db(database) {
  m_db.exec(
      "CREATE TABLE IF NOT EXISTS password_failures (uid TEXT PRIMARY KEY,"
      " failures INTEGER NOT NULL, last_failure_ms INTEGER NOT NULL);"
      "CREATE TABLE IF NOT EXISTS reset_mails (email TEXT NOT NULL, sent_ms INTEGER NOT NULL);"
      "CREATE INDEX IF NOT EXISTS reset_mails_by_email ON reset_mails (email, sent_ms);"
      "CREATE TABLE IF NOT EXISTS trusted_sources (key TEXT PRIMARY KEY,"
      " last_ms INTEGER NOT NULL)");
}

qint64 SignInThrottle::passwordWaitMs(const std::string& uid, const std::string& source,
                                      qint64 nowMs, bool sessionHeld) {
  // The account's own row counts a window (its time is the window's start); the source's
  // row counts a run of guesses (its time is the last one).
  SqliteStatement statement(
      m_db, "SELECT uid, failures, last_failure_ms FROM password_failures WHERE uid IN (?1, ?2)");
  statement.bind(1, uid).bind(2, sourceKey(uid, source));
  qint64 sourceWait = 0;
  qint64 accountWait = 0;
  // At most two rows come back, in either order; a missing one leaves its wait at 0.
  while (statement.step()) {
    if (statement.text(0) == uid)
      accountWait = accountWaitMs(statement.integer(1), statement.integer(2), nowMs);
    else
      sourceWait = sourceWaitMs(statement.integer(1), statement.integer(2), nowMs);
  }
  if (accountWait > 0 && !sessionHeld) {
    SqliteStatement trusted(m_db, "SELECT 1 FROM trusted_sources WHERE key = ?1 AND last_ms > ?2");
    trusted.bind(1, sourceKey(uid, source)).bind(2, nowMs - kTrustedSourceMs);
    if (trusted.step()) accountWait = 0;
  }
  // Trust or a held session lifts the account's ceiling alone; the source's own back-off still
  // applies.
  return std::max(sourceWait, sessionHeld ? 0 : accountWait);
}

void SignInThrottle::trust(const std::string& uid, const std::string& source, qint64 nowMs) {
  SqliteStatement(m_db,
                  "INSERT INTO trusted_sources (key, last_ms) VALUES (?1, ?2)"
                  " ON CONFLICT (key) DO UPDATE SET last_ms = ?2")
      .bind(1, sourceKey(uid, source))
      .bind(2, nowMs)
      .step();
  // Sweeps expired rows of every account; the bound is the exact complement of the test in
  // passwordWaitMs.
  SqliteStatement(m_db, "DELETE FROM trusted_sources WHERE last_ms <= ?1")
      .bind(1, nowMs - kTrustedSourceMs)
      .step();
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
    // The start time stays put until the hour is over, unlike the source's row above. With a first
    // failure at minute 0 and the 30th at minute 40, the wait is 20 minutes; a failure at minute
    // 60 opens a new window with count 1.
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

// Comparing a prefix that includes the bar keeps accounts apart: "ab" matches "ab|x" but not
// "abc|x".
void SignInThrottle::clear(const std::string& uid) {
  SqliteStatement(m_db,
                  "DELETE FROM password_failures WHERE uid = ?1"
                  " OR substr(uid, 1, length(?1) + 1) = ?1 || '|'")
      .bind(1, uid)
      .step();
  SqliteStatement(m_db,
                  "DELETE FROM trusted_sources WHERE substr(key, 1, length(?1) + 1) = ?1 || '|'")
      .bind(1, uid)
      .step();
}

// The account's own row stays, so a right password from one source does not reset the hourly
// ceiling.
void SignInThrottle::clear(const std::string& uid, const std::string& source) {
  SqliteStatement(m_db, "DELETE FROM password_failures WHERE uid = ?1")
      .bind(1, sourceKey(uid, source))
      .step();
}

void SignInThrottle::takeResetMail(const std::string& email, const std::string& source,
                                   qint64 nowMs) {
  takeMail(email, kResetMailsPerHour, source, nowMs);
}

void SignInThrottle::takeVerificationMail(const std::string& email, const std::string& source,
                                          qint64 nowMs) {
  takeMail(verificationMailKey(email), kVerificationMailsPerHour, source, nowMs);
}

void SignInThrottle::takeMail(const std::string& key, int perHour, const std::string& source,
                              qint64 nowMs) {
  // One mail is counted as three rows under different keys. Reset and verification mails share the
  // last two, so 15 of one and 5 of the other use up a source's 20.
  const std::pair<std::string, int> budgets[] = {{key, perHour},
                                                 {sourceMailKey(source), kMailsPerSourcePerHour},
                                                 {kAllMailsKey, kMailsPerHour}};
  qint64 waitMs = 0;
  m_db.transaction([&] {
    SqliteStatement(m_db, "DELETE FROM reset_mails WHERE sent_ms <= ?1")
        .bind(1, nowMs - kHourMs)
        .step();
    for (const auto& [counted, limit] : budgets) {
      SqliteStatement sent(m_db, "SELECT count(*), min(sent_ms) FROM reset_mails WHERE email = ?1");
      sent.bind(1, counted);
      // Room appears when the oldest counted mail turns an hour old: if the first of five was sent
      // 50 minutes ago, the wait is 10 minutes. Older rows are already deleted, so a spent budget
      // gives a wait above 0.
      if (sent.step() && sent.integer(0) >= limit)
        waitMs = std::max(waitMs, sent.integer(1) + kHourMs - nowMs);
    }
    // Leaves just the lambda, before any insert, so a refused mail does not prolong the wait.
    if (waitMs > 0) return;
    for (const auto& budget : budgets)
      SqliteStatement(m_db, "INSERT INTO reset_mails (email, sent_ms) VALUES (?1, ?2)")
          .bind(1, budget.first)
          .bind(2, nowMs)
          .step();
  });
  if (waitMs > 0) throw auth_rules::mailLimitReached(waitMs);
}

}  // namespace meridale
