#include "platform/document_store/remote_document_store.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include "platform/document_store/tests/document_store_backends.h"
#include "platform/document_store/tests/fault_proxy.h"
#include "platform/document_store/tests/message_relay.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"
#include "tests/support/test_time_scale.h"

namespace meridale {
namespace {

using nlohmann::ordered_json;

TEST(RemoteDeviceConnectionTest, TokensTravelOnlyOverTlsOrToThisMachine) {
  const struct {
    const char* server;
    const char* device;  // empty: refused
  } cases[] = {
      {"https://cloud.example.com", "wss://cloud.example.com/v1/device"},
      {"https://cloud.example.com:8443/base/", "wss://cloud.example.com:8443/base/v1/device"},
      {"http://127.0.0.1:8787", "ws://127.0.0.1:8787/v1/device"},
      {"http://localhost:8787", "ws://localhost:8787/v1/device"},
      {"http://[::1]:8787", "ws://[::1]:8787/v1/device"},
      {"http://cloud.example.com", ""},
      {"http://10.0.0.2:8787", ""},
      {"ftp://127.0.0.1", ""},
      {"cloud.example.com", ""},
  };
  for (const auto& c : cases) {
    std::string device;
    try {
      device = RemoteDeviceConnection::deviceUrl(QUrl(c.server)).toString().toStdString();
    } catch (const DocumentStoreError& error) {
      EXPECT_EQ(error.code(), "invalid-argument");
    }
    EXPECT_EQ(device, c.device) << c.server;
  }
}

class RemoteDocumentStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_backend.signIn(0);
    m_me = m_backend.account(0);
  }
  QString clientPath(const char* device) {
    return test::tempRoot() + "/" + device + "-" +
           QUuid::createUuid().toString(QUuid::WithoutBraces) + ".sqlite";
  }
  std::unique_ptr<DocumentStore> device(const char* name) {
    auto store = m_backend.makeStore(clientPath(name));
    EXPECT_TRUE(m_backend.waitOnline(*store));
    return store;
  }

  test::RemoteBackend m_backend{test::sharedCloudServer().port()};
  std::string m_me;
};

TEST_F(RemoteDocumentStoreTest, TwoDevicesOnOneAccountConvergeAndLoseNothing) {
  auto a = device("a");
  auto b = device("b");
  const std::string entity = m_me + "-e1";
  test::SnapshotRecorder onA, onB;
  auto ra = a->listen("entities", entity, onA.onDocument(), onA.onError());
  auto rb = b->listen("entities", entity, onB.onDocument(), onB.onError());

  test::runTask(a->set("entities", entity, {{"owner", m_me}, {"users", {m_me}}, {"name", "one"}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !onB.documents.empty() && onB.documents.back().exists; },
                              test::kStoreWaitMs))
      << "a write on one device reaches the other's listener";

  // Both rename while B is offline: B's rename reaches the server last, and wins everywhere.
  b->disableNetwork();
  test::WriteOutcome renamedOnB;
  renamedOnB.watch(b->set("entities", entity, {{"name", "from b"}, {"noteB", 1}}, true));
  test::runTask(a->set("entities", entity, {{"name", "from a"}, {"noteA", 1}}, true));
  b->enableNetwork();
  ASSERT_TRUE(QTest::qWaitFor([&] { return renamedOnB.done; }, test::kStoreWaitMs));
  EXPECT_EQ(renamedOnB.code, "");
  const auto converged = [&](const test::SnapshotRecorder& seen) {
    if (seen.documents.empty()) return false;
    const auto& last = seen.documents.back();
    return !last.metadata.hasPendingWrites && last.data.value("name", "") == "from b";
  };
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return converged(onA) && converged(onB); }, test::kStoreWaitMs));
  EXPECT_EQ(onA.documents.back().data, onB.documents.back().data);
  EXPECT_EQ(onA.documents.back().data.value("noteA", 0), 1) << "A's other field was lost";
  EXPECT_EQ(onA.documents.back().data.value("noteB", 0), 1) << "B's other field was lost";
}

