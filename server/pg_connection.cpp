#include "server/pg_connection.h"

#include <libpq-fe.h>

#include <QDateTime>
#include <QtGlobal>

#include <optional>
#include <utility>

#include "server/log_limiter.h"

namespace meridale {

bool isWorthWaitingFor(const PgError& error) {
  const std::string& state = error.sqlState();
  if (state.empty()) return true;
  // Connection failures, insufficient resources (a full disk), operator intervention.
  for (const char* family : {"08", "53", "57"})
    if (state.rfind(family, 0) == 0) return true;
  // A deadlock, a serialisation failure, a lock not had in time, a read-only transaction.
  return state == "40P01" || state == "40001" || state == "55P03" || state == "25006";
}

void logPgError(const PgError& error) {
  // One line per kind a minute for the whole process: the log is the process's own, and a
  // failing database fails every request at once.
  static LogLimiter limiter(kPgErrorLogWindowMs);
  const auto heldBack = limiter.admit(error.sqlState(), QDateTime::currentMSecsSinceEpoch());
  if (!heldBack) return;
  if (*heldBack > 0)
    qWarning("meridale-cloud: database error %s: %s (and %lld more like it in the last minute)",
             error.sqlState().c_str(), error.what(), *heldBack);
  else
    qWarning("meridale-cloud: database error %s: %s", error.sqlState().c_str(), error.what());
}

PgResult::PgResult(pg_result* result) : m_result(result) {}
PgResult::PgResult(PgResult&& other) noexcept : m_result(std::exchange(other.m_result, nullptr)) {}
PgResult& PgResult::operator=(PgResult&& other) noexcept {
  if (this != &other) {
    if (m_result) PQclear(m_result);
    m_result = std::exchange(other.m_result, nullptr);
  }
  return *this;
}
PgResult::~PgResult() {
  if (m_result) PQclear(m_result);
}

int PgResult::rows() const { return PQntuples(m_result); }
bool PgResult::isNull(int row, int column) const { return PQgetisnull(m_result, row, column); }
std::string PgResult::text(int row, int column) const {
  return std::string(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}
long long PgResult::integer(int row, int column) const {
  return std::stoll(PQgetvalue(m_result, row, column));
}

PgConnection::PgConnection(const std::string& url, Timeouts timeouts)
    : m_conn(PQconnectdb(url.c_str())), m_timeouts(timeouts) {
  if (PQstatus(m_conn) != CONNECTION_OK) {
    const std::string message = PQerrorMessage(m_conn);
    PQfinish(m_conn);
    throw PgError("Could not connect to the database: " + message);
  }
  // Notices (an existing table, an index) are no news to an operator.
  PQsetNoticeProcessor(
      m_conn, [](void*, const char*) {}, nullptr);
  try {
    applyTimeouts();
  } catch (const PgError&) {
    PQfinish(m_conn);
    throw;
  }
}

void PgConnection::applyTimeouts() {
  const auto ms = [](int value) { return std::to_string(value) + "ms"; };
  exec(
      "SELECT set_config('lock_timeout', $1, false), set_config('statement_timeout', $2, false),"
      " set_config('idle_in_transaction_session_timeout', $3, false)",
      {ms(m_timeouts.lockMs), ms(m_timeouts.statementMs), ms(m_timeouts.idleInTransactionMs)});
}

PgConnection::~PgConnection() { PQfinish(m_conn); }

namespace {

struct BoundParams {
  explicit BoundParams(const std::vector<PgParam>& params) {
    values.reserve(params.size());
    lengths.reserve(params.size());
    for (const auto& param : params) {
      values.push_back(param ? param->c_str() : nullptr);
      lengths.push_back(param ? static_cast<int>(param->size()) : 0);
    }
  }
  std::vector<const char*> values;
  std::vector<int> lengths;
};

// Bounds the statements a connection keeps, whatever shapes of query arrive.
constexpr size_t kMaxPreparedStatements = 256;

bool succeeded(ExecStatusType status) {
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

PgError errorOf(pg_conn* conn, PGresult* raw) {
  const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
  const char* message = raw ? PQresultErrorMessage(raw) : nullptr;
  return PgError(message && *message ? message : PQerrorMessage(conn), state ? state : "");
}

}  // namespace

void PgConnection::reconnectIfDropped() {
  // A connection the database dropped (a restart) is opened again before anything is sent,
  // so no statement is ever sent twice.
  if (PQstatus(m_conn) == CONNECTION_OK) return;
  // Inside a transaction the statements before are lost with the connection: carrying on
  // in a new one would apply only half of it.
  if (m_inTransaction) throw PgError("The database connection was lost in a transaction.");
  PQreset(m_conn);
  // The statements prepared on the old connection went with it.
  m_prepared.clear();
  if (PQstatus(m_conn) != CONNECTION_OK)
    throw PgError(std::string("The database connection is lost: ") + PQerrorMessage(m_conn));
  applyTimeouts();
}

PgResult PgConnection::exec(const std::string& sql, const std::vector<PgParam>& params) {
  reconnectIfDropped();
  const BoundParams bound(params);
  PGresult* raw = PQexecParams(m_conn, sql.c_str(), static_cast<int>(params.size()), nullptr,
                               bound.values.data(), bound.lengths.data(), nullptr, 0);
  PgResult result(raw);
  if (!succeeded(PQresultStatus(raw))) throw errorOf(m_conn, raw);
  return result;
}

const std::string* PgConnection::preparedName(const std::string& sql) {
  if (const auto found = m_prepared.find(sql); found != m_prepared.end()) return &found->second;
  if (m_prepared.size() >= kMaxPreparedStatements) return nullptr;
  const std::string name = "meridale_" + std::to_string(m_prepared.size() + 1);
  PgResult prepared(PQprepare(m_conn, name.c_str(), sql.c_str(), 0, nullptr));
  if (!succeeded(PQresultStatus(prepared.raw()))) throw errorOf(m_conn, prepared.raw());
  return &m_prepared.emplace(sql, name).first->second;
}

PgResult PgConnection::execPrepared(const std::string& sql, const std::vector<PgParam>& params) {
  reconnectIfDropped();
  const std::string* name = preparedName(sql);
  if (!name) return exec(sql, params);
  const BoundParams bound(params);
  PGresult* raw = PQexecPrepared(m_conn, name->c_str(), static_cast<int>(params.size()),
                                 bound.values.data(), bound.lengths.data(), nullptr, 0);
  PgResult result(raw);
  if (!succeeded(PQresultStatus(raw))) throw errorOf(m_conn, raw);
  return result;
}

std::vector<PgResult> PgConnection::pipeline(const std::vector<PgStatement>& statements) {
  reconnectIfDropped();
  // Prepared before the pipeline, in a round trip each, once per connection.
  std::vector<const std::string*> names;
  names.reserve(statements.size());
  for (const auto& statement : statements)
    names.push_back(statement.prepared ? preparedName(statement.sql) : nullptr);
  if (!PQenterPipelineMode(m_conn))
    throw PgError(std::string("Could not start a pipeline: ") + PQerrorMessage(m_conn));
  std::optional<PgError> failure;
  size_t sent = 0;
  for (size_t i = 0; i < statements.size(); ++i) {
    const PgStatement& statement = statements[i];
    const BoundParams bound(statement.params);
    const int count = static_cast<int>(statement.params.size());
    const bool queued =
        names[i] ? PQsendQueryPrepared(m_conn, names[i]->c_str(), count, bound.values.data(),
                                       bound.lengths.data(), nullptr, 0)
                 : PQsendQueryParams(m_conn, statement.sql.c_str(), count, nullptr,
                                     bound.values.data(), bound.lengths.data(), nullptr, 0);
    if (!queued) {
      failure = PgError(PQerrorMessage(m_conn));
      break;
    }
    ++sent;
  }
  std::vector<PgResult> results;
  if (!PQpipelineSync(m_conn) && !failure) failure = PgError(PQerrorMessage(m_conn));
  // Each statement's result ends with a null; the sync's own result ends the pipeline.
  for (size_t i = 0; i < sent; ++i) {
    PGresult* raw = PQgetResult(m_conn);
    if (!raw) {
      failure = failure.value_or(PgError(PQerrorMessage(m_conn)));
      break;
    }
    if (!succeeded(PQresultStatus(raw)) && !failure) failure = errorOf(m_conn, raw);
    results.emplace_back(raw);
    while (PGresult* extra = PQgetResult(m_conn)) PQclear(extra);
  }
  while (PGresult* raw = PQgetResult(m_conn)) {
    const bool sync = PQresultStatus(raw) == PGRES_PIPELINE_SYNC;
    PQclear(raw);
    if (sync) break;
  }
  PQexitPipelineMode(m_conn);
  // A transaction left open must not carry on in a new connection after a drop: until
  // rollback(), a lost connection is not opened again.
  switch (PQtransactionStatus(m_conn)) {
    case PQTRANS_IDLE:
      m_inTransaction = false;
      break;
    case PQTRANS_INTRANS:
    case PQTRANS_INERROR:
      m_inTransaction = true;
      break;
    default:
      m_inTransaction = m_inTransaction || (!statements.empty() && statements[0].sql == "BEGIN");
      break;
  }
  if (failure) throw *failure;
  return results;
}

void PgConnection::rollback() {
  m_inTransaction = false;
  if (PQstatus(m_conn) != CONNECTION_OK || PQtransactionStatus(m_conn) == PQTRANS_IDLE) return;
  try {
    exec("ROLLBACK");
  } catch (const PgError&) {
  }
}

void PgConnection::transaction(const std::function<void()>& work) {
  exec("BEGIN");
  m_inTransaction = true;
  try {
    work();
  } catch (...) {
    m_inTransaction = false;
    if (PQstatus(m_conn) == CONNECTION_OK) {
      try {
        exec("ROLLBACK");
      } catch (const PgError&) {
      }
    }
    throw;
  }
  // COMMIT still runs as part of the transaction: a connection lost now must not be reset
  // and the commit sent to a new one.
  try {
    exec("COMMIT");
  } catch (...) {
    m_inTransaction = false;
    throw;
  }
  m_inTransaction = false;
}

int PgConnection::socket() const { return PQsocket(m_conn); }

void PgConnection::takeNotifications(
    const std::function<void(const std::string&, const std::string&)>& on) {
  PQconsumeInput(m_conn);
  while (PGnotify* notify = PQnotifies(m_conn)) {
    const std::string channel = notify->relname;
    const std::string payload = notify->extra;
    PQfreemem(notify);
    on(channel, payload);
  }
}

bool PgConnection::ok() const { return PQstatus(m_conn) == CONNECTION_OK; }

bool PgConnection::reachable() {
  try {
    reconnectIfDropped();
    return true;
  } catch (const PgError& error) {
    logPgError(error);
    return false;
  }
}

}  // namespace meridale
