/*
 * Runs clients of the embedded store against one server file and checks what they return, report
 * and keep on disk. A client's own file holds its cache and queued writes, so a test restarts a
 * device by destroying its store and making it again, and adds another device by giving a second
 * client path. Writes show locally first and are then sent, which tests observe through recorded
 * snapshots and the end of the write's task. Both arrive while the Qt event loop runs, so tests
 * wait for a condition instead of looking at once.
 */
#include "platform/document_store/embedded_document_store.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QUuid>

#include "platform/document_store/tests/store_recorders.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

using nlohmann::ordered_json;
// Upper limit for a wait, not a delay: qWaitFor returns once its condition holds.
constexpr int kWaitMs = 3000;

using Recorder = test::SnapshotRecorder;
using WriteWatch = test::WriteOutcome;

// The error code a task ends with, empty for success.
template <typename T>
std::string errorCodeOf(QCoro::Task<T> task) {
  // A null `error` gives "", so a test can compare success and refusal alike.
  const auto error = test::failureAs<DocumentStoreError>(test::failureOf(std::move(task)));
  return error ? error->code() : std::string();
}

// One server file per test and a default device signed in as u1. The store asks for `m_uid`
// through a callback, so assigning it switches the account under an open store.
class EmbeddedDocumentStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_path = test::tempRoot() + "/store-" + QUuid::createUuid().toString(QUuid::WithoutBraces) +
             ".sqlite";
    m_store = makeStore();
  }

  // A client on the test's server file; by default the one whose client file is kept
  // beside it, so making it again is a restart of that device.
  std::unique_ptr<EmbeddedDocumentStore> makeStore(const QString& clientPath = {}) {
    return std::make_unique<EmbeddedDocumentStore>(
        EmbeddedDocumentStore::Options{m_path, [this] { return m_uid; }, 20, clientPath});
  }
  // Needs a client file of its own, because a client file serves one store at a time.
  std::unique_ptr<EmbeddedDocumentStore> makeOtherDevice() {
    return makeStore(m_path + "-other-client.sqlite");
  }

  // Waits until this store's copy of `collection/id` is confirmed by the server.
  static bool waitUntilConfirmed(EmbeddedDocumentStore& store, const std::string& collection,
                                 const std::string& id) {
    Recorder seen;
    auto registration = store.listen(collection, id, seen.onDocument(), seen.onError());
    // Looks at the last snapshot and only at its pending flag, so a document with nothing queued
    // passes on its first snapshot, from the cache or not.
    return QTest::qWaitFor(
        [&] { return !seen.documents.empty() && !seen.documents.back().metadata.hasPendingWrites; },
        kWaitMs);
  }

  QString m_path;
  std::optional<std::string> m_uid = "u1";
  // Declared last and so destroyed first, while the `m_uid` its callback reads still exists.
  std::unique_ptr<EmbeddedDocumentStore> m_store;
};

TEST_F(EmbeddedDocumentStoreTest, SetWithMergeKeepsSiblingsAndSurvivesRestart) {
  test::runTask(m_store->set("accounts", "u1",
                             {{"id", "u1"}, {"tags", {{"e1", {"x"}}}}, {"entityIds", {"e1"}}}));
  test::runTask(
      m_store->set("accounts", "u1", {{"tags", {{"e2", {"y"}}}}, {"entityIds", {"e2"}}}, true));
  // The old store must go first: with a plain assignment the new one would be built while the old
  // still holds the client file, and that ends in "unavailable".
  m_store.reset();
  m_store = makeStore();
  const auto snapshot = test::runTask(m_store->get("accounts", "u1"));
  ASSERT_TRUE(snapshot.exists);
  // Merging goes into maps but replaces lists: `tags` keeps e1 beside e2, while `entityIds`
  // becomes [e2] and not [e1, e2].
  EXPECT_EQ(snapshot.data["tags"], ordered_json({{"e1", {"x"}}, {"e2", {"y"}}}));
  EXPECT_EQ(snapshot.data["entityIds"], ordered_json({"e2"}));
  EXPECT_EQ(snapshot.data["id"], "u1");
  EXPECT_FALSE(snapshot.metadata.isFromCache);
}

TEST_F(EmbeddedDocumentStoreTest, UpdatesApplyOnTheServer) {
  test::runTask(
      m_store->set("accounts", "u1", {{"entityIds", {"a", "b", "a"}}, {"tags", {{"a", {"t"}}}}}));
  // Removing a turns [a, b, a] into [b], as each match goes, and the union then appends c and
  // skips the b already there. Removing tags.a leaves `tags` as an empty map, not as an absent
  // field.
  test::runTask(m_store->update(
      "accounts", "u1",
      {FieldUpdate::arrayRemove({"entityIds"}, {"a"}), FieldUpdate::remove({"tags", "a"}),
       FieldUpdate::arrayUnion({"entityIds"}, {"c", "b"})}));
  const auto snapshot =
      test::runTask(m_store->get("accounts", "u1", DocumentStore::Source::server));
  EXPECT_EQ(snapshot.data["entityIds"], ordered_json({"b", "c"}));
  EXPECT_EQ(snapshot.data["tags"], ordered_json::object());
  test::runTask(m_store->remove("accounts", "u1"));
  EXPECT_FALSE(test::runTask(m_store->get("accounts", "u1")).exists);
}

