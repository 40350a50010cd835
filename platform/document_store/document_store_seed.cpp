/*
 * Puts starting documents into a server's SQLite file by writing straight to its documents table.
 * A row in the seeds table marks the seed as done: seedServerDocuments inserts only when it has
 * just added that row, writeServerSeed inserts either way, and withholdServerSeed adds the row
 * alone. Where both happen, claim and inserts share one transaction, so they are committed
 * together.
 */
#include "platform/document_store/document_store_seed.h"

#include <QDir>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "platform/cloud_rules/document_seed.h"
#include "platform/document_store/document_store_error.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

namespace {

void createSeedTable(SqliteDatabase& server) {
  server.exec("CREATE TABLE IF NOT EXISTS seeds (name TEXT PRIMARY KEY)");
}

// Records the seed; false when it was recorded before.
bool claimSeed(SqliteDatabase& server) {
  createSeedTable(server);
  SqliteStatement claim(server, "INSERT OR IGNORE INTO seeds (name) VALUES (?1)");
  claim.bind(1, std::string(kDocumentSeedName)).step();
  // An ignored insert counts zero changes, so a name already present gives 0 and false. This must
  // directly follow the insert on the same connection, as changes() reports only the latest one.
  SqliteStatement changed(server, "SELECT changes()");
  changed.step();
  return changed.integer(0) > 0;
}

std::unique_ptr<SqliteDatabase> open(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  return std::make_unique<SqliteDatabase>(path, [](const std::string& message) {
    throw DocumentStoreError(DocumentStoreError::kUnavailable,
                             "The document database failed: " + message);
  });
}

void createDocumentsTable(SqliteDatabase& server) {
  server.exec(
      "CREATE TABLE IF NOT EXISTS documents ("
      " collection TEXT NOT NULL, id TEXT NOT NULL, data TEXT NOT NULL,"
      " PRIMARY KEY (collection, id)) WITHOUT ROWID");
}

void insertSeed(SqliteDatabase& server) {
  // A document already stored under the same collection and id keeps its data.
  for (const auto& document : seededDocuments())
    SqliteStatement(server,
                    "INSERT OR IGNORE INTO documents (collection, id, data) VALUES (?1, ?2, ?3)")
        .bind(1, document.collection)
        .bind(2, document.id)
        .bind(3, document.data.dump())
        .step();
}

}  // namespace

void seedServerDocuments(SqliteDatabase& server) {
  createDocumentsTable(server);
  server.transaction([&] {
    if (claimSeed(server)) insertSeed(server);
  });
}

void writeServerSeed(const QString& path) {
  auto server = open(path);
  createDocumentsTable(*server);
  server->transaction([&] {
    // The result is ignored, so the inserts run even for a seed claimed before; the claim keeps a
    // later seedServerDocuments from bringing back documents deleted since.
    claimSeed(*server);
    insertSeed(*server);
  });
}

void writeServerDocument(const QString& path, const std::string& collection, const std::string& id,
                         const nlohmann::ordered_json& data) {
  auto server = open(path);
  createDocumentsTable(*server);
  // Compared as text below, and ordered_json keeps key order: stored {"a":1,"b":2} against new
  // {"b":2,"a":1} counts as changed and is rewritten.
  const std::string text = data.dump();
  server->transaction([&] {
    SqliteStatement current(*server,
                            "SELECT data FROM documents WHERE collection = ?1 AND id = ?2");
    current.bind(1, collection).bind(2, id);
    // An unchanged document is not written, so no client reads it again for nothing.
    if (current.step() && current.text(0) == text) return;
    SqliteStatement(*server,
                    "INSERT OR REPLACE INTO documents (collection, id, data) VALUES (?1, ?2, ?3)")
        .bind(1, collection)
        .bind(2, id)
        .bind(3, text)
        .step();
  });
}

void withholdServerSeed(const QString& path) {
  auto server = open(path);
  server->transaction([&] { claimSeed(*server); });
}

}  // namespace meridale
