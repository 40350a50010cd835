/*
 * Runs a store's schema step: `apply` opens the transaction, bounds lock waits, takes the advisory
 * lock, then hands the step a `PgSchema` whose catalogue checks feed `unless`.
 */
#include "server/pg_schema.h"

#include "server/pg_connection.h"

namespace meridale {

void PgSchema::apply(PgConnection& db, const char* lockKey,
                     const std::function<void(PgSchema&)>& step) {
  db.transaction([&] {
    // Set first, so the wait for the advisory lock is bounded too; `true` ends the setting with
    // the transaction.
    db.exec("SELECT set_config('lock_timeout', $1, true)", {std::to_string(kLockTimeoutMs) + "ms"});
    db.exec("SELECT pg_advisory_xact_lock(" + std::string(lockKey) + ")");
    PgSchema schema(db);
    step(schema);
  });
}

bool PgSchema::hasTable(const std::string& table) {
  return !m_db.exec("SELECT to_regclass($1)", {table}).isNull(0, 0);
}

// Indexes are relations as well, so `to_regclass` finds them.
bool PgSchema::hasIndex(const std::string& index) { return hasTable(index); }

bool PgSchema::hasColumn(const std::string& table, const std::string& column) {
  return m_db.exec(
                 "SELECT 1 FROM pg_attribute WHERE attrelid = to_regclass($1) AND attname = $2"
                 " AND NOT attisdropped",
                 {table, column})
             .rows() > 0;
}

void PgSchema::unless(bool present, const std::string& ddl) {
  if (!present) m_db.exec(ddl);
}

}  // namespace meridale