TEST_F(EmbeddedDocumentStoreTest, RefusalsCarryTheCloudCodes) {
  // Has to come first, while accounts/u1 does not exist; an update, unlike a set, does not create
  // the document.
  EXPECT_EQ(errorCodeOf(m_store->update("accounts", "u1", {FieldUpdate::set({"a"}, 1)})),
            "not-found");
  EXPECT_EQ(errorCodeOf(m_store->set("accounts", "u2", {{"id", "u2"}})), "permission-denied");
  EXPECT_EQ(errorCodeOf(m_store->set("meta", "meta", {{"min_version", "1"}})), "permission-denied");
  // Both parts must be non-empty and free of slashes, and ".." is refused as an id as well.
  for (const auto& [collection, id] : {std::pair{"", "x"},
                                       {"accounts", ""},
                                       {"a/b", "x"},
                                       {"accounts", "x/y"},
                                       {"accounts", ".."}})
    EXPECT_EQ(errorCodeOf(m_store->set(collection, id, {{"a", 1}})), "invalid-argument")
        << collection << "/" << id;
  // With nobody signed in, even a write that u1 could make to the own account is refused.
  m_uid.reset();
  EXPECT_EQ(errorCodeOf(m_store->set("accounts", "u1", {{"id", "u1"}})), "permission-denied");
}

TEST_F(EmbeddedDocumentStoreTest, QueriesThatCouldReturnUnreadableDocumentsAreRefused) {
  test::runTask(m_store->set("reminders", "r1", {{"id", "r1"}, {"userId", "u1"}}));
  m_uid = "u2";
  // Without a filter this query could return r1, which belongs to u1. Filtered by u2's own uid it
  // is allowed and finds nothing, which is a success and not an error.
  EXPECT_EQ(errorCodeOf(m_store->getQuery(DocumentQuery("reminders"))), "permission-denied");
  EXPECT_EQ(errorCodeOf(m_store->getQuery(DocumentQuery("reminders").whereEqual("userId", "u2"))),
            "");
  EXPECT_EQ(errorCodeOf(m_store->get("reminders", "r1")), "permission-denied");
}

TEST_F(EmbeddedDocumentStoreTest, ReadsForAnotherUserWithThatUsersRights) {
  test::runTask(m_store->set("reminders", "r1", {{"id", "r1"}, {"userId", "u1"}}));
  m_uid.reset();  // the application server reads for the bearer, whoever is signed in here
  // readAsUser takes the uid as an argument and answers directly, without a task. The test covers
  // three outcomes: the data, nullopt for a document that does not exist, and an exception when
  // that user may not read it.
  EXPECT_EQ(m_store->readAsUser("u1", "reminders", "r1"),
            (ordered_json{{"id", "r1"}, {"userId", "u1"}}));
  EXPECT_EQ(m_store->readAsUser("u1", "reminders", "gone"), std::nullopt);
  try {
    m_store->readAsUser("u2", "reminders", "r1");
    ADD_FAILURE() << "another user's reminder was read";
  } catch (const DocumentStoreError& error) {
    EXPECT_EQ(error.code(), "permission-denied");
  }
}

TEST_F(EmbeddedDocumentStoreTest, ListenerSeesCurrentStateThenPendingThenConfirmed) {
  test::runTask(m_store->set("accounts", "u1", {{"name", "a"}}));
  Recorder seen;
  auto registration = m_store->listen("accounts", "u1", seen.onDocument(), seen.onError());
  // Waiting here separates the first answer from the write; otherwise that answer could already
  // contain it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.documents.size() == 1; }, kWaitMs));
  EXPECT_FALSE(seen.documents[0].metadata.hasPendingWrites);

  // The same data again: the confirmation still arrives as its own snapshot.
  WriteWatch write;
  write.watch(m_store->set("accounts", "u1", {{"name", "a"}}, true));
  ASSERT_TRUE(QTest::qWaitFor([&] { return write.done; }, kWaitMs));
  EXPECT_TRUE(write.code.empty());
  // Snapshot 1 is the local write and snapshot 2 its confirmation. Their data is equal and the
  // pending flag differs, so the second must not be dropped as a repeat.
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.documents.size() == 3; }, kWaitMs));
  EXPECT_TRUE(seen.documents[1].metadata.hasPendingWrites);
  EXPECT_FALSE(seen.documents[2].metadata.hasPendingWrites);
  EXPECT_EQ(seen.documents[2].data["name"], "a");
}

