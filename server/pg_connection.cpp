#include "server/pg_connection.h"

#include <libpq-fe.h>

#include <utility>

namespace meridale {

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

PgConnection::PgConnection(const std::string& url) : m_conn(PQconnectdb(url.c_str())) {
  if (PQstatus(m_conn) != CONNECTION_OK) {
    const std::string message = PQerrorMessage(m_conn);
    PQfinish(m_conn);
    throw PgError("Could not connect to the database: " + message);
  }
  // Notices (an existing table, an index) are no news to an operator.
  PQsetNoticeProcessor(
      m_conn, [](void*, const char*) {}, nullptr);
}

PgConnection::~PgConnection() { PQfinish(m_conn); }

PgResult PgConnection::exec(const std::string& sql, const std::vector<PgParam>& params) {
  // A connection the database dropped (a restart) is opened again before anything is sent,
  // so no statement is ever sent twice.
  if (PQstatus(m_conn) != CONNECTION_OK) {
    // Inside a transaction the statements before are lost with the connection: carrying on
    // in a new one would apply only half of it.
    if (m_inTransaction) throw PgError("The database connection was lost in a transaction.");
    PQreset(m_conn);
    if (PQstatus(m_conn) != CONNECTION_OK)
      throw PgError(std::string("The database connection is lost: ") + PQerrorMessage(m_conn));
  }
  std::vector<const char*> values;
  std::vector<int> lengths;
  values.reserve(params.size());
  for (const auto& param : params) {
    values.push_back(param ? param->c_str() : nullptr);
    lengths.push_back(param ? static_cast<int>(param->size()) : 0);
  }
  PGresult* raw = PQexecParams(m_conn, sql.c_str(), static_cast<int>(params.size()), nullptr,
                               values.data(), lengths.data(), nullptr, 0);
  PgResult result(raw);
  const ExecStatusType status = PQresultStatus(raw);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    const char* state = raw ? PQresultErrorField(raw, PG_DIAG_SQLSTATE) : nullptr;
    throw PgError(PQerrorMessage(m_conn), state ? state : "");
  }
  return result;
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

}  // namespace meridale