// Waited writes go on as pending only while the server is known to be out of reach: a socket
// still being made counts as online, so a first write after sign-in waits for its answer.
TEST_F(RemoteDocumentStoreTest, OnlyAKnownUnreachableServerCountsAsOffline) {
  test::FaultProxy proxy(test::sharedCloudServer().port());
  proxy.setDown(true);
  auto store = m_backend.makeStoreVia(clientPath("unreachable"), proxy.port());
  EXPECT_TRUE(store->online()) << "nothing has failed yet";
  EXPECT_TRUE(QTest::qWaitFor([&] { return !store->online(); }, 10000))
      << "a refused connection still counts as online";
  proxy.setDown(false);
  EXPECT_TRUE(m_backend.waitOnline(*store));
  EXPECT_TRUE(store->online());
  store->disableNetwork();
  EXPECT_FALSE(store->online());
  store->enableNetwork();
  EXPECT_TRUE(store->online());
}

// A sign-in finds the socket still to be made for the new user: a first read waits for it
// rather than taking the empty cache for the server's answer.
TEST_F(RemoteDocumentStoreTest, AReadRightAfterSignInAsksTheServer) {
  auto writer = device("writer");
  const std::string entity = m_me + "-before";
  test::runTask(writer->set("entities", entity, {{"owner", m_me}, {"users", {m_me}}}));
  m_backend.signOut();
  auto store = m_backend.makeStore(clientPath("fresh"));
  m_backend.signIn(0);
  const DocumentSnapshot read = test::runTask(store->get("entities", entity));
  EXPECT_TRUE(read.exists);
  EXPECT_FALSE(read.metadata.isFromCache);
  auto again = m_backend.makeStore(clientPath("fresh-query"));
  const QuerySnapshot mine =
      test::runTask(again->getQuery(DocumentQuery("entities").whereArrayContains("users", m_me)));
  EXPECT_FALSE(mine.metadata.isFromCache);
  EXPECT_EQ(mine.docs.size(), 1u);
}

// Signed out while the network was down, the socket's failed attempts belong to nobody: the
// next user's socket starts at once when the network is back, and a first read reaches the
// server instead of failing as offline.
TEST_F(RemoteDocumentStoreTest, ASignInAfterAnOfflineSignOutReachesTheServer) {
  test::FaultProxy proxy(test::sharedCloudServer().port());
  auto store = m_backend.makeStoreVia(clientPath("shared"), proxy.port());
  ASSERT_TRUE(m_backend.waitOnline(*store));
  const std::string next = m_backend.account(1);
  proxy.setDown(true);
  proxy.cutAll();
  ASSERT_TRUE(test::runUntil([&] { return !store->online(); }, test::kStoreWaitMs));
  m_backend.signOut();
  // Long enough for every retry the back-off had planned.
  QTest::qWait(600);
  proxy.setDown(false);
  m_backend.signIn(1);
  const auto read = test::outcomeOf(store->get("accounts", next, DocumentStore::Source::server));
  EXPECT_EQ(test::whatOf(read.failure), "") << "the read failed as offline";
  EXPECT_TRUE(m_backend.waitOnline(*store));
}