TEST_F(EmbeddedDocumentStoreTest, RefusedWriteRestoresTheServerState) {
  test::runTask(m_store->set("accounts", "u1", {{"name", "server"}}));
  Recorder seen;
  auto registration = m_store->listen("accounts", "u1", seen.onDocument(), seen.onError());
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.documents.size() == 1; }, kWaitMs));

  // Set after the first snapshot, so that the listener has already seen the server state it has to
  // return to.
  m_store->refusePath("accounts/u1");
  WriteWatch write;
  write.watch(m_store->set("accounts", "u1", {{"name", "local"}}, true));
  ASSERT_TRUE(QTest::qWaitFor([&] { return write.done; }, kWaitMs));
  EXPECT_EQ(write.code, "permission-denied");
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.documents.size() == 3; }, kWaitMs));
  // The write shows at once as "local" and is rolled back to "server" when it is refused. The
  // refusal goes to the write's task; the listener gets no error.
  EXPECT_EQ(seen.documents[1].data["name"], "local");
  EXPECT_EQ(seen.documents[2].data["name"], "server");
  EXPECT_FALSE(seen.documents[2].metadata.hasPendingWrites);
  EXPECT_TRUE(seen.errors.empty());
}

TEST_F(EmbeddedDocumentStoreTest, OfflineWritesStayPendingUntilBackOnline) {
  Recorder seen;
  auto registration = m_store->listen("accounts", "u1", seen.onDocument(), seen.onError());
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.documents.size() == 1; }, kWaitMs));
  m_store->disableNetwork();

  WriteWatch first, second;
  first.watch(m_store->set("accounts", "u1", {{"n", 1}}));
  // The document exists only as the queued set, so this update can work only on top of it: n goes
  // from 1 to 2 locally before anything is sent.
  second.watch(m_store->update("accounts", "u1", {FieldUpdate::set({"n"}, 2)}));
  // Gives the event loop time, so that a write finishing while offline would show up.
  QTest::qWait(100);
  EXPECT_FALSE(first.done);
  EXPECT_FALSE(second.done);
  ASSERT_FALSE(seen.documents.empty());
  EXPECT_EQ(seen.documents.back().data["n"], 2);
  EXPECT_TRUE(seen.documents.back().metadata.hasPendingWrites);
  EXPECT_TRUE(seen.documents.back().metadata.isFromCache);

  m_store->enableNetwork();
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.done && second.done; }, kWaitMs));
  EXPECT_TRUE(first.code.empty());
  EXPECT_TRUE(second.code.empty()) << "applied in order, so the update finds the document";
  // The end of a write's task and the confirming snapshot are separate events, so the snapshot
  // needs a wait of its own.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return !seen.documents.back().metadata.hasPendingWrites; }, kWaitMs));
  EXPECT_EQ(seen.documents.back().data["n"], 2);
  EXPECT_FALSE(seen.documents.back().metadata.isFromCache);
}

TEST_F(EmbeddedDocumentStoreTest, QueuedWritesGoOutOnlyAsTheUserWhoMadeThem) {
  m_store->disableNetwork();
  WriteWatch mine;
  mine.watch(m_store->set("accounts", "u1", {{"n", 1}}));
  // Another account signs in on this device before the write could go out.
  m_uid = "u2";
  m_store->enableNetwork();
  test::runTask(m_store->set("accounts", "u2", {{"n", 2}}));  // not held up behind u1's
  QTest::qWait(100);
  EXPECT_FALSE(mine.done);
  // Nor does the other account see it over its cache.
  m_store->disableNetwork();
  // The store has no copy that u2 may see and the server cannot be asked, hence "unavailable" and
  // not u1's data.
  EXPECT_EQ(errorCodeOf(m_store->get("accounts", "u1")), "unavailable");

  // Still u1's after a restart, and sent as u1 once u1 is back.
  m_store.reset();
  // The new store is built under u2 and the account changes afterwards, so the queued write must
  // go by the user at the time of sending, not at the start.
  m_store = makeStore();
  m_uid = "u1";
  ASSERT_TRUE(waitUntilConfirmed(*m_store, "accounts", "u1"));
  const auto confirmed = test::runTask(m_store->get("accounts", "u1"));
  EXPECT_EQ(confirmed.data["n"], 1);
}

TEST_F(EmbeddedDocumentStoreTest, ReadsWhileUnreachable) {
  test::runTask(m_store->set("accounts", "u1", {{"n", 1}}));
  m_store->setServerReachable(false);
  const auto cached = test::runTask(m_store->get("accounts", "u1"));
  EXPECT_TRUE(cached.metadata.isFromCache);
  EXPECT_EQ(cached.data["n"], 1);
  // Asking for Source::server rules out the cached copy that the default read just returned.
  EXPECT_EQ(errorCodeOf(m_store->get("accounts", "u1", DocumentStore::Source::server)),
            "unavailable");
  // Unknown is not the same as absent: without a cached answer the read fails instead of reporting
  // a document that does not exist.
  EXPECT_EQ(errorCodeOf(m_store->get("accounts", "never-read")), "unavailable");
}

