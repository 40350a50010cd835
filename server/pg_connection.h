#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace meridale {

/// A failure of the database: the connection or a statement. `sqlState()` is PostgreSQL's
/// five-character code, empty when the connection itself failed.
class PgError : public std::runtime_error {
 public:
  PgError(const std::string& message, std::string sqlState = {})
      : std::runtime_error(message), m_sqlState(std::move(sqlState)) {}
  const std::string& sqlState() const { return m_sqlState; }

 private:
  std::string m_sqlState;
};

/// Whether the database may take later what `error` refused now: its connection failed, a
/// lock was not had in time or a deadlock broken, it is read-only, full, out of resources or
/// shutting down. A server starting meets these as it meets a database that is down, and a
/// request is answered "unavailable".
bool isWorthWaitingFor(const PgError& error);

/// Writes the database's text of `error` to the server's log; clients are answered a fixed
/// message instead, since the text may name tables, columns and stored values.
/// Lines of one kind (the error's code) go out at most once per `kPgErrorLogWindowMs`.
void logPgError(const PgError& error);
constexpr long long kPgErrorLogWindowMs = 60'000;

/// The rows of one statement, as text.
class PgResult {
 public:
  explicit PgResult(pg_result* result);
  PgResult(PgResult&&) noexcept;
  PgResult& operator=(PgResult&&) noexcept;
  ~PgResult();

  int rows() const;
  bool isNull(int row, int column) const;
  std::string text(int row, int column) const;
  long long integer(int row, int column) const;
  /// The libpq result, still owned here.
  pg_result* raw() const { return m_result; }

 private:
  pg_result* m_result;
};

using PgParam = std::optional<std::string>;

/// One statement and its parameters; `prepared` ones are parsed and planned once per
/// connection and reused, as by `execPrepared`.
struct PgStatement {
  std::string sql;
  std::vector<PgParam> params;
  bool prepared = false;
};

/// How long the database lets one session wait or hold: a stalled peer or statement then
/// fails its own request instead of freezing every server on the database. 0 is no limit.
struct PgTimeouts {
  int lockMs = 3000;
  int statementMs = 10000;
  int idleInTransactionMs = 10000;
};

/// One libpq connection. Every value reaches the server as a bound parameter, never inside
/// the statement's text.
class PgConnection {
 public:
  using Timeouts = PgTimeouts;

  /// Connects to `url` (a libpq connection string or URI); throws `PgError`.
  explicit PgConnection(const std::string& url, Timeouts timeouts = {});
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  /// Runs `sql` with `$1`… bound to `params` (none = NULL); throws `PgError`.
  PgResult exec(const std::string& sql, const std::vector<PgParam>& params = {});
  /// As `exec`, for a statement run often: it is parsed and planned on its first run on this
  /// connection and reused after; throws `PgError`.
  PgResult execPrepared(const std::string& sql, const std::vector<PgParam>& params = {});
  /// Runs `work` inside BEGIN/COMMIT; rolls back and rethrows when it throws.
  void transaction(const std::function<void()>& work);
  /// Sends all `statements` at once and reads their results in order: one round trip for
  /// all. The first failure is thrown, once every result is read; the statements after it
  /// were skipped. A connection the database dropped is opened again first, as by `exec`.
  std::vector<PgResult> pipeline(const std::vector<PgStatement>& statements);
  /// Ends a transaction a pipeline opened (BEGIN without COMMIT) or one that failed; with
  /// the connection lost it only forgets it, so the next statement opens a new connection.
  void rollback();

  /// The socket, for waiting on notifications.
  int socket() const;
  /// Reads what arrived and hands out every notification's channel and payload.
  void takeNotifications(const std::function<void(const std::string&, const std::string&)>& on);
  /// Whether the connection is still good.
  bool ok() const;
  /// Whether the database answers: a connection it dropped is opened again first (outside a
  /// transaction); false when that fails.
  bool reachable();

 private:
  void reconnectIfDropped();
  // Sets the session's timeouts, on every new connection.
  void applyTimeouts();
  // The prepared statement's name for `sql`, preparing it first; none once the connection
  // holds as many as it keeps.
  const std::string* preparedName(const std::string& sql);

  pg_conn* m_conn;
  Timeouts m_timeouts;
  bool m_inTransaction = false;
  std::unordered_map<std::string, std::string> m_prepared;
};

}  // namespace meridale
