// The client file as an unlucky machine leaves it: restored from a backup, or holding rows
// this build cannot read.
#include <gtest/gtest.h>

#include <QFile>
#include <QTest>
#include <QUuid>
#include <functional>

#include "platform/document_store/embedded_document_store.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"
#include "tests/support/log_capture.h"
#include "tests/support/rewritten_file.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

using nlohmann::ordered_json;
using test::runTask;

class ClientFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = test::tempRoot() + "/client-" + QUuid::createUuid().toString(QUuid::WithoutBraces) +
             ".sqlite";
  }

  std::unique_ptr<EmbeddedDocumentStore> makeStore() {
    return std::make_unique<EmbeddedDocumentStore>(
        EmbeddedDocumentStore::Options{m_path, [] { return std::string("u1"); }, 20});
  }
  QString clientPath() const { return QString(m_path).replace(".sqlite", "-client.sqlite"); }

  // Runs SQL on the closed client file, as another program would.
  void onClientFile(const std::string& sql, const std::string& text = {}) {
    SqliteDatabase db(clientPath(), [](const std::string& m) { FAIL() << m; });
    SqliteStatement statement(db, sql);
    if (!text.empty()) statement.bind(1, text);
    statement.step();
  }

  ordered_json onServer(EmbeddedDocumentStore& store, const std::string& id) {
    return runTask(store.get("accounts", id, DocumentStore::Source::server)).data;
  }

  QString m_path;
};

// Writes made after a restored copy of the client file reuse none of the sequence numbers the
// server has already applied, so none of them is dropped as a replay.
TEST_F(ClientFileTest, WritesAfterAnOldClientFileIsRestoredAllApply) {
  auto store = makeStore();
  runTask(store->set("accounts", "u1", {{"n", 1}}));
  store.reset();
  const QString backup = clientPath() + ".backup";
  ASSERT_TRUE(QFile::copy(clientPath(), backup));

  store = makeStore();
  runTask(store->set("accounts", "u1", {{"n", 2}}));
  runTask(store->set("accounts", "u1", {{"n", 3}}));
  store.reset();
  ASSERT_TRUE(QFile::remove(clientPath()));
  ASSERT_TRUE(QFile::copy(backup, clientPath()));

  store = makeStore();
  runTask(store->set("accounts", "u1", {{"n", 4}}));
  runTask(store->set("accounts", "u1", {{"n", 5}, {"m", 1}}));
  EXPECT_EQ(onServer(*store, "u1"), ordered_json({{"n", 5}, {"m", 1}}));
  store.reset();
  EXPECT_EQ(onServer(*makeStore(), "u1"), ordered_json({{"n", 5}, {"m", 1}}));
}

// One bad row costs only itself: the store opens, the cache row goes (the server has it) and
// the queued write is kept aside.
TEST_F(ClientFileTest, UnreadableRowsDoNotCloseTheStore) {
  auto store = makeStore();
  runTask(store->set("accounts", "u1", {{"n", 1}}));
  store->disableNetwork();
  QTest::qWait(1);
  store.reset();
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  onClientFile("UPDATE cache SET data = ?1", deep);
  onClientFile("INSERT INTO pending (body) VALUES (?1)", R"({"kind": "set", "collection": 1})");
  onClientFile("INSERT INTO pending (body) VALUES (?1)", R"({"data": )" + deep + "}");

  store = makeStore();
  EXPECT_EQ(onServer(*store, "u1"), ordered_json({{"n", 1}}));
  runTask(store->set("accounts", "u1", {{"n", 2}}));
  EXPECT_EQ(onServer(*store, "u1"), ordered_json({{"n", 2}}));
  store.reset();

  SqliteDatabase db(clientPath(), [](const std::string& m) { FAIL() << m; });
  SqliteStatement aside(db, "SELECT count(*) FROM unreadable_pending");
  ASSERT_TRUE(aside.step());
  EXPECT_EQ(aside.integer(0), 2);
}

// A start reads the cached rows of a collection only when something uses them, so a long list
// the first page does not show costs nothing before it.
TEST_F(ClientFileTest, ACachedCollectionIsReadAtItsFirstUse) {
  auto store = makeStore();
  runTask(store->set("accounts", "u1", {{"n", 1}}));
  runTask(store->set("reminders", "r1", {{"id", "r1"}, {"userId", "u1"}}));
  store->disableNetwork();
  QTest::qWait(1);
  store.reset();
  onClientFile("UPDATE cache SET data = ?1 WHERE collection = 'reminders'",
               std::string(100000, '[') + std::string(100000, ']'));

  test::LogCapture log;
  store = makeStore();
  store->disableNetwork();
  EXPECT_EQ(runTask(store->get("accounts", "u1")).data["n"], 1);
  const QString dropped = "Dropped a cached document that cannot be read.";
  EXPECT_FALSE(log.contains(dropped)) << "the reminders were read with the accounts";
  EXPECT_THROW(runTask(store->get("reminders", "r1")), DocumentStoreError);
  EXPECT_TRUE(log.contains(dropped));
}

// A client file that is no database any more holds only a cache and writes not yet sent: it is
// kept aside as it was, and a new one reads again from the server.
TEST_F(ClientFileTest, ADamagedClientFileIsKeptAsideAndTheStoreStartsAgain) {
  const struct {
    const char* name;
    std::function<QByteArray(QByteArray)> damage;
  } cases[] = {
      {"halved", [](QByteArray bytes) { return bytes.left(bytes.size() / 2); }},
      {"overwritten", test::junkFirstPage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    auto store = makeStore();
    // Long enough to span many pages, so that half of the file loses some of them.
    runTask(store->set("accounts", "u1", {{"n", 1}, {"blob", std::string(200'000, 'b')}}));
    store.reset();
    const QByteArray damaged = test::rewriteFile(clientPath(), c.damage);

    store = makeStore();
    EXPECT_EQ(onServer(*store, "u1").value("n", 0), 1);
    runTask(store->set("accounts", "u1", {{"n", 2}}));
    EXPECT_EQ(onServer(*store, "u1"), ordered_json({{"n", 2}}));
    store.reset();
    QFile aside(clientPath() + ".corrupt-1");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly)) << "the damaged file is kept";
    EXPECT_EQ(aside.readAll(), damaged);
  }
}

}  // namespace
}  // namespace meridale