TEST_F(EmbeddedDocumentStoreTest, AcknowledgementDelayKeepsTheWritePending) {
  m_store->setAcknowledgementDelay(300);
  WriteWatch write;
  write.watch(m_store->set("accounts", "u1", {{"n", 1}}));
  // After 100 of the 300 ms the write must still wait; its task ends only with the
  // acknowledgement.
  QTest::qWait(100);
  EXPECT_FALSE(write.done);
  EXPECT_TRUE(QTest::qWaitFor([&] { return write.done; }, kWaitMs));
}

TEST_F(EmbeddedDocumentStoreTest, QueriesFilterOrderAndLimit) {
  // u1 is not among the users of e2, though its owner. The ranks are out of id order, so ordering
  // by id and by rank give different lists.
  for (const auto& [id, users, rank] : {std::tuple{"u1", ordered_json{"u1"}, 0},
                                        {"e1", ordered_json{"u1", "u2"}, 3},
                                        {"e2", ordered_json{"u2"}, 2},
                                        {"e3", ordered_json{"u1"}, 1},
                                        {"e4", ordered_json{"u1"}, 5}})
    test::runTask(m_store->set("entities", id,
                               {{"id", id}, {"owner", "u1"}, {"users", users}, {"rank", rank}}));
  // Has neither `id` nor `rank`. It passes the filter on `users`, yet whereNotEqual on `id` leaves
  // it out: a document without the field does not match.
  test::runTask(m_store->set("entities", "e5", {{"owner", "u1"}, {"users", {"u1"}}}));

  auto query =
      DocumentQuery{"entities"}.whereArrayContains("users", "u1").whereNotEqual("id", "u1");
  auto ids = [](const QuerySnapshot& s) {
    std::vector<std::string> out;
    for (const auto& d : s.docs) out.push_back(d.id);
    return out;
  };
  EXPECT_EQ(ids(test::runTask(m_store->getQuery(query))),
            (std::vector<std::string>{"e1", "e3", "e4"}));
  // Ranks 1, 3 and 5 belong to e3, e1 and e4, so the order is e3, e1, e4 and the limit of two cuts
  // e4.
  EXPECT_EQ(ids(test::runTask(m_store->getQuery(query.orderedBy("rank").limitedTo(2)))),
            (std::vector<std::string>{"e3", "e1"}));
  EXPECT_EQ(ids(test::runTask(m_store->getQuery(
                DocumentQuery{"entities"}.whereEqual("owner", "u1").whereEqual("rank", 2)))),
            (std::vector<std::string>{"e2"}));
}

TEST_F(EmbeddedDocumentStoreTest, QueryListenerFollowsLocalWrites) {
  Recorder seen;
  auto registration =
      m_store->listenQuery(DocumentQuery{"reminders"}.whereEqual("userId", "u1"), seen.onQuery(),
                           seen.onError(), DocumentStore::MetadataChanges::exclude);
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.queries.size() == 1; }, kWaitMs));
  EXPECT_TRUE(seen.queries[0].docs.empty());

  test::runTask(m_store->set("reminders", "r1", {{"id", "r1"}, {"userId", "u1"}}));
  // Leaves time for a third snapshot that must not come: the confirmation changes metadata only,
  // and this listener excludes that.
  QTest::qWait(50);
  ASSERT_EQ(seen.queries.size(), 2u) << "metadata-only changes are not delivered";
  ASSERT_EQ(seen.queries[1].docs.size(), 1u);
  EXPECT_EQ(seen.queries[1].docs[0].id, "r1");

  test::runTask(m_store->remove("reminders", "r1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.queries.size() == 3; }, kWaitMs));
  EXPECT_TRUE(seen.queries[2].docs.empty());
}

TEST_F(EmbeddedDocumentStoreTest, HeldListenersHearNothingUntilResumedWhileWritesGoOut) {
  test::runTask(m_store->set("accounts", "u1", {{"id", "u1"}, {"n", 1}}));
  // One listener already waiting for its first answer when the hold comes, one started after.
  Recorder account, reminders;
  auto accountRegistration =
      m_store->listen("accounts", "u1", account.onDocument(), account.onError());
  // No event loop runs between the listen above and this call, so the first listener is still
  // waiting for its answer.
  m_store->holdPrimes();
  auto remindersRegistration =
      m_store->listenQuery(DocumentQuery{"reminders"}.whereEqual("userId", "u1"),
                           reminders.onQuery(), reminders.onError());

  WriteWatch write;
  write.watch(m_store->set("accounts", "u1", {{"id", "u1"}, {"n", 2}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return write.done; }, kWaitMs));
  EXPECT_TRUE(write.code.empty());
  // The hold is on listeners only: the write has been applied, and a direct read already gives 2.
  EXPECT_EQ(m_store->readAsUser("u1", "accounts", "u1").value()["n"], 2);
  // A change from another device while held is not a first answer either.
  auto other = makeOtherDevice();
  test::runTask(other->set("reminders", "r1", {{"id", "r1"}, {"userId", "u1"}}));
  QTest::qWait(150);
  EXPECT_TRUE(account.documents.empty());
  EXPECT_TRUE(reminders.queries.empty());

  m_store->resumePrimes();
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return !account.documents.empty() && !reminders.queries.empty(); }, kWaitMs));
  // The first answer after the hold is the current state, n = 2; the value 1 from before it is not
  // delivered first.
  EXPECT_EQ(account.documents.front().data["n"], 2);
  EXPECT_FALSE(account.documents.front().metadata.hasPendingWrites);
  EXPECT_FALSE(account.documents.front().metadata.isFromCache);
  ASSERT_EQ(reminders.queries.front().docs.size(), 1u);
  EXPECT_EQ(reminders.queries.front().docs[0].id, "r1");

  // From then on every change is delivered as before.
  test::runTask(other->set("accounts", "u1", {{"id", "u1"}, {"n", 3}}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return account.documents.back().data["n"] == 3; }, kWaitMs));
  EXPECT_TRUE(account.errors.empty());
  EXPECT_TRUE(reminders.errors.empty());
}

