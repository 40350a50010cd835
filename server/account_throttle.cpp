// AccountStorage's throttles: password tries back off, and mails come out of hourly budgets.
#include <algorithm>

#include "platform/auth/sign_in_throttle.h"
#include "platform/cloud_rules/auth_rules.h"
#include "server/account_storage.h"
#include "server/pg_connection.h"

namespace meridale {

namespace {

constexpr qint64 kHourMs = 3600'000;

}  // namespace

void AccountStorage::requirePasswordTry(const std::string& account, const std::string& source,
                                        bool sessionHeld) {
  // The account's own row counts a window (its time is the window's start); the source's
  // row counts a run of guesses (its time is the last one).
  const auto rows = m_db.execPrepared(
      "SELECT key, failures, last_ms FROM password_failures WHERE key IN ($1, $2)",
      {account, SignInThrottle::sourceKey(account, source)});
  qint64 sourceWait = 0;
  qint64 accountWait = 0;
  for (int i = 0; i < rows.rows(); ++i) {
    const long long failures = rows.integer(i, 1);
    const long long last = rows.integer(i, 2);
    if (rows.text(i, 0) == account)
      accountWait = SignInThrottle::accountWaitMs(failures, last, now());
    else
      sourceWait = SignInThrottle::sourceWaitMs(failures, last, now());
  }
  if (accountWait > 0 &&
      (sessionHeld || m_db.execPrepared("SELECT 1 FROM trusted_sources WHERE key = $1"
                                        " AND last_ms > $2::bigint",
                                        {SignInThrottle::sourceKey(account, source),
                                         std::to_string(now() - SignInThrottle::kTrustedSourceMs)})
                              .rows() > 0))
    accountWait = 0;
  if (const qint64 wait = std::max(sourceWait, accountWait); wait > 0)
    throw auth_rules::signInLocked(wait);
}

void AccountStorage::recordWrongPassword(const std::string& account, const std::string& source) {
  const std::string nowText = std::to_string(now());
  m_db.pipeline(
      // A count of guesses is worth no wait for the disk: a crash loses the last few at most.
      // Every guess made durably would queue the devices' writes behind its flush.
      {{"SELECT set_config('synchronous_commit', 'off', true)", {}},
       {"INSERT INTO password_failures (key, failures, last_ms) VALUES ($1, 1, $2::bigint)"
        " ON CONFLICT (key) DO UPDATE SET failures = CASE WHEN excluded.last_ms"
        " - password_failures.last_ms >= $3::bigint THEN 1 ELSE password_failures.failures + 1"
        " END, last_ms = excluded.last_ms",
        {SignInThrottle::sourceKey(account, source), nowText,
         std::to_string(SignInThrottle::kForgetFailuresMs)},
        true},
       {"INSERT INTO password_failures (key, failures, last_ms) VALUES ($1, 1, $2::bigint)"
        " ON CONFLICT (key) DO UPDATE SET failures = CASE WHEN excluded.last_ms"
        " - password_failures.last_ms >= $3::bigint THEN 1 ELSE password_failures.failures + 1"
        " END, last_ms = CASE WHEN excluded.last_ms - password_failures.last_ms >= $3::bigint"
        " THEN excluded.last_ms ELSE password_failures.last_ms END",
        {account, nowText, std::to_string(SignInThrottle::kAccountWindowMs)},
        true},
       // Counts nobody would still wait for go, a few at a time, so guesses at many
       // addresses leave no lasting trail.
       {"DELETE FROM password_failures WHERE key IN (SELECT key FROM password_failures"
        " WHERE last_ms <= $1::bigint LIMIT 64)",
        {std::to_string(now() - SignInThrottle::kForgetFailuresMs)},
        true}});
}

void AccountStorage::clearPasswordFailures(const std::string& uid) {
  m_db.exec("DELETE FROM password_failures WHERE key = $1 OR left(key, length($1) + 1) = $1 || '|'",
            {uid});
}

void AccountStorage::forgetTrustedSources(const std::string& uid) {
  m_db.exec("DELETE FROM trusted_sources WHERE left(key, length($1) + 1) = $1 || '|'", {uid});
}

void AccountStorage::trustSource(const std::string& uid, const std::string& source) {
  m_db.exec(
      "INSERT INTO trusted_sources (key, last_ms) VALUES ($1, $2::bigint)"
      " ON CONFLICT (key) DO UPDATE SET last_ms = excluded.last_ms",
      {SignInThrottle::sourceKey(uid, source), std::to_string(now())});
  // A few at a time, as the password counts go.
  m_db.exec(
      "DELETE FROM trusted_sources WHERE key IN (SELECT key FROM trusted_sources"
      " WHERE last_ms <= $1::bigint LIMIT 64)",
      {std::to_string(now() - SignInThrottle::kTrustedSourceMs)});
}

void AccountStorage::takeMail(const std::string& key, int perHour, const std::string& source) {
  const std::pair<std::string, int> budgets[] = {
      {key, perHour},
      {SignInThrottle::sourceMailKey(source), SignInThrottle::kMailsPerSourcePerHour},
      {SignInThrottle::kAllMailsKey, m_options.mailsPerHour}};
  qint64 waitMs = 0;
  m_db.transaction([&] {
    m_db.exec("DELETE FROM reset_mails WHERE sent_ms <= $1", {std::to_string(now() - kHourMs)});
    for (const auto& [counted, limit] : budgets) {
      // Counted one request at a time, so a burst cannot all read the same count; the locks
      // are always taken in this order.
      m_db.exec("SELECT pg_advisory_xact_lock(hashtext($1))", {counted});
      const auto sent =
          m_db.exec("SELECT count(*), coalesce(min(sent_ms), 0) FROM reset_mails WHERE email = $1",
                    {counted});
      if (sent.integer(0, 0) >= limit)
        waitMs = std::max<qint64>(waitMs, sent.integer(0, 1) + kHourMs - now());
    }
    if (waitMs > 0) return;
    for (const auto& budget : budgets)
      m_db.exec("INSERT INTO reset_mails (email, sent_ms) VALUES ($1, $2)",
                {budget.first, std::to_string(now())});
  });
  if (waitMs > 0) throw auth_rules::mailLimitReached(waitMs);
}

}  // namespace meridale
