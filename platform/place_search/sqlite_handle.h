/*
 * Holds a SQLite connection and its prepared statements as scoped objects and turns failing calls
 * into std::runtime_error. A Statement keeps the raw handle of its Connection, so the connection
 * must outlive it. Parameters are bound from index 1, then step() is called until it returns
 * false, and columns are read from index 0 while a row is available. A further run starts with
 * reset().
 */
#pragma once

#include <sqlite3.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace meridale::place_search {

// Small RAII wrappers over the SQLite C API: the place table needs read-only opening, real
// columns and statement reuse, which the shared wrapper does not offer.

[[noreturn]] inline void throwSqlite(sqlite3* db, std::string_view what) {
  throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

class Connection {
 public:
  Connection(const std::string& path, int flags) {
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
      // A failed open usually still leaves a handle, which holds the message. The text is copied
      // before closing, and closing happens here because the destructor does not run when a
      // constructor throws.
      const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
      sqlite3_close(m_db);
      throw std::runtime_error("Could not open the place table " + path + ": " + message);
    }
  }
  ~Connection() { sqlite3_close(m_db); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void exec(const char* sql) {
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
      throwSqlite(m_db, "Place table statement failed");
  }
  sqlite3* get() const { return m_db; }

 private:
  sqlite3* m_db = nullptr;
};

class Statement {
 public:
  Statement(const Connection& db, const char* sql) : m_db(db.get()) {
    // On failure SQLite leaves m_stmt null, so throwing from the constructor leaks nothing.
    if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
      throwSqlite(m_db, "Could not prepare a place table query");
  }
  ~Statement() { sqlite3_finalize(m_stmt); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  /// Clears the previous run and its bindings, so the statement can run again.
  Statement& reset() {
    // The return value only repeats an error of the last step(), so it is ignored.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
    return *this;
  }
  Statement& bind(int index, std::string_view text) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before step(). The length
    // is passed because a view need not end in a NUL.
    check(sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  // Callers cast to sqlite3_int64 because a plain int would be ambiguous between this overload and
  // the double one.
  Statement& bind(int index, sqlite3_int64 value) {
    check(sqlite3_bind_int64(m_stmt, index, value));
    return *this;
  }
  Statement& bind(int index, double value) {
    check(sqlite3_bind_double(m_stmt, index, value));
    return *this;
  }
  Statement& bindNull(int index) {
    check(sqlite3_bind_null(m_stmt, index));
    return *this;
  }
  /// True while a row is available.
  bool step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throwSqlite(m_db, "Place table query failed");
  }
  bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
  std::string text(int column) const {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    // NULL reads as an empty string; isNull() tells the two apart. The length is asked for after
    // the text, since fetching the text may convert it.
    return bytes ? std::string(bytes, sqlite3_column_bytes(m_stmt, column)) : std::string();
  }
  sqlite3_int64 integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
  double real(int column) const { return sqlite3_column_double(m_stmt, column); }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) throwSqlite(m_db, "Could not bind a place table value");
  }

  sqlite3* m_db;
  sqlite3_stmt* m_stmt = nullptr;
};

}  // namespace meridale::place_search
