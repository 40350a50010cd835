#pragma once

#include <QString>
#include <functional>
#include <string>

struct sqlite3;

namespace meridale {

/// One open SQLite database file. Each failure is handed to the owner's failure handler,
/// which throws the owner's own error type, so callers keep their error codes.
class SqliteDatabase {
 public:
  /// Receives SQLite's message for a failed call and throws; should it return, a
  /// `std::runtime_error` with the message is thrown instead.
  using FailureHandler = std::function<void(const std::string& message)>;

  /// Opens (creating when needed) the file at `path` in WAL mode; a statement waits up to
  /// `busyTimeoutMs` for another connection's lock. The file and its journals are readable
  /// by their owner only, from creation on. Calls `onFailure` when it cannot be opened.
  SqliteDatabase(const QString& path, FailureHandler onFailure, int busyTimeoutMs = 5000);
  ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  /// Runs SQL that returns no rows (several statements allowed); values never go in here.
  void exec(const char* sql);
  /// Runs `body` inside one write transaction (BEGIN IMMEDIATE … COMMIT); rolls back and
  /// rethrows when `body` or the commit throws. Transactions do not nest.
  void transaction(const std::function<void()>& body);

  /// Reports the connection's last error through the failure handler.
  [[noreturn]] void fail() const;

  sqlite3* handle() const { return m_db; }

  /// Creates the folder at `path` (and its parents) and makes it owner-only (0700); false
  /// when it cannot be created or tightened.
  static bool makePrivateFolder(const QString& path);

 private:
  [[noreturn]] void fail(const std::string& message) const;

  FailureHandler m_onFailure;
  sqlite3* m_db = nullptr;
};

}  // namespace meridale
