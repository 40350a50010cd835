/*
 * Checks that restoreServerFromClientCache rebuilds an embedded server database from the client
 * file on the same device. The fixture seeds a server file directly, reads it through a store so
 * that the client file fills up, then damages or removes the server file and restores it. A
 * restore must also refuse to act when there is nothing to restore from, when the server still
 * holds documents, or when the account is gone.
 */
#include "platform/document_store/document_cache_restore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/document_store/document_store_seed.h"
#include "platform/document_store/embedded_document_store.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

using nlohmann::ordered_json;
using test::runTask;

struct DocumentCacheRestoreTest : ::testing::Test {
  std::unique_ptr<EmbeddedDocumentStore> open() {
    return std::make_unique<EmbeddedDocumentStore>(EmbeddedDocumentStore::Options{
        .databasePath = server,
        .currentUid = [] { return std::optional<std::string>("u1"); },
        .pollIntervalMs = 20,
        .clientDatabasePath = client});
  }
  // A previous run of the app read the account, the user's own entity and two shared ones.
  void cacheTheAccount() {
    // Written straight into the server file, so the client file knows nothing of these documents
    // until the store below reads them.
    writeServerDocument(server, "accounts", "u1", {{"id", "u1"}, {"entityIds", {"e1", "e2"}}});
    writeServerDocument(server, "entities", "u1", {{"id", "u1"}, {"name", "Me"}});
    for (const char* id : {"e1", "e2"})
      writeServerDocument(server, "entities", id, {{"id", id}, {"users", {"u1"}}});
    // e3 is shared only with u2 and is never read here, so it must not count among the restored
    // documents.
    writeServerDocument(server, "entities", "e3", {{"id", "e3"}, {"users", {"u2"}}});
    // The store is local to this method and closes on return, so no test swaps the server file
    // while it is open.
    auto store = open();
    for (const auto& [collection, id] : readable)
      EXPECT_TRUE(runTask(store->get(collection, id, DocumentStore::Source::server)).exists);
  }
  std::optional<RestoredDocuments> restore(bool accountExists = true) {
    // The callback stands for the question whether the account still exists. It also checks that
    // the uid found in the client file is u1.
    return restoreServerFromClientCache(server, client, [accountExists](const std::string& uid) {
      EXPECT_EQ(uid, "u1");
      return accountExists;
    });
  }

  // Declared before the two paths, because members are initialised in order of declaration and
  // both paths are built from it.
  QTemporaryDir dir{test::tempRoot() + "/cache-restore-XXXXXX"};
  QString server = dir.path() + "/cloud/documents.sqlite";
  QString client = dir.path() + "/cloud/documents.sqlite-client";
  const std::vector<std::pair<std::string, std::string>> readable = {
      {"accounts", "u1"}, {"entities", "u1"}, {"entities", "e1"}, {"entities", "e2"}};
};

// What this device cached is the user's own data: an embedded cloud that lost it gets it back.
TEST_F(DocumentCacheRestoreTest, ANewOrEmptiedCloudGetsBackWhatTheDeviceCached) {
  cacheTheAccount();
  // The cases run one after another on the same client file, and each one empties the server that
  // the round before restored.
  const struct {
    const char* name;
    std::function<void()> empty;
  } cases[] = {
      {"set aside", [&] { QFile::rename(server, server + ".corrupt-1"); }},
      {"cut to nothing", [&] { QFile(server).resize(0); }},
      {"only reference data",
       [&] {
         QFile::remove(server);
         writeServerSeed(server);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In SQLite's WAL mode, committed pages can still sit in the -wal file, so a leftover one
    // could bring back content that the case means to lose.
    QFile::remove(server + "-wal");
    c.empty();
    const auto restored = restore();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->uid, "u1");
    // The four are the account and the entities u1, e1 and e2. The entity count is 2, which
    // matches the two ids in the account's entityIds.
    EXPECT_EQ(restored->documents, 4);
    EXPECT_EQ(restored->entities, 2);
    EXPECT_TRUE(QFile::exists(client + ".before-restore"));
    auto store = open();
    for (const auto& [collection, id] : readable)
      EXPECT_TRUE(runTask(store->get(collection, id, DocumentStore::Source::server)).exists)
          << collection << "/" << id;
    EXPECT_TRUE(runTask(store->get("configs", "database", DocumentStore::Source::server)).exists)
        << "the seed is still written";
  }
}

TEST_F(DocumentCacheRestoreTest, NothingIsWrittenOverAServerThatHoldsDocumentsOrForAGoneAccount) {
  // Asked before anything is cached, since the next call creates the client file.
  EXPECT_FALSE(restore()) << "no client file";
  cacheTheAccount();
  EXPECT_FALSE(restore()) << "the server holds the documents";
  QFile::remove(server + "-wal");
  QFile::remove(server);
  EXPECT_FALSE(restore(false)) << "the account is gone";
  // None of the refusals may have made the copy that a real restore leaves beside the client file.
  EXPECT_FALSE(QFile::exists(client + ".before-restore"));
}

}  // namespace
}  // namespace meridale
