/*
 * Checks that a new server file comes with a configuration document, and that this happens once
 * for each file. Each test gets its own path and opens the store through the fixture, because
 * opening is what seeds the file. Withholding the seed therefore has to come before the first
 * open.
 */
#include "platform/document_store/document_store_seed.h"

#include <gtest/gtest.h>
#include <QUuid>

#include "platform/document_store/embedded_document_store.h"
#include "platform/sqlite/sqlite_database.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

using namespace meridale;
using meridale::test::runTask;

namespace {

class DocumentStoreSeedTest : public testing::Test {
 protected:
  QString m_path =
      test::tempRoot() + "/seed-" + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".sqlite";

  std::unique_ptr<EmbeddedDocumentStore> open() {
    return std::make_unique<EmbeddedDocumentStore>(EmbeddedDocumentStore::Options{
        m_path, [] { return std::optional<std::string>("u1"); }, 20});
  }
  // Opens and closes a store of its own, so a second call acts as a restart on the same server
  // file.
  bool hasConfigs() {
    auto store = open();
    return runTask(store->get("configs", "database")).exists;
  }
  // Goes around the store with plain SQL, since the store refuses client writes to this document.
  void deleteOnServer() {
    SqliteDatabase db(m_path, [](const std::string& m) { throw std::runtime_error(m); });
    db.exec("DELETE FROM documents WHERE collection = 'configs'");
  }
};

TEST_F(DocumentStoreSeedTest, AFreshServerHoldsTheEmbeddedPlaceSearchConfiguration) {
  auto store = open();
  const auto snapshot = runTask(store->get("configs", "database", DocumentStore::Source::server));
  ASSERT_TRUE(snapshot.exists);
  EXPECT_EQ(snapshot.data["liteId"], "lite");
  EXPECT_EQ(snapshot.data["allId"], "all");
  EXPECT_EQ(snapshot.data["configs"]["all"]["url"], "local:");
  EXPECT_EQ(snapshot.data["configs"]["lite"]["url"], "local:");
  // Still no client may write it.
  EXPECT_THROW(runTask(store->set("configs", "database", {{"liteId", "x"}})), DocumentStoreError);
}

TEST_F(DocumentStoreSeedTest, SeedsOncePerServerFile) {
  EXPECT_TRUE(hasConfigs());
  deleteOnServer();
  EXPECT_FALSE(hasConfigs());  // reopening does not bring it back

  writeServerSeed(m_path);
  EXPECT_TRUE(hasConfigs());
}

TEST_F(DocumentStoreSeedTest, AWithheldSeedLeavesTheServerWithoutIt) {
  withholdServerSeed(m_path);
  EXPECT_FALSE(hasConfigs());
}

}  // namespace
