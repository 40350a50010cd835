#pragma once

#include <functional>
#include <string>

namespace meridale {

class PgConnection;

/// Whether a store's constructor brings its tables about, or takes them as the server's
/// first connection left them: a server does the schema step once, not on every connection.
enum class SchemaStep { ensure, done };

/// A store's schema step: one transaction under the store's advisory lock and a lock
/// time-out of its own, in which each statement runs only when the catalogue shows its
/// object missing. A schema that is whole so takes no table lock, so a server starting
/// under load never waits for, or deadlocks with, the writes of the servers running; a
/// step that cannot have its locks in time fails with the database's "lock not available"
/// and the server tries again (`isWorthWaitingFor`).
class PgSchema {
 public:
  /// The longest the step waits for a lock.
  static constexpr int kLockTimeoutMs = 5000;

  /// Runs `step` as above, serialised by advisory lock `lockKey` among processes starting
  /// at once; throws `PgError`.
  static void apply(PgConnection& db, const char* lockKey,
                    const std::function<void(PgSchema&)>& step);

  bool hasTable(const std::string& table);
  bool hasColumn(const std::string& table, const std::string& column);
  bool hasIndex(const std::string& index);
  /// Runs `ddl` unless `present`.
  void unless(bool present, const std::string& ddl);

  PgConnection& db() { return m_db; }

 private:
  explicit PgSchema(PgConnection& db) : m_db(db) {}

  PgConnection& m_db;
};

}  // namespace meridale