TEST_F(EmbeddedDocumentStoreTest, ReadRefusalEndsTheListenerAndRemovalStopsCallbacks) {
  test::runTask(m_store->set("accounts", "u1", {{"n", 1}}));
  Recorder failing, removed;
  auto failingRegistration =
      m_store->listen("accounts", "u1", failing.onDocument(), failing.onError());
  auto removedRegistration =
      m_store->listen("accounts", "u1", removed.onDocument(), removed.onError());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return failing.documents.size() == 1 && removed.documents.size() == 1; }, kWaitMs));
  removedRegistration.remove();

  // Another device writes; this store notices and the server now refuses the read.
  auto other = makeOtherDevice();
  // The refusal is set on `m_store` alone, so the other device's write goes through, and its
  // change leads to the read that is refused.
  m_store->refusePath("accounts/u1");
  test::runTask(other->set("accounts", "u1", {{"n", 2}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return failing.errors.size() == 1; }, kWaitMs));
  EXPECT_EQ(failing.errors[0], "permission-denied");

  m_store->clearRefusals();
  test::runTask(other->set("accounts", "u1", {{"n", 3}}));
  // A fixed wait, since the point is that nothing arrives: the refused listener stays ended even
  // after the refusal is lifted, and the removed one keeps its single snapshot.
  QTest::qWait(200);
  EXPECT_EQ(failing.documents.size(), 1u);
  EXPECT_EQ(failing.errors.size(), 1u);
  EXPECT_EQ(removed.documents.size(), 1u);
}

TEST_F(EmbeddedDocumentStoreTest, ASecondProcessSeesAChange) {
  Recorder seen;
  auto registration = m_store->listen("accounts", "u1", seen.onDocument(), seen.onError());
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.documents.size() == 1; }, kWaitMs));

  QProcess peer;
  // The peer is given no client path, so it uses its own client file beside the server file and
  // can run while this store is open.
  peer.start(MERIDALE_DOCUMENT_STORE_PEER, {m_path, "u1"});
  ASSERT_TRUE(peer.waitForStarted());
  ASSERT_TRUE(peer.waitForReadyRead(kWaitMs));
  // Printed once the peer's store is open, so the request is sent to a peer that is ready to take
  // it.
  EXPECT_EQ(peer.readLine().trimmed(), "ready");
  // The newline ends the request; the peer reads by lines and would go on waiting without it.
  peer.write(R"({"collection":"accounts","id":"u1","data":{"from":"peer"}})"
             "\n");
  ASSERT_TRUE(peer.waitForReadyRead(kWaitMs));
  EXPECT_EQ(peer.readLine().trimmed(), "acked");
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        // The last snapshot may still be the first one, of a document that does not exist, so
        // `exists` is checked before the data is looked into.
        const auto& last = seen.documents.back();
        return last.exists && last.data.value("from", "") == "peer";
      },
      kWaitMs));
  // End of input ends the peer's read loop, and it exits by itself.
  peer.closeWriteChannel();
  EXPECT_TRUE(peer.waitForFinished(kWaitMs));
}

