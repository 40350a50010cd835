/*
 * Wraps one SQLite statement from prepare to finalize. Parameters are bound first, step() then
 * moves from row to row, and the column readers take their values from the row step() last
 * reached. A failed prepare or step ends in the database's fail(), which throws.
 */
#include "platform/sqlite/sqlite_statement.h"

#include <sqlite3.h>

namespace meridale {

SqliteStatement::SqliteStatement(SqliteDatabase& database, const std::string& sql)
    : m_database(database) {
  if (sqlite3_prepare_v2(database.handle(), sql.c_str(), -1, &m_stmt, nullptr) != SQLITE_OK)
    database.fail();
}

SqliteStatement::~SqliteStatement() { sqlite3_finalize(m_stmt); }

SqliteStatement& SqliteStatement::bind(int index, const std::string& text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so `text` may be a temporary.
  sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  return *this;
}

SqliteStatement& SqliteStatement::bind(int index, qint64 value) {
  sqlite3_bind_int64(m_stmt, index, value);
  return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index) {
  sqlite3_bind_null(m_stmt, index);
  return *this;
}

bool SqliteStatement::step() {
  const int rc = sqlite3_step(m_stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  m_database.fail();
}

bool SqliteStatement::isNull(int column) const {
  return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::string SqliteStatement::text(int column) const {
  // Read the text before its length: sqlite3_column_text may convert the value to UTF-8, and
  // sqlite3_column_bytes then counts the converted bytes. NULL becomes an empty string, so use
  // isNull() to tell them apart.
  const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
  return value ? std::string(value, sqlite3_column_bytes(m_stmt, column)) : std::string();
}

qint64 SqliteStatement::integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

}  // namespace meridale