TEST_F(RemoteDocumentStoreTest, CutConnectionsLoseNoWriteAndApplyNoneTwice) {
  test::FaultProxy proxy(test::sharedCloudServer().port());
  proxy.setDelayMs(1);
  auto flaky = m_backend.makeStoreVia(clientPath("flaky"), proxy.port());
  ASSERT_TRUE(m_backend.waitOnline(*flaky));
  auto steady = device("steady");
  const auto mine = DocumentQuery("reminders").whereEqual("userId", m_me);
  constexpr int kWrites = 500;
  constexpr int kDocuments = 25;

  // Each document's "last" only grows, unless a write is applied again after a later one.
  std::map<std::string, std::vector<int>> lastSeen;
  auto rs = steady->listenQuery(
      mine,
      [&](const QuerySnapshot& s) {
        for (const auto& doc : s.docs) {
          auto& seen = lastSeen[doc.id];
          const int last = doc.data.value("last", -1);
          if (seen.empty() || seen.back() != last) seen.push_back(last);
        }
      },
      [](const DocumentStoreError&) {});
  test::SnapshotRecorder onFlaky;
  auto rf = flaky->listenQuery(mine, onFlaky.onQuery(), onFlaky.onError());

  std::vector<test::WriteOutcome> writes(kWrites);
  for (int i = 0; i < kWrites; ++i)
    writes[i].watch(
        flaky->set("reminders", m_me + "-r" + std::to_string(i % kDocuments),
                   {{"userId", m_me}, {"w", {{"k" + std::to_string(i), i}}}, {"last", i}}, true));

  // A cut comes only once a write got through since the last one, and at most kCuts times:
  // on a saturated machine cuts faster than the reconnects would starve the queue.
  constexpr int kCuts = 8;
  const auto finished = [&] {
    return int(std::count_if(writes.begin(), writes.end(), [](auto& w) { return w.done; }));
  };
  int doneAtLastCut = -1;
  QTimer cutter;
  QObject::connect(&cutter, &QTimer::timeout, [&] {
    const int done = finished();
    if (done == doneAtLastCut || proxy.cuts() >= kCuts) return;
    doneAtLastCut = done;
    proxy.cutAll();
    // Batched writes all finish within a second on a quiet machine, so the cuts come often;
    // a slower build scales them.
    cutter.setInterval((20 + int(QRandomGenerator::global()->bounded(60))) * test::kTimeScale);
  });
  cutter.start(20 * test::kTimeScale);
  // The writes go one at a time, so a loaded machine takes long for all of them: the test
  // fails only when none finishes for a long while, which is a queue that stopped.
  int doneCount = 0;
  bool stalled = false;
  while (doneCount < kWrites && !stalled) {
    const int before = doneCount;
    stalled = !test::runUntil(
        [&] {
          doneCount = finished();
          return doneCount > before;
        },
        20'000 * test::kTimeScale);
  }
  cutter.stop();
  ASSERT_FALSE(stalled) << doneCount << " of " << kWrites << " writes finished, then none";
  EXPECT_GE(proxy.cuts(), 3) << "the test cut too rarely to show anything";
  for (int i = 0; i < kWrites; ++i) ASSERT_EQ(writes[i].code, "") << "write " << i;

  const auto onServer = test::runTask(steady->getQuery(mine, DocumentStore::Source::server));
  ASSERT_EQ(onServer.docs.size(), size_t(kDocuments));
  size_t kept = 0;
  for (const auto& doc : onServer.docs) {
    kept += doc.data["w"].size();
    EXPECT_GE(doc.data["last"].get<int>(), kWrites - kDocuments) << doc.id;
  }
  EXPECT_EQ(kept, size_t(kWrites)) << "a write was lost";
  for (const auto& [id, seen] : lastSeen)
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end())) << id << " had a write applied twice";
  // The listener behind the proxy caught up after every reconnect.
  EXPECT_TRUE(test::runUntil(
      [&] {
        if (onFlaky.queries.empty()) return false;
        const auto& last = onFlaky.queries.back();
        if (last.metadata.hasPendingWrites || last.metadata.isFromCache) return false;
        if (last.docs.size() != onServer.docs.size()) return false;
        for (size_t i = 0; i < last.docs.size(); ++i)
          if (last.docs[i].data != onServer.docs[i].data) return false;
        return true;
      },
      test::kStoreWaitMs));
}

