/*
 * Runs one set of tests against both the embedded and the remote document store, so that the app
 * can rely on the same behaviour from either. The backend signs accounts in and out and makes
 * stores; the store under test keeps its cache and queued writes in a client file, which lets a
 * test restart it or add a second device. Many tests cut the network, queue writes, reconnect and
 * then wait for the snapshots and write outcomes that the recorders collect. Document ids are
 * built from the account id, because the remote server is shared between tests.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QTest>
#include <QUuid>

#include "platform/document_store/tests/document_store_backends.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

using nlohmann::ordered_json;
using test::kStoreWaitMs;
using ContractRecorder = test::SnapshotRecorder;
using ContractWrite = test::WriteOutcome;

// Runs the task to its end and returns the code of the DocumentStoreError it failed with. An empty
// string means that no such error came, which is how a test expects success.
template <typename T>
std::string contractErrorOf(QCoro::Task<T> task) {
  const auto error = test::failureAs<DocumentStoreError>(test::failureOf(std::move(task)));
  return error ? error->code() : std::string();
}

// What every document store does, whichever server it talks to.
class DocumentStoreContract : public ::testing::TestWithParam<std::string> {
 protected:
  // Signs in the first account before the store is made, so every test starts with a signed-in
  // user and a connected store. A test that needs another state changes it itself.
  void SetUp() override {
    if (GetParam() == "embedded")
      m_backend = std::make_unique<test::EmbeddedBackend>();
    else
      m_backend = std::make_unique<test::RemoteBackend>(test::contractCloudServer());
    m_backend->signIn(0);
    m_me = m_backend->account(0);
    // A new file name for each test, kept for the whole test, so making the store again on it
    // amounts to a restart.
    m_clientPath = test::tempRoot() + "/client-" +
                   QUuid::createUuid().toString(QUuid::WithoutBraces) + ".sqlite";
    m_store = makeStore();
  }

  // This device again (a restart), or another one with its own client file.
  std::unique_ptr<DocumentStore> makeStore(const QString& clientPath = {}) {
    auto store = m_backend->makeStore(clientPath.isEmpty() ? m_clientPath : clientPath);
    // Waits until the store is connected, so it fits only a state in which the backend can get
    // online.
    EXPECT_TRUE(m_backend->waitOnline(*store));
    return store;
  }
  // Shares the account and server but has its own cache and queue. The path is fixed, so only one
  // such device can be open at a time.
  std::unique_ptr<DocumentStore> makeOtherDevice() { return makeStore(m_clientPath + "-other"); }

  static bool waitUntilConfirmed(DocumentStore& store, const std::string& collection,
                                 const std::string& id) {
    // Declared before the registration, so the registration is destroyed first and its callbacks
    // do not outlive what they write to.
    ContractRecorder seen;
    auto registration = store.listen(collection, id, seen.onDocument(), seen.onError());
    return QTest::qWaitFor(
        [&] { return !seen.documents.empty() && !seen.documents.back().metadata.hasPendingWrites; },
        kStoreWaitMs);
  }

  // Declared before m_store so that it outlives it: the embedded store asks for the current user
  // through a callback that points into the backend.
  std::unique_ptr<test::StoreBackend> m_backend;
  std::string m_me;
  QString m_clientPath;
  std::unique_ptr<DocumentStore> m_store;
};

TEST_P(DocumentStoreContract, SetWithMergeKeepsSiblingsAndSurvivesRestart) {
  test::runTask(m_store->set("accounts", m_me,
                             {{"id", m_me}, {"tags", {{"e1", {"x"}}}}, {"entityIds", {"e1"}}}));
  // The last argument asks for a merge: tags ends up with e1 and e2, while the list entityIds is
  // replaced by e2 alone.
  test::runTask(
      m_store->set("accounts", m_me, {{"tags", {{"e2", {"y"}}}}, {"entityIds", {"e2"}}}, true));
  // The old store must be gone before the new one opens. With the assignment alone, the new store
  // would be made first and find the client file still in use.
  m_store.reset();
  m_store = makeStore();
  const auto snapshot = test::runTask(m_store->get("accounts", m_me));
  ASSERT_TRUE(snapshot.exists);
  EXPECT_EQ(snapshot.data["tags"], ordered_json({{"e1", {"x"}}, {"e2", {"y"}}}));
  EXPECT_EQ(snapshot.data["entityIds"], ordered_json({"e2"}));
  EXPECT_FALSE(snapshot.metadata.isFromCache);
}

TEST_P(DocumentStoreContract, UpdatesApplyOnTheServer) {
  test::runTask(
      m_store->set("accounts", m_me, {{"entityIds", {"a", "b", "a"}}, {"tags", {{"a", {"t"}}}}}));
  // The updates apply in the order given: removing a from a, b, a leaves b, and the union with c,
  // b then adds only c.
  test::runTask(m_store->update(
      "accounts", m_me,
      {FieldUpdate::arrayRemove({"entityIds"}, {"a"}), FieldUpdate::remove({"tags", "a"}),
       FieldUpdate::arrayUnion({"entityIds"}, {"c", "b"})}));
  // Asks the server directly, so the check covers what was stored there and not just the local
  // view.
  const auto snapshot =
      test::runTask(m_store->get("accounts", m_me, DocumentStore::Source::server));
  EXPECT_EQ(snapshot.data["entityIds"], ordered_json({"b", "c"}));
  // Deleting the last key leaves an empty map behind; the field itself stays.
  EXPECT_EQ(snapshot.data["tags"], ordered_json::object());
  test::runTask(m_store->remove("accounts", m_me));
  EXPECT_FALSE(test::runTask(m_store->get("accounts", m_me)).exists);
}

TEST_P(DocumentStoreContract, RefusalsCarryTheCloudCodes) {
  const std::string other = m_backend->account(1);
  // Nothing has been stored for this account yet, and an update does not create a document.
  EXPECT_EQ(contractErrorOf(m_store->update("accounts", m_me, {FieldUpdate::set({"a"}, 1)})),
            "not-found");
  EXPECT_EQ(contractErrorOf(m_store->set("accounts", other, {{"id", other}})), "permission-denied");
  EXPECT_EQ(contractErrorOf(m_store->set("meta", "meta", {{"min_version", "1"}})),
            "permission-denied");
  // An empty part, a slash in either part and the name ".." are refused as malformed before the
  // access rules have a say.
  for (const auto& [collection, id] : {std::pair{"", "x"},
                                       {"accounts", ""},
                                       {"a/b", "x"},
                                       {"accounts", "x/y"},
                                       {"accounts", ".."}})
    EXPECT_EQ(contractErrorOf(m_store->set(collection, id, {{"a", 1}})), "invalid-argument")
        << collection << "/" << id;
  // An id at the length limit is judged by the rules; one byte more is refused before them.
  EXPECT_EQ(contractErrorOf(m_store->set("accounts", std::string(1500, 'i'), {{"a", 1}})),
            "permission-denied");
  EXPECT_EQ(contractErrorOf(m_store->set("accounts", std::string(1501, 'i'), {{"a", 1}})),
            "invalid-argument");
  // The same user's own account document is refused as soon as nobody is signed in.
  m_backend->signOut();
  EXPECT_EQ(contractErrorOf(m_store->set("accounts", m_me, {{"id", m_me}})), "permission-denied");
}

TEST_P(DocumentStoreContract, AnotherUserCannotReadOrListMine) {
  test::runTask(m_store->set("reminders", m_me + "-r1", {{"userId", m_me}, {"note", "Dr. Lee"}}));
  // The same store goes on under another account, so the refusals below must follow the current
  // user and not the one who opened it.
  m_backend->signIn(1);
  const std::string other = m_backend->account(1);
  ASSERT_TRUE(m_backend->waitOnline(*m_store));
  EXPECT_EQ(contractErrorOf(m_store->getQuery(DocumentQuery("reminders"))), "permission-denied");
  // The filter limits the matches to the asking user's own reminders, so the query is allowed even
  // though there are none; the empty code means no error.
  EXPECT_EQ(
      contractErrorOf(m_store->getQuery(DocumentQuery("reminders").whereEqual("userId", other))),
      "");
  EXPECT_EQ(contractErrorOf(m_store->get("reminders", m_me + "-r1")), "permission-denied");
  // A right guess at the content looks like a wrong one.
  EXPECT_EQ(
      contractErrorOf(m_store->getQuery(DocumentQuery("reminders").whereEqual("note", "Dr. Kim"))),
      contractErrorOf(m_store->getQuery(DocumentQuery("reminders").whereEqual("note", "Dr. Lee"))));
}

// Expects exactly three snapshots: the stored state, the local view with the write still queued,
// and the same data once the server has confirmed it.
TEST_P(DocumentStoreContract, ListenerSeesCurrentStateThenPendingThenConfirmed) {
  test::runTask(m_store->set("accounts", m_me, {{"name", "a"}}));
  ContractRecorder seen;
  auto registration = m_store->listen("accounts", m_me, seen.onDocument(), seen.onError());
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.documents.size() == 1; }, kStoreWaitMs));
  EXPECT_FALSE(seen.documents[0].metadata.hasPendingWrites);
  EXPECT_FALSE(seen.documents[0].metadata.isFromCache);

  // The same data again: the confirmation still arrives as its own snapshot.
  ContractWrite write;
  write.watch(m_store->set("accounts", m_me, {{"name", "a"}}, true));
  ASSERT_TRUE(QTest::qWaitFor([&] { return write.done; }, kStoreWaitMs));
  EXPECT_TRUE(write.code.empty());
  // The write's own outcome and the listener's snapshot are awaited separately, since one does not
  // promise that the other has already arrived.
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.documents.size() == 3; }, kStoreWaitMs));
  EXPECT_TRUE(seen.documents[1].metadata.hasPendingWrites);
  EXPECT_FALSE(seen.documents[2].metadata.hasPendingWrites);
  EXPECT_EQ(seen.documents[2].data["name"], "a");
}

// The listener first sees a missing document, then the update laid over it as pending, and after
// the refusal the missing document again.
TEST_P(DocumentStoreContract, RefusedWriteRestoresTheServerState) {
  ContractRecorder seen;
  auto registration = m_store->listen("accounts", m_me, seen.onDocument(), seen.onError());
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.documents.size() == 1; }, kStoreWaitMs));
  ContractWrite write;
  write.watch(m_store->update("accounts", m_me, {FieldUpdate::set({"n"}, 1)}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return write.done; }, kStoreWaitMs));
  EXPECT_EQ(write.code, "not-found");
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.documents.size() == 3; }, kStoreWaitMs));
  EXPECT_TRUE(seen.documents[1].metadata.hasPendingWrites);
  EXPECT_FALSE(seen.documents[2].exists);
  EXPECT_FALSE(seen.documents[2].metadata.hasPendingWrites);
  // The refusal belongs to the write that caused it. The listener gets only the corrected state,
  // not an error.
  EXPECT_TRUE(seen.errors.empty());
}

TEST_P(DocumentStoreContract, OfflineWritesStayPendingUntilBackOnline) {
  ContractRecorder seen;
  auto registration = m_store->listen("accounts", m_me, seen.onDocument(), seen.onError());
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.documents.size() == 1; }, kStoreWaitMs));
  m_store->disableNetwork();

  ContractWrite first, second;
  first.watch(m_store->set("accounts", m_me, {{"n", 1}}));
  second.watch(m_store->update("accounts", m_me, {FieldUpdate::set({"n"}, 2)}));
  // Gives the writes time to finish wrongly; offline, neither may report an outcome.
  QTest::qWait(100);
  EXPECT_FALSE(first.done);
  EXPECT_FALSE(second.done);
  ASSERT_FALSE(seen.documents.empty());
  // The view already has both writes applied in order: the set gives n 1 and the update makes it
  // 2.
  EXPECT_EQ(seen.documents.back().data["n"], 2);
  EXPECT_TRUE(seen.documents.back().metadata.hasPendingWrites);
  EXPECT_TRUE(seen.documents.back().metadata.isFromCache);

  m_store->enableNetwork();
  ASSERT_TRUE(QTest::qWaitFor([&] { return first.done && second.done; }, kStoreWaitMs));
  EXPECT_TRUE(first.code.empty());
  EXPECT_TRUE(second.code.empty()) << "applied in order, so the update finds the document";
  // The outcomes can arrive before the listener has its final snapshot, so wait for one that is
  // neither pending nor from the cache.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const auto& last = seen.documents.back().metadata;
        return !last.hasPendingWrites && !last.isFromCache;
      },
      kStoreWaitMs));
  EXPECT_EQ(seen.documents.back().data["n"], 2);
}

// A fresh account is made with a create: where the server holds one, made elsewhere or while
// this device was offline, the create is refused and the server's copy stays and shows.
TEST_P(DocumentStoreContract, ACreateNeverReplacesWhatTheServerHolds) {
  // First the plain case online: the second create brings an empty list and is refused, and the
  // end of the test checks that e1 is still there.
  test::runTask(m_store->create("accounts", m_me, {{"entityIds", {"e1"}}}));
  EXPECT_EQ(
      contractErrorOf(m_store->create("accounts", m_me, {{"entityIds", ordered_json::array()}})),
      "already-exists");

  const std::string reminder = m_me + "-r1";
  ContractRecorder seen;
  auto registration = m_store->listen("reminders", reminder, seen.onDocument(), seen.onError());
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.documents.size() == 1; }, kStoreWaitMs));
  // Only this store goes offline. The other device stays connected and gets its reminder to the
  // server while the create waits in the queue.
  m_store->disableNetwork();
  ContractWrite created;
  created.watch(m_store->create("reminders", reminder, {{"userId", m_me}, {"note", "fresh"}}));
  auto other = makeOtherDevice();
  test::runTask(other->set("reminders", reminder, {{"userId", m_me}, {"note", "kept"}}));
  m_store->enableNetwork();
  ASSERT_TRUE(QTest::qWaitFor([&] { return created.done; }, kStoreWaitMs));
  EXPECT_EQ(created.code, "already-exists");
  // After the refusal the listener must drop the local "fresh" and show the other device's "kept"
  // with nothing pending.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const auto& last = seen.documents.back();
        return !last.metadata.hasPendingWrites && last.data.value("note", "") == "kept";
      },
      kStoreWaitMs));
  EXPECT_EQ(test::runTask(other->get("accounts", m_me, DocumentStore::Source::server)).data,
            ordered_json({{"entityIds", {"e1"}}}));
  EXPECT_EQ(
      test::runTask(other->get("reminders", reminder, DocumentStore::Source::server)).data["note"],
      "kept");
}

// Offline, a document this device never read is not known missing because an update of it
// waits in the queue: the update says nothing of whether it exists.
TEST_P(DocumentStoreContract, AQueuedUpdateDoesNotMakeAnUnreadDocumentMissing) {
  // The account is written by the other device, so this one has neither a cached copy nor any word
  // that it exists.
  auto other = makeOtherDevice();
  test::runTask(other->set("accounts", m_me, {{"entityIds", {"e1"}}}));
  m_store->disableNetwork();
  ContractWrite added;
  added.watch(m_store->update("accounts", m_me, {FieldUpdate::arrayUnion({"entityIds"}, {"e2"})}));
  // The error says that the state is unknown. Reporting the document as missing could lead the app
  // to treat an existing account as new.
  EXPECT_EQ(contractErrorOf(m_store->get("accounts", m_me)), "unavailable");
  // A write that makes the document does say it exists.
  ContractWrite made;
  made.watch(m_store->set("reminders", m_me + "-r1", {{"userId", m_me}}, true));
  EXPECT_TRUE(test::runTask(m_store->get("reminders", m_me + "-r1")).exists);
  m_store->enableNetwork();
  ASSERT_TRUE(QTest::qWaitFor([&] { return added.done && made.done; }, kStoreWaitMs));
  // The queued union reached the server's copy and added e2 to the e1 written there.
  EXPECT_EQ(test::runTask(m_store->get("accounts", m_me)).data["entityIds"],
            ordered_json({"e1", "e2"}));
}

TEST_P(DocumentStoreContract, QueuedWritesGoOutOnlyAsTheUserWhoMadeThem) {
  m_store->disableNetwork();
  ContractWrite mine;
  // Queued while the first account is signed in, so it belongs to that account whoever signs in
  // later.
  mine.watch(m_store->set("accounts", m_me, {{"n", 1}}));
  // Another account signs in on this device before the write could go out.
  m_backend->signIn(1);
  const std::string other = m_backend->account(1);
  m_store->enableNetwork();
  ASSERT_TRUE(m_backend->waitOnline(*m_store));
  test::runTask(m_store->set("accounts", other, {{"n", 2}}));  // not held up behind mine
  // Leaves time for the first account's write to go out wrongly under the second.
  QTest::qWait(100);
  EXPECT_FALSE(mine.done);
  // Nor does the other account see it over its cache.
  m_store->disableNetwork();
  EXPECT_EQ(contractErrorOf(m_store->get("accounts", m_me)), "unavailable");

  // Still mine after a restart, and sent as me once I am back.
  m_store.reset();
  // Signed in again before the store is made, so the queued write found in the client file can be
  // sent as its maker.
  m_backend->signIn(0);
  m_store = makeStore();
  // The outcome object watched a task of the old store, so the new store's confirmation is seen
  // through a listener instead.
  ASSERT_TRUE(waitUntilConfirmed(*m_store, "accounts", m_me));
  EXPECT_EQ(test::runTask(m_store->get("accounts", m_me)).data["n"], 1);
}

TEST_P(DocumentStoreContract, QueriesFilterOrderAndLimit) {
  // The account id in front keeps these entities apart from those of other tests on the shared
  // server. The ids helper below strips it again for comparing.
  const std::string p = m_me + "-";
  for (const auto& [id, shared, rank] :
       {std::tuple{"e0", false, 0}, {"e1", true, 3}, {"e3", false, 1}, {"e4", false, 5}})
    test::runTask(m_store->set(
        "entities", p + id,
        {{"id", p + id}, {"owner", m_me}, {"users", {m_me}}, {"rank", rank}, {"shared", shared}}));
  // This entity has no id field in its data, so the not-equal filter leaves it out although the
  // user owns it.
  test::runTask(m_store->set("entities", p + "e5", {{"owner", m_me}, {"users", {m_me}}}));

  auto query =
      DocumentQuery{"entities"}.whereArrayContains("users", m_me).whereNotEqual("id", p + "e0");
  auto ids = [&](const QuerySnapshot& s) {
    std::vector<std::string> out;
    for (const auto& d : s.docs) out.push_back(d.id.substr(p.size()));
    return out;
  };
  // e0 is excluded by name and e5 for lacking the field. The remaining three are expected in order
  // of id, as the query asks for no order.
  EXPECT_EQ(ids(test::runTask(m_store->getQuery(query))),
            (std::vector<std::string>{"e1", "e3", "e4"}));
  // Ascending by rank gives e3 with 1, e1 with 3 and e4 with 5; the limit of two drops e4.
  EXPECT_EQ(ids(test::runTask(m_store->getQuery(query.orderedBy("rank").limitedTo(2)))),
            (std::vector<std::string>{"e3", "e1"}));
  EXPECT_EQ(ids(test::runTask(m_store->getQuery(
                DocumentQuery{"entities"}.whereEqual("owner", m_me).whereEqual("shared", true)))),
            (std::vector<std::string>{"e1"}));
}

// Listens with metadata changes excluded, so only a change in the documents themselves may produce
// a snapshot.
TEST_P(DocumentStoreContract, QueryListenerFollowsLocalWrites) {
  ContractRecorder seen;
  auto registration =
      m_store->listenQuery(DocumentQuery{"reminders"}.whereEqual("userId", m_me), seen.onQuery(),
                           seen.onError(), DocumentStore::MetadataChanges::exclude);
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.queries.size() == 1; }, kStoreWaitMs));
  EXPECT_TRUE(seen.queries[0].docs.empty());

  test::runTask(m_store->set("reminders", m_me + "-r1", {{"userId", m_me}}));
  // Time for a surplus snapshot to show up: the step from pending to confirmed changes only
  // metadata and must not be delivered.
  QTest::qWait(100);
  ASSERT_EQ(seen.queries.size(), 2u) << "metadata-only changes are not delivered";
  ASSERT_EQ(seen.queries[1].docs.size(), 1u);

  test::runTask(m_store->remove("reminders", m_me + "-r1"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return seen.queries.size() == 3; }, kStoreWaitMs));
  EXPECT_TRUE(seen.queries[2].docs.empty());
}

TEST_P(DocumentStoreContract, AnotherDevicesWriteReachesListenersUntilRemoved) {
  // Two listeners on the same document, of which one is removed, show that removing one does not
  // silence the other.
  ContractRecorder kept, removed;
  auto keptRegistration = m_store->listen("accounts", m_me, kept.onDocument(), kept.onError());
  auto removedRegistration =
      m_store->listen("accounts", m_me, removed.onDocument(), removed.onError());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return kept.documents.size() == 1 && removed.documents.size() == 1; }, kStoreWaitMs));
  removedRegistration.remove();

  auto other = makeOtherDevice();
  test::runTask(other->set("accounts", m_me, {{"from", "other"}}));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const auto& last = kept.documents.back();
        return last.exists && last.data.value("from", "") == "other";
      },
      kStoreWaitMs));
  EXPECT_FALSE(kept.documents.back().metadata.hasPendingWrites);
  // Checked after the remaining listener has the change, so the removed one had its chance to be
  // called and still has only its first snapshot.
  EXPECT_EQ(removed.documents.size(), 1u);
  EXPECT_TRUE(kept.errors.empty());
}

TEST_P(DocumentStoreContract, OfflineWritesSurviveARestartAndApplyInOrder) {
  m_store->disableNetwork();
  ContractWrite first, second, third;
  // The three writes build on each other: the set gives n 1 and tags a, the update makes that n 2
  // and tags a, b, and the merge adds the note. Sent in another order they would end differently
  // or be refused.
  first.watch(m_store->set("accounts", m_me, {{"n", 1}, {"tags", {"a"}}}));
  second.watch(m_store->update(
      "accounts", m_me, {FieldUpdate::set({"n"}, 2), FieldUpdate::arrayUnion({"tags"}, {"b"})}));
  third.watch(m_store->set("accounts", m_me, {{"note", "x"}}, true));
  QTest::qWait(50);
  ASSERT_FALSE(first.done);
  const ordered_json expected = {{"n", 2}, {"tags", {"a", "b"}}, {"note", "x"}};

  // Restarted while still offline: the writes are there, still pending.
  m_store.reset();
  m_store = makeStore();
  m_store->disableNetwork();
  const auto pending = test::runTask(m_store->get("accounts", m_me));
  ASSERT_TRUE(pending.exists);
  EXPECT_TRUE(pending.metadata.hasPendingWrites);
  EXPECT_TRUE(pending.metadata.isFromCache);
  EXPECT_EQ(pending.data, expected);

  // Back online they reach the server in order (the update needs the set before it).
  m_store->enableNetwork();
  ASSERT_TRUE(waitUntilConfirmed(*m_store, "accounts", m_me));
  // Read from the server by another device, because this store's own view would show the expected
  // content even if the server had something else.
  auto other = makeOtherDevice();
  EXPECT_EQ(test::runTask(other->get("accounts", m_me, DocumentStore::Source::server)).data,
            expected);

  // Nothing is left to send after the next restart.
  m_store.reset();
  m_store = makeStore();
  EXPECT_FALSE(test::runTask(m_store->get("accounts", m_me)).metadata.hasPendingWrites);
}

// These documents are written here but never read before the restart, so the cache has to be
// filled by the confirmed writes themselves.
TEST_P(DocumentStoreContract, CacheIsReadableOfflineAfterARestart) {
  test::runTask(m_store->set("accounts", m_me, {{"n", 1}}));
  test::runTask(m_store->set("reminders", m_me + "-r1", {{"userId", m_me}}));
  test::runTask(m_store->remove("reminders", m_me + "-r1"));
  m_store.reset();
  m_store = makeStore();
  m_store->disableNetwork();

  const auto cached = test::runTask(m_store->get("accounts", m_me));
  ASSERT_TRUE(cached.exists);
  EXPECT_EQ(cached.data, ordered_json({{"n", 1}}));
  EXPECT_TRUE(cached.metadata.isFromCache);
  EXPECT_FALSE(cached.metadata.hasPendingWrites);
  // Online this unfiltered query would be refused by the access rules. Offline it is answered from
  // the cache, which holds one account.
  EXPECT_EQ(test::runTask(m_store->getQuery(DocumentQuery("accounts"))).docs.size(), 1u);
  // A deletion is remembered as such: known missing, not unknown.
  EXPECT_FALSE(test::runTask(m_store->get("reminders", m_me + "-r1")).exists);
  EXPECT_EQ(contractErrorOf(m_store->get("accounts", "never-read")), "unavailable");
  // Asking for the server explicitly must fail offline even though a cached copy is there to
  // return.
  EXPECT_EQ(contractErrorOf(m_store->get("accounts", m_me, DocumentStore::Source::server)),
            "unavailable");
}

TEST_P(DocumentStoreContract, TheCacheOfOneAccountIsNotShownToAnother) {
  test::runTask(m_store->set("accounts", m_me, {{"secret", "mine"}}));
  test::runTask(m_store->set("reminders", m_me + "-r1", {{"userId", m_me}, {"note", "mine"}}));
  m_backend->signIn(1);
  // Cut off from the server, the store can answer only from what the first account left in the
  // cache.
  m_store->disableNetwork();
  // An error and a missing document are both acceptable here, so the test looks at the whole
  // outcome and fails only if the other account's document comes back.
  const auto document = test::outcomeOf(m_store->get("accounts", m_me));
  EXPECT_FALSE(document.value && document.value->exists) << "read another's account from cache";
  const auto query = test::outcomeOf(m_store->getQuery(DocumentQuery("reminders")));
  EXPECT_FALSE(query.value && !query.value->docs.empty()) << "listed another's reminders";
  ContractRecorder seen;
  auto registration = m_store->listen("accounts", m_me, seen.onDocument(), seen.onError());
  // The listener may stay silent or report a missing document, so there is no event to wait for,
  // only a span in which nothing must leak.
  QTest::qWait(100);
  EXPECT_FALSE(!seen.documents.empty() && seen.documents.back().exists);
}

TEST_P(DocumentStoreContract, AClientFileServesOneStoreAtATime) {
  try {
    // The refusal is thrown while the store is being made, not by a later task, so it is caught
    // here and not read with contractErrorOf.
    m_backend->makeStore(m_clientPath);
    ADD_FAILURE() << "a second store opened the same client file";
  } catch (const DocumentStoreError& error) {
    EXPECT_EQ(error.code(), "unavailable");
  }
  // Destroying the store has to release the client file, which the restarts in the other tests
  // depend on.
  m_store.reset();
  EXPECT_NO_THROW(m_store = makeStore());
}

// A first run reads the place-search configuration before anyone signs in.
TEST_P(DocumentStoreContract, SignedOutThePublicConfigurationIsListenedToAndRead) {
  m_backend->signOut();
  m_store.reset();
  // Made through the backend and not through the fixture's makeStore, which would wait to be
  // online. The separate client file holds nothing cached, so the configuration has to come from
  // the server.
  auto signedOut = m_backend->makeStore(m_clientPath + "-signed-out");
  ContractRecorder seen;
  auto registration = signedOut->listen("configs", "database", seen.onDocument(), seen.onError());
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return !seen.documents.empty() && seen.documents.back().exists; }, kStoreWaitMs));
  EXPECT_EQ(seen.errors, std::vector<std::string>());
  EXPECT_TRUE(test::runTask(signedOut->get("configs", "database")).exists);
  // Being able to read the configuration opens nothing else: an account document is still refused
  // without a user.
  EXPECT_EQ(contractErrorOf(signedOut->get("accounts", m_me)), "permission-denied");
}

// Runs every test above once for each name, and the name becomes the suffix of the test's own.
// SetUp takes anything other than "embedded" to mean the remote backend, so a new name here needs
// a branch there.
INSTANTIATE_TEST_SUITE_P(Backends, DocumentStoreContract, ::testing::Values("embedded", "remote"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace meridale
