#include "platform/document_store/document_store_seed.h"

#include <QDir>
#include <QFileInfo>
#include <nlohmann/json.hpp>

#include "platform/document_store/document_store_error.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale {

namespace {

// Bumped when the seed gains documents, so existing servers receive only the new ones.
constexpr const char* kSeedName = "place-search-configs";

nlohmann::ordered_json placeSearchConfigs() {
  const auto local = [](const char* id) {
    return nlohmann::ordered_json{{"url", "local:"}, {"anonKey", ""}, {"id", id}};
  };
  return {
      {"liteId", "lite"},
      {"allId", "all"},
      {"configs", {{"lite", local("lite")}, {"all", local("all")}}},
      {"lastUpdated", 0},
  };
}

void createSeedTable(SqliteDatabase& server) {
  server.exec("CREATE TABLE IF NOT EXISTS seeds (name TEXT PRIMARY KEY)");
}

// Records the seed; false when it was recorded before.
bool claimSeed(SqliteDatabase& server) {
  createSeedTable(server);
  SqliteStatement claim(server, "INSERT OR IGNORE INTO seeds (name) VALUES (?1)");
  claim.bind(1, std::string(kSeedName)).step();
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
  SqliteStatement insert(
      server, "INSERT OR IGNORE INTO documents (collection, id, data) VALUES (?1, ?2, ?3)");
  insert.bind(1, std::string("configs"))
      .bind(2, std::string("database"))
      .bind(3, placeSearchConfigs().dump())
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
    claimSeed(*server);
    insertSeed(*server);
  });
}

void withholdServerSeed(const QString& path) {
  auto server = open(path);
  server->transaction([&] { claimSeed(*server); });
}

}  // namespace meridale