// A server answer the device cannot use ends its socket; the write it answered is sent again
// on the next one, where the server knows it by its sequence and does not apply it twice.
TEST_F(RemoteDocumentStoreTest, AnUnusableAnswerEndsTheSocketAndTheWriteGoesAgain) {
  const auto replaceFirst = [](const char* type,
                               std::function<std::optional<QString>(ordered_json)> replace) {
    return [type, replace, done = false](const QString& text) mutable -> std::optional<QString> {
      const auto message = ordered_json::parse(text.toStdString());
      if (done || message.value("type", "") != type) return text;
      done = true;
      return replace(message);
    };
  };
  const auto as = [](ordered_json message) { return QString::fromStdString(message.dump()); };
  const struct {
    const char* name;
    test::MessageRelay::Tamper tamper;
  } cases[] = {
      {"an ack whose sequence is text", replaceFirst("ack",
                                                     [&](ordered_json m) {
                                                       m["sequence"] = std::to_string(
                                                           m["sequence"].get<long long>());
                                                       return as(m);
                                                     })},
      {"an ack whose type is a number", replaceFirst("ack",
                                                     [&](ordered_json m) {
                                                       m["type"] = 7;
                                                       return as(m);
                                                     })},
      {"an ack whose data is a list", replaceFirst("ack",
                                                   [&](ordered_json m) {
                                                     m["data"] = ordered_json::array({1});
                                                     return as(m);
                                                   })},
      {"a ready whose uid is a number", replaceFirst("ready",
                                                     [&](ordered_json m) {
                                                       m["uid"] = 5;
                                                       return as(m);
                                                     })},
      {"a truncated ack", replaceFirst("ack",
                                       [&](ordered_json m) {
                                         const QString text = as(m);
                                         return text.left(text.size() / 2);
                                       })},
      {"an ack that never comes",
       replaceFirst("ack", [](ordered_json) { return std::optional<QString>(); })},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::MessageRelay relay(test::sharedCloudServer().port());
    relay.setTamper(c.tamper);
    auto store = m_backend.makeStoreVia(clientPath("relayed"), relay.port(), 300);
    test::WriteOutcome write;
    write.watch(store->set("reminders", m_me + "-relayed", {{"userId", m_me}, {"n", 1}}));
    ASSERT_TRUE(test::runUntil([&] { return write.done; }, 10'000 * test::kTimeScale));
    EXPECT_EQ(write.code, "");
    EXPECT_GE(relay.connections(), 2) << "the socket was given up";

    // Each time the write went out, the server's answer; the last one a replay unless the
    // tampered answer came before the server ever saw it.
    std::vector<ordered_json> acks;
    for (const QString& text : relay.answered) {
      const auto message = ordered_json::parse(text.toStdString());
      if (message.value("type", "") == "ack") acks.push_back(message);
    }
    ASSERT_FALSE(acks.empty());
    if (acks.size() > 1) {
      EXPECT_TRUE(acks.back().value("replayed", false)) << acks.back().dump();
    }
    EXPECT_TRUE(acks.back().value("exists", false));
  }
}

// Queued writes go out in batches, in order; a batch whose answers stop half-way goes again
// from its first unanswered write, and nothing is applied twice or out of order.
TEST_F(RemoteDocumentStoreTest, QueuedWritesGoInBatchesAndSurviveALostHalf) {
  test::MessageRelay relay(test::sharedCloudServer().port());
  int acks = 0;
  // The first socket loses every answer after the 30th.
  relay.setTamper([&](const QString& text) -> std::optional<QString> {
    if (relay.connections() > 1 || !text.contains("\"ack\"")) return text;
    return ++acks <= 30 ? std::optional(text) : std::nullopt;
  });
  auto store = m_backend.makeStoreVia(clientPath("batched"), relay.port(), 500);
  store->disableNetwork();
  constexpr int kWrites = 200;
  constexpr int kDocuments = 10;
  std::vector<test::WriteOutcome> writes(kWrites);
  for (int i = 0; i < kWrites; ++i)
    writes[i].watch(
        store->set("reminders", m_me + "-b" + std::to_string(i % kDocuments),
                   {{"userId", m_me}, {"w", {{"k" + std::to_string(i), i}}}, {"last", i}}, true));
  store->enableNetwork();
  ASSERT_TRUE(test::runUntil(
      [&] { return std::all_of(writes.begin(), writes.end(), [](auto& w) { return w.done; }); },
      30'000 * test::kTimeScale));
  for (int i = 0; i < kWrites; ++i) ASSERT_EQ(writes[i].code, "") << "write " << i;
  EXPECT_GE(relay.connections(), 2) << "the lost answers ended the socket";

  size_t largest = 0;
  for (const QString& text : relay.sent) {
    const auto message = ordered_json::parse(text.toStdString());
    if (message.value("type", "") == "writes")
      largest = std::max(largest, message["writes"].size());
  }
  EXPECT_GT(largest, 1u) << "the writes went one at a time";

  auto reader = device("reader");
  const auto onServer = test::runTask(reader->getQuery(
      DocumentQuery("reminders").whereEqual("userId", m_me), DocumentStore::Source::server));
  int batched = 0;
  for (const auto& doc : onServer.docs) {
    if (doc.id.find("-b") == std::string::npos) continue;
    ++batched;
    EXPECT_EQ(doc.data["w"].size(), size_t(kWrites / kDocuments)) << doc.id << " lost a write";
    EXPECT_GE(doc.data["last"].get<int>(), kWrites - kDocuments) << doc.id << " out of order";
  }
  EXPECT_EQ(batched, kDocuments);
}

// A client file restored from a backup: the write it still queues, applied since the backup,
// is not applied again, and no write made after the restore is taken for a replay.
TEST_F(RemoteDocumentStoreTest, WritesAfterARestoredClientFileAllApply) {
  const QString path = clientPath("restored");
  const QString backup = path + ".backup";
  const auto open = [&] {
    auto store = m_backend.makeStore(path);
    EXPECT_TRUE(m_backend.waitOnline(*store));
    return store;
  };
  const auto onServer = [&](DocumentStore& store) {
    return test::runTask(store.get("accounts", m_me, DocumentStore::Source::server))
        .data.value("n", 0);
  };
  auto store = open();
  test::runTask(store->set("accounts", m_me, {{"n", 1}}, true));
  store->disableNetwork();
  test::WriteOutcome queued;
  queued.watch(store->set("accounts", m_me, {{"n", 2}}, true));
  store.reset();
  ASSERT_TRUE(QFile::copy(path, backup));

  store = open();
  ASSERT_TRUE(test::runUntil([&] { return onServer(*store) == 2; }, test::kStoreWaitMs));
  test::runTask(store->set("accounts", m_me, {{"n", 3}}, true));
  store.reset();
  ASSERT_TRUE(QFile::remove(path));
  ASSERT_TRUE(QFile::copy(backup, path));

  store = open();
  test::SnapshotRecorder seen;
  auto registration = store->listen("accounts", m_me, seen.onDocument(), seen.onError());
  ASSERT_TRUE(test::runUntil(
      [&] {
        return !seen.documents.empty() && !seen.documents.back().metadata.hasPendingWrites &&
               !seen.documents.back().metadata.isFromCache;
      },
      test::kStoreWaitMs));
  EXPECT_EQ(onServer(*store), 3) << "the restored queue's write was applied again";
  test::runTask(store->set("accounts", m_me, {{"n", 4}}, true));
  EXPECT_EQ(onServer(*store), 4) << "a new write was taken for a replay";
}

TEST_F(RemoteDocumentStoreTest, ListenersCatchUpOnChangesMadeWhileDisconnected) {
  test::FaultProxy proxy(test::sharedCloudServer().port());
  auto flaky = m_backend.makeStoreVia(clientPath("flaky"), proxy.port());
  ASSERT_TRUE(m_backend.waitOnline(*flaky));
  auto other = device("other");
  test::SnapshotRecorder seen;
  auto registration = flaky->listenQuery(DocumentQuery("reminders").whereEqual("userId", m_me),
                                         seen.onQuery(), seen.onError());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.queries.empty(); }, test::kStoreWaitMs));

  proxy.setDown(true);
  proxy.cutAll();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return flaky->connection().state() != RemoteDeviceConnection::State::online; },
      test::kStoreWaitMs));
  for (int i = 0; i < 3; ++i)
    test::runTask(other->set("reminders", m_me + "-r" + std::to_string(i), {{"userId", m_me}}));
  QTest::qWait(100);
  EXPECT_TRUE(seen.queries.back().docs.empty());
  EXPECT_TRUE(seen.queries.back().metadata.isFromCache);

  proxy.setDown(false);
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return seen.queries.back().docs.size() == 3; }, test::kStoreWaitMs));
  EXPECT_FALSE(seen.queries.back().metadata.isFromCache);
  EXPECT_TRUE(seen.errors.empty());
}