TEST_F(EmbeddedDocumentStoreTest, OfflineWritesSurviveARestartAndApplyInOrder) {
  m_store->disableNetwork();
  WriteWatch first, second, third;
  first.watch(m_store->set("accounts", "u1", {{"n", 1}, {"tags", {"a"}}}));
  // Each write builds on the one before: n = 1 with [a], then n = 2 with [a, b], then `note`
  // merged in. Sent before the set, the update would find no document; sent last, the set would
  // replace the other two.
  second.watch(m_store->update(
      "accounts", "u1", {FieldUpdate::set({"n"}, 2), FieldUpdate::arrayUnion({"tags"}, {"b"})}));
  third.watch(m_store->set("accounts", "u1", {{"note", "x"}}, true));
  QTest::qWait(50);
  ASSERT_FALSE(first.done);

  // Restarted while still offline: the writes are there, still pending.
  m_store.reset();
  m_store = makeStore();
  // The new store is put offline again before the test lets the event loop run, or the queue could
  // be sent.
  m_store->disableNetwork();
  const auto pending = test::runTask(m_store->get("accounts", "u1"));
  ASSERT_TRUE(pending.exists);
  EXPECT_TRUE(pending.metadata.hasPendingWrites);
  EXPECT_TRUE(pending.metadata.isFromCache);
  EXPECT_EQ(pending.data, ordered_json({{"n", 2}, {"tags", {"a", "b"}}, {"note", "x"}}));

  // Back online they reach the server in order (the update needs the set before it).
  m_store->enableNetwork();
  ASSERT_TRUE(waitUntilConfirmed(*m_store, "accounts", "u1"));
  auto other = makeOtherDevice();
  // Read through another device and from the server, so the cache of `m_store` cannot supply the
  // answer.
  const auto onServer = test::runTask(other->get("accounts", "u1", DocumentStore::Source::server));
  EXPECT_EQ(onServer.data, ordered_json({{"n", 2}, {"tags", {"a", "b"}}, {"note", "x"}}));

  // Nothing is left to send after the next restart.
  m_store.reset();
  m_store = makeStore();
  EXPECT_FALSE(test::runTask(m_store->get("accounts", "u1")).metadata.hasPendingWrites);
}

TEST_F(EmbeddedDocumentStoreTest, ADestroyedStoreEndsItsWaitingWritesAndKeepsThemQueued) {
  m_store->disableNetwork();
  auto waiting = m_store->set("accounts", "u1", {{"n", 1}});
  m_store.reset();
  // The task was started before the store went away and must end rather than wait for good,
  // although the write itself stays queued.
  EXPECT_EQ(errorCodeOf(std::move(waiting)), "unavailable");

  // The write was kept in the client file: the next start sends it.
  m_store = makeStore();
  ASSERT_TRUE(waitUntilConfirmed(*m_store, "accounts", "u1"));
  auto other = makeOtherDevice();
  EXPECT_EQ(test::runTask(other->get("accounts", "u1", DocumentStore::Source::server)).data,
            ordered_json({{"n", 1}}));
}

TEST_F(EmbeddedDocumentStoreTest, CacheIsReadableOfflineAfterARestart) {
  test::runTask(m_store->set("accounts", "u1", {{"n", 1}}));
  test::runTask(m_store->set("reminders", "r1", {{"id", "r1"}, {"userId", "u1"}}));
  test::runTask(m_store->remove("reminders", "r1"));
  m_store.reset();
  m_store = makeStore();
  m_store->setServerReachable(false);

  const auto cached = test::runTask(m_store->get("accounts", "u1"));
  ASSERT_TRUE(cached.exists);
  EXPECT_EQ(cached.data, ordered_json({{"n", 1}}));
  EXPECT_TRUE(cached.metadata.isFromCache);
  EXPECT_FALSE(cached.metadata.hasPendingWrites);
  // Queries are answered from the cache too while the server is unreachable.
  EXPECT_EQ(test::runTask(m_store->getQuery(DocumentQuery("accounts"))).docs.size(), 1u);
  // A deletion is remembered as such: known missing, not unknown.
  EXPECT_FALSE(test::runTask(m_store->get("reminders", "r1")).exists);
  EXPECT_EQ(errorCodeOf(m_store->get("accounts", "never-read")), "unavailable");
}

