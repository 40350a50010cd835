/*
 * Reads one collection's JSON straight out of the SQLite file, over a read-only connection opened
 * and closed within the call.
 */
#include "tests/e2e/cloud_reader.h"

#include <sqlite3.h>

namespace meridale::e2e {

std::vector<nlohmann::json> cloudDocuments(const QString& databasePath, const QString& collection) {
  std::vector<nlohmann::json> documents;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
      SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, so it is closed here too; closing
    // a null one does nothing.
    sqlite3_close(db);
    return documents;
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT data FROM documents WHERE collection = ?", -1, &statement,
                         nullptr) == SQLITE_OK) {
    const QByteArray name = collection.toUtf8();
    sqlite3_bind_text(statement, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
      // A NULL column becomes JSON null, and text that does not parse a discarded value instead of
      // an exception.
      documents.push_back(nlohmann::json::parse(text ? text : "null", nullptr, false));
    }
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return documents;
}

}  // namespace meridale::e2e
