/*
 * Rebuilds a server file's documents from what one client had cached, for the case where the
 * server file holds no user documents. The client file is read whole into memory and closed, then
 * copied aside, and only after that is the server file opened for writing. Up to the copy, a check
 * that finds nothing to restore ends the call with an empty result, before the documents table is
 * created or written.
 */
#include "platform/document_store/document_cache_restore.h"

#include <QFile>
#include <QFileInfo>
#include <vector>

#include "platform/document_store/document_access_rules.h"
#include "platform/document_store/document_store_error.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

namespace {

constexpr const char* kClientCopySuffix = ".before-restore";

[[noreturn]] void throwRestoreError(const std::string& message) {
  throw DocumentStoreError(DocumentStoreError::kUnavailable,
                           "Could not restore the documents from this device's cache: " + message);
}

bool hasTable(SqliteDatabase& db, const char* table) {
  SqliteStatement found(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  found.bind(1, std::string(table));
  return found.step();
}

// Whether the server file holds any document of a user (public reference data aside).
bool holdsUserDocuments(const QString& serverPath) {
  // A missing or empty file is answered here, without opening a database on it.
  if (!QFileInfo::exists(serverPath) || QFileInfo(serverPath).size() == 0) return false;
  SqliteDatabase server(serverPath, throwRestoreError);
  if (!hasTable(server, "documents")) return false;
  // The access rules judge by collection, so one row for each is enough: 10,000 documents in three
  // collections take at most three checks.
  SqliteStatement collections(server, "SELECT DISTINCT collection FROM documents");
  while (collections.step())
    if (!DocumentAccessRules::isPublic(collections.text(0))) return true;
  return false;
}

struct CachedRow {
  std::string collection;
  std::string id;
  std::string data;
};

}  // namespace

std::optional<RestoredDocuments> restoreServerFromClientCache(
    const QString& serverPath, const QString& clientPath,
    const std::function<bool(const std::string& uid)>& accountExists) {
  if (!QFileInfo::exists(clientPath) || holdsUserDocuments(serverPath)) return std::nullopt;
  RestoredDocuments restored;
  std::vector<CachedRow> rows;
  {
    SqliteDatabase client(clientPath, throwRestoreError);
    // A database without these tables, such as a zero-length client file, counts as nothing to
    // restore; the queries below would fail on it.
    if (!hasTable(client, "client") || !hasTable(client, "cache")) return std::nullopt;
    SqliteStatement owner(client, "SELECT value FROM client WHERE key = 'cache_uid'");
    if (!owner.step()) return std::nullopt;
    restored.uid = owner.text(0);
    // An empty function counts as "no such account", since calling it would throw.
    if (!accountExists || !accountExists(restored.uid)) return std::nullopt;
    // Rows with present = 0 only record that a document was missing, so there is no content to
    // write back.
    SqliteStatement cache(client, "SELECT collection, id, data FROM cache WHERE present != 0");
    while (cache.step()) {
      if (DocumentAccessRules::isPublic(cache.text(0))) continue;
      rows.push_back({cache.text(0), cache.text(1), cache.text(2)});
    }
  }
  if (rows.empty()) return std::nullopt;
  restored.clientCopy = clientPath + kClientCopySuffix;
  // QFile::copy refuses to overwrite, so a copy left by an earlier restore has to go first.
  QFile::remove(restored.clientCopy);
  if (!QFile::copy(clientPath, restored.clientCopy))
    throwRestoreError("cannot keep a copy of " + clientPath.toStdString());

  // A zero-length file is a database with nothing in it: it is written in place. The store
  // adds the rest of its tables and its seed when it opens the file.
  SqliteDatabase server(serverPath, throwRestoreError);
  server.exec(
      "CREATE TABLE IF NOT EXISTS documents ("
      " collection TEXT NOT NULL, id TEXT NOT NULL, data TEXT NOT NULL,"
      " PRIMARY KEY (collection, id)) WITHOUT ROWID");
  // A half-written set would make holdsUserDocuments answer true on the next call, and the
  // remaining rows would stay unrestored; hence one transaction for all of them.
  server.transaction([&] {
    for (const CachedRow& row : rows) {
      SqliteStatement(server,
                      "INSERT OR IGNORE INTO documents (collection, id, data) VALUES (?1, ?2, ?3)")
          .bind(1, row.collection)
          .bind(2, row.id)
          .bind(3, row.data)
          .step();
      ++restored.documents;
      // With uid "u1" and the rows entities/u1, entities/e2 and notes/n1, documents ends at 3 and
      // entities at 1.
      if (row.collection == "entities" && row.id != restored.uid) ++restored.entities;
    }
  });
  return restored;
}

}  // namespace meridale