TEST_F(EmbeddedDocumentStoreTest, AWriteSentAgainAfterACrashAppliesOnce) {
  const QString client = m_store->clientDatabasePath();
  EXPECT_EQ(QFileInfo(client).path(), QFileInfo(m_path).path());
  m_store->disableNetwork();
  WriteWatch write;
  write.watch(m_store->set("accounts", "u1", {{"n", 1}}));
  QTest::qWait(50);
  m_store.reset();
  // The client file as a crash after the server applied the write would leave it: the write
  // still queued. (Closed cleanly, so the whole file is the one copied.)
  const QString beforeAcknowledgement = client + ".before";
  // SQLite keeps recent changes in the -wal file until they are moved into the main file; if it
  // were still there, copying the main file alone could lose the queued write.
  ASSERT_FALSE(QFile::exists(client + "-wal"));
  ASSERT_TRUE(QFile::copy(client, beforeAcknowledgement));

  m_store = makeStore();
  ASSERT_TRUE(waitUntilConfirmed(*m_store, "accounts", "u1"));
  // The first write has been applied by now and this one replaces it, so a second run of the first
  // would show as n going back from 2 to 1.
  test::runTask(m_store->set("accounts", "u1", {{"n", 2}}));
  m_store.reset();

  // QFile::copy does not overwrite an existing file, so the current client file is removed first.
  ASSERT_TRUE(QFile::remove(client));
  ASSERT_TRUE(QFile::copy(beforeAcknowledgement, client));
  m_store = makeStore();
  EXPECT_TRUE(test::runTask(m_store->get("accounts", "u1")).metadata.hasPendingWrites);
  // The replay is confirmed like a normal write, though the server must recognise it and leave its
  // data alone.
  ASSERT_TRUE(waitUntilConfirmed(*m_store, "accounts", "u1"));
  EXPECT_EQ(test::runTask(m_store->get("accounts", "u1", DocumentStore::Source::server)).data,
            ordered_json({{"n", 2}}))
      << "the replayed write must not overwrite the later one";
}

TEST_F(EmbeddedDocumentStoreTest, TheCacheOfOneAccountIsNotShownToAnother) {
  test::runTask(m_store->set("accounts", "u1", {{"secret", "u1's"}}));
  test::runTask(m_store->set("reminders", "r1", {{"userId", "u1"}, {"note", "u1's"}}));
  // Another account signs in on this device, which then goes offline.
  m_uid = "u2";
  m_store->disableNetwork();
  // Either outcome is accepted, a failure or a document reported as absent; what must not come
  // back is u1's data.
  const auto document = test::outcomeOf(m_store->get("accounts", "u1"));
  EXPECT_FALSE(document.value && document.value->exists) << "u2 reads u1's account from the cache";
  const auto query = test::outcomeOf(m_store->getQuery(DocumentQuery("reminders")));
  EXPECT_FALSE(query.value && !query.value->docs.empty()) << "u2 lists u1's reminders";
  Recorder seen;
  auto registration = m_store->listen("accounts", "u1", seen.onDocument(), seen.onError());
  QTest::qWait(100);
  EXPECT_FALSE(!seen.documents.empty() && seen.documents.back().exists)
      << "u2's listener is given u1's account";
}

TEST_F(EmbeddedDocumentStoreTest, AQueuedWriteSurvivesABusyServer) {
  m_store->disableNetwork();
  WriteWatch write;
  write.watch(m_store->set("accounts", "u1", {{"n", 1}}));  // queued offline
  {
    // Another process holds the server file's write lock longer than the busy timeout.
    SqliteDatabase other(m_path, nullptr, 0);
    // BEGIN IMMEDIATE takes the write lock at once, without a change to write, and the lock stays
    // until COMMIT.
    other.exec("BEGIN IMMEDIATE");
    m_store->enableNetwork();
    // The event loop runs during this wait, so the store can try to send while the lock is held.
    QTest::qWait(5500);
    other.exec("COMMIT");
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return write.done; }, kWaitMs));
  EXPECT_EQ(write.code, "") << "the queued write was dropped after one busy answer";
  EXPECT_TRUE(test::runTask(m_store->get("accounts", "u1")).exists);
}

TEST_F(EmbeddedDocumentStoreTest, ARefusedQueryDoesNotTellWhatOthersStored) {
  test::runTask(m_store->set("reminders", "r1", {{"userId", "u1"}, {"note", "see Dr. Lee"}}));
  m_uid = "u2";
  // u2 guesses the content of u1's reminder: a wrong guess and a right one must look alike.
  const auto wrong =
      errorCodeOf(m_store->getQuery(DocumentQuery("reminders").whereEqual("note", "see Dr. Kim")));
  const auto right =
      errorCodeOf(m_store->getQuery(DocumentQuery("reminders").whereEqual("note", "see Dr. Lee")));
  // If only matching rows were checked, the wrong guess would give an empty success and the right
  // one a refusal, so the code itself would answer the guess. The test therefore compares the two
  // and does not ask for a given code.
  EXPECT_EQ(wrong, right) << "the answer reveals that u1 stored this note";
}