// A server whose answers come in pages of four or so of these reminders: the store follows
// the pages and hands its callers the whole answer, and a page refused fails all of it.
TEST(RemoteDocumentStorePagesTest, AnAnswerOfManyPagesReachesTheCallerWhole) {
  QTemporaryDir mail;
  CloudServer server(
      CloudServer::Options{.databaseUrl = PostgresFixture::instance().createDatabase(),
                           .signingKey = QByteArray(32, 'k'),
                           .mailFolder = mail.path(),
                           .passwordIterations = 1000,
                           .maxAnswerPageBytes = 1000,
                           // A listener's answer of several pages is read again no sooner
                           // than this after the last: kept well inside the test's waits.
                           .largeAnswerRereadMs = 200});
  test::RemoteBackend backend(server.port());
  backend.signIn(0);
  const std::string me = backend.account(0);
  const auto device = [&](const char* name) {
    auto store = backend.makeStore(test::tempRoot() + "/" + name + "-" +
                                   QUuid::createUuid().toString(QUuid::WithoutBraces) + ".sqlite");
    EXPECT_TRUE(backend.waitOnline(*store));
    return store;
  };
  auto writer = device("writer");
  std::vector<std::string> newestFirst;
  for (int i = 10; i < 22; ++i) {
    const std::string id = "r" + std::to_string(i);
    test::runTask(
        writer->set("reminders", id, {{"userId", me}, {"at", i}, {"note", std::string(200, 'n')}}));
    newestFirst.insert(newestFirst.begin(), id);
  }
  const auto idsOf = [](const QuerySnapshot& snapshot) {
    std::vector<std::string> ids;
    for (const auto& doc : snapshot.docs) ids.push_back(doc.id);
    return ids;
  };

  // A device whose cache holds none of them.
  auto reader = device("reader");
  DocumentQuery query("reminders");
  query.whereEqual("userId", me).orderedBy("at", true);
  EXPECT_EQ(idsOf(test::runTask(reader->getQuery(query, DocumentStore::Source::server))),
            newestFirst);
  test::SnapshotRecorder seen;
  auto registration = reader->listenQuery(query, seen.onQuery(), seen.onError());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !seen.queries.empty() && !seen.queries.back().metadata.isFromCache; },
      test::kStoreWaitMs));
  EXPECT_EQ(idsOf(seen.queries.back()), newestFirst);

  // Last in the order, and alone larger than a page.
  test::runTask(writer->set("reminders", "huge",
                            {{"userId", me}, {"at", 0}, {"note", std::string(2000, 'n')}}));
  const auto refused = test::failureAs<DocumentStoreError>(
      test::failureOf(reader->getQuery(query, DocumentStore::Source::server)));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->code(), "resource-exhausted");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.errors.empty(); }, test::kStoreWaitMs));
  EXPECT_EQ(seen.errors, std::vector<std::string>{"resource-exhausted"});
}

}  // namespace
}  // namespace meridale
