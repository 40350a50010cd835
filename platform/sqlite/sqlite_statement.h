#pragma once

#include <QtGlobal>
#include <string>

#include "platform/sqlite/sqlite_database.h"

struct sqlite3_stmt;

namespace meridale {

/// One prepared statement; values are always bound, never written into the SQL text.
/// Failures go to the database's failure handler.
class SqliteStatement {
 public:
  /// Prepares `sql` on `database`, which must outlive the statement.
  SqliteStatement(SqliteDatabase& database, const std::string& sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  /// Binds parameter `index` (from 1); each returns the statement for chaining.
  SqliteStatement& bind(int index, const std::string& text);
  SqliteStatement& bind(int index, qint64 value);
  SqliteStatement& bindNull(int index);

  /// Runs to the next row: true while a row is available, false when done.
  bool step();

  /// Values of the current row's `column` (from 0).
  bool isNull(int column) const;
  std::string text(int column) const;
  qint64 integer(int column) const;

 private:
  SqliteDatabase& m_database;
  sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace meridale