TEST_F(EmbeddedDocumentStoreTest, AWriteQueuedBeforeWritesNamedTheirUserStillAppliesOnce) {
  const QString client = m_store->clientDatabasePath();
  m_store->disableNetwork();
  WriteWatch write;
  write.watch(m_store->set("accounts", "u1", {{"n", 1}}));
  QTest::qWait(50);
  m_store.reset();
  {
    // The state an earlier build left: its queued write has no user, the server applied it
    // (marked under the bare client id) and a later write from elsewhere replaced it.
    SqliteDatabase clientFile(client, nullptr);
    // Taking `uid` out of the stored JSON turns the fresh queue entry into the old form.
    clientFile.exec("UPDATE pending SET body = json_remove(body, '$.uid')");
    // Applied writes are marked by client id and sequence, so the mark planted below needs this
    // client's real id.
    SqliteStatement id(clientFile, "SELECT value FROM client WHERE key = 'id'");
    ASSERT_TRUE(id.step());
    SqliteDatabase server(m_path, nullptr);
    server.exec(
        "INSERT INTO documents (collection, id, data) VALUES ('accounts', 'u1', '{\"n\":2}')");
    // Sequence 1 stands for the one write this new client file has queued.
    SqliteStatement(server, "INSERT INTO applied_writes (client_id, sequence) VALUES (?1, 1)")
        .bind(1, id.text(0))
        .step();
  }
  m_store = makeStore();
  ASSERT_TRUE(waitUntilConfirmed(*m_store, "accounts", "u1"));
  // n = 2 shows that the mark was honoured and the write skipped; applied again it would have made
  // n = 1.
  EXPECT_EQ(test::runTask(m_store->get("accounts", "u1", DocumentStore::Source::server)).data,
            ordered_json({{"n", 2}}))
      << "the write the server had applied was applied again over a later one";
}

TEST_F(EmbeddedDocumentStoreTest, AClientFileServesOneStoreAtATime) {
  try {
    // The fixture's store still holds the default client file, so making a second one must throw.
    makeStore();
    ADD_FAILURE() << "a second store opened the same client file";
  } catch (const DocumentStoreError& error) {
    EXPECT_EQ(error.code(), "unavailable");
  }
  m_store.reset();
  EXPECT_NO_THROW(m_store = makeStore());
}

// What a client file holds of a user, in any of its files: the documents' texts and the uid.
bool clientFilesMention(const QString& clientPath, const QByteArray& text) {
  // SQLite can hold the same content in its side files, so each is searched; one that does not
  // exist fails to open and is passed over.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    QFile file(clientPath + suffix);
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) return true;
  }
  return false;
}

TEST_F(EmbeddedDocumentStoreTest, ASignedOutUserLeavesNothingInTheClientFile) {
  // A distinctive uid, as the client file is searched for it as raw bytes and a short text such as
  // u1 could turn up by chance.
  m_uid = "erin-7f3a9c";
  test::runTask(m_store->set("accounts", "erin-7f3a9c", {{"name", "Erin Quillfeather"}}));
  ASSERT_TRUE(waitUntilConfirmed(*m_store, "accounts", "erin-7f3a9c"));
  m_store->disableNetwork();
  WriteWatch unsent;
  unsent.watch(m_store->update(
      "accounts", "erin-7f3a9c",
      {FieldUpdate::set({"picture"}, "https://files.example/p.png?token=tok-51d2e8")}));
  QTest::qWait(50);
  EXPECT_EQ(m_store->unsentWriteCount(), 1u);
  const QString client = m_store->clientDatabasePath();
  // Shows that the search can find the text while it is there; without this the checks after
  // forgetUser would prove little.
  ASSERT_TRUE(clientFilesMention(client, "Quillfeather"));

  m_uid.reset();
  // The write is still queued, but the count goes by the signed-in user, and there is none.
  EXPECT_EQ(m_store->unsentWriteCount(), 0u) << "only the signed-in user's writes count";
  m_store->forgetUser("erin-7f3a9c");
  ASSERT_TRUE(QTest::qWaitFor([&] { return unsent.done; }, kWaitMs));
  EXPECT_EQ(unsent.code, "cancelled") << "the discarded write's task must not wait for good";
  // Three kinds of trace: the cached document, the unsent write and the uid itself. Deleting rows
  // alone may not be enough, since SQLite can leave deleted content in free pages or in the -wal
  // file.
  for (const QByteArray text : {"Quillfeather", "tok-51d2e8", "erin-7f3a9c"})
    EXPECT_FALSE(clientFilesMention(client, text)) << text.toStdString();

  // Back online and signed in again, nothing of the discarded write reaches the server.
  m_store.reset();
  m_store = makeStore();
  m_uid = "erin-7f3a9c";
  EXPECT_EQ(m_store->unsentWriteCount(), 0u);
  const auto server =
      test::runTask(m_store->get("accounts", "erin-7f3a9c", DocumentStore::Source::server));
  // The confirmed name is still on the server, as forgetting a user clears this device only, and
  // `picture` is absent because its write was discarded before it could go out.
  EXPECT_EQ(server.data, ordered_json({{"name", "Erin Quillfeather"}}));
}

}  // namespace
}  // namespace meridale
