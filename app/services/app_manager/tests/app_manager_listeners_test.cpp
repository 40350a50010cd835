/*
 * Checks what the store does with each kind of cloud snapshot: the state it shows, the copy it
 * caches, the log, the first results and the write ledger. Most tests build a snapshot with
 * snapshotOf and hand it straight to one listener, so no subscription is involved. The last three
 * start the real listeners over the document store, and two of them open further stores on the
 * same database file to act as other devices. Each test calls restart() before it uses the store,
 * so the starting state comes from a known cache.
 */
#include <gtest/gtest.h>

#include "app/services/account_writer/account_writer.h"
#include "app/services/app_manager/tests/app_manager_fixture.h"

namespace meridale {
namespace {

using namespace app_manager_test;
using Json = nlohmann::ordered_json;
using test::failureOf;
using test::whatOf;

// Without data the snapshot stands for a document that does not exist, since exists is set only
// together with data. Default metadata means neither pending nor from the cache, which the tests
// use as confirmed by the server.
DocumentSnapshot snapshotOf(const std::string& collection, const std::string& id,
                            std::optional<Json> data, SnapshotMetadata metadata = {}) {
  DocumentSnapshot snapshot{.collection = collection, .id = id, .metadata = metadata};
  if (data) {
    snapshot.exists = true;
    snapshot.data = std::move(*data);
  }
  return snapshot;
}

// Only the owner gets a role; the other members appear in users alone.
Entity sharedEntity(const std::string& id, const std::string& owner,
                    std::vector<std::string> users) {
  return Entity(id, owner, {{owner, Role::admin}}, std::make_shared<TimezoneModel>("Asia/Tokyo"),
                {.name = id, .users = std::move(users)});
}

// Gives a task without a result the value true, because Running keeps its result in a
// std::optional, which cannot hold void.
QCoro::Task<bool> finished(QCoro::Task<> task) {
  co_await std::move(task);
  co_return true;
}

// A snapshot with either of these flags is not a confirmation, so it must leave the ledger
// unmarked.
constexpr SnapshotMetadata kPending{.hasPendingWrites = true};
constexpr SnapshotMetadata kFromCache{.isFromCache = true};

// "open" while the first result is not in, "ok" for success, else the error's text.
std::string resultOf(const FirstResult& result) {
  if (!result.isCompleted()) return "open";
  const std::string error = whatOf(failureOf(result.future()));
  return error.empty() ? "ok" : error;
}

class AppManagerListenersTest : public AppManagerTest {
 protected:
  AppManagerListenersTest() { auth.signInAs("u1"); }

  // A fresh store over what an earlier run cached.
  void restart(std::optional<Account> cachedAccount = std::nullopt,
               std::optional<Entity> cachedUser = std::nullopt) {
    // Replaced before the clear, so the old store is gone when its cache is emptied. Only the
    // cache starts afresh: the documents and the log keep what earlier steps left in them.
    store = std::make_unique<ProbeStore>(auth, documents, locator,
                                         AppManager::Options{.timers = &timers});
    runTask(VellStorage::instance().clear());
    cache("u1", cachedAccount, cachedUser);
    runTask(store->_initFromCache());
  }

  Json serverAccount() {
    const auto snapshot = runTask(documents.get("accounts", "u1", DocumentStore::Source::server));
    // A missing document becomes a null Json, so comparing with Json() asks whether the server has
    // no account.
    return snapshot.exists ? snapshot.data : Json();
  }

  // Whether the ledger saw a confirmed snapshot of `key` since `mark`.
  bool markedSince(const char* key, int mark) { return !store->ledger().isLatest(key, mark); }
};

TEST_F(AppManagerListenersTest, UserSnapshots) {
  const Entity cached = entity("u1");
  restart(std::nullopt, cached);

  // A missing user document is no reason to drop the cached user, and it still completes the first
  // result.
  runTask(store->_userSubscriberListener(snapshotOf("entities", "u1", std::nullopt), "u1"));
  EXPECT_TRUE(logged("User data from server is null. Relying on cached user if exists"));
  EXPECT_EQ(store->user(), cached);
  EXPECT_EQ(resultOf(store->userCompleter()), "ok");
  EXPECT_FALSE(store->syncingUser());

  // The path says u1 but the content says "other". The log's docId is taken from the content,
  // which is how the mismatch becomes visible.
  Json foreign = entity("other").toJson();
  runTask(store->_userSubscriberListener(snapshotOf("entities", "u1", foreign), "u1"));
  EXPECT_EQ(log.dataOf("User doc malformed (id missing or mismatched); keeping cached user."),
            QStringList{R"({"docId":"other","uid":"u1"})"});
  EXPECT_EQ(store->user(), cached);

  const Entity renamed = cached.copyWith({.name = "Renamed"});
  // mark() hands out a number for the key, and markedSince asks whether it is still the latest. A
  // confirmed snapshot must supersede it; the pending one below must not, though its user is shown
  // and cached.
  int mark = store->ledger().mark(kUserWriteKey);
  runTask(store->_userSubscriberListener(snapshotOf("entities", "u1", renamed.toJson(), kPending),
                                         "u1"));
  EXPECT_EQ(store->user(), renamed);
  EXPECT_FALSE(markedSince(kUserWriteKey, mark));
  EXPECT_EQ(Entity::fromJson(Json::parse(stored("user")->toStdString())), renamed);

  // The same write confirmed: marked, but nothing left to store.
  runTask(VellStorage::instance().setString("user", "untouched"));
  runTask(store->_userSubscriberListener(snapshotOf("entities", "u1", renamed.toJson()), "u1"));
  EXPECT_TRUE(markedSince(kUserWriteKey, mark));
  // The placeholder survives because the confirmed user equals the one already held; a needless
  // write would have replaced it.
  EXPECT_EQ(stored("user"), "untouched");

  // A new mark, as the confirmed snapshot has already superseded the previous one.
  mark = store->ledger().mark(kUserWriteKey);
  runTask(store->_userSubscriberListener(snapshotOf("entities", "u1", renamed.toJson(), kFromCache),
                                         "u1"));
  EXPECT_FALSE(markedSince(kUserWriteKey, mark));
}

TEST_F(AppManagerListenersTest, FailingUserHandlerStillCompletesSuccessfully) {
  restart();
  // No location: the entity does not decode.
  runTask(store->_userSubscriberListener(
      snapshotOf("entities", "u1", Json{{"id", "u1"}, {"name", "Ana"}}), "u1"));
  // The decoding error ends in the log and not in the first result, so whoever waits for the user
  // is released without an error.
  EXPECT_TRUE(logged("Error in user subscriber listener"));
  EXPECT_EQ(resultOf(store->userCompleter()), "ok");
  EXPECT_FALSE(store->user());
}

// The rows pin down an order of choices for a server snapshot. A valid account is taken. Otherwise
// a cached account is written back to the server, even before setup. Without one, a pre-setup
// session is left alone with "ok", and any other session is signed out with an error as its first
// result. A snapshot from the cache counts only if it is valid; anything else leaves the first
// result open.
TEST_F(AppManagerListenersTest, AccountSnapshots) {
  enum class Doc { missing, malformed, valid };
  struct Case {
    const char* name;
    Doc doc;
    bool localAccount;
    bool preSetup;
    bool fromCache;
    // A null pointer means that no further warning is checked.
    const char* warning;  // besides the document's own first warning
    const char* result;   // of the account completion
    bool signsOut;
    bool repairs;
  };
  const Case cases[] = {
      {"missing, pre-setup", Doc::missing, false, true, false,
       "No account doc yet for an anonymous pre-setup session; leaving it to /setup.", "ok", false,
       false},
      {"missing, nothing local", Doc::missing, false, false, false,
       "Since account data from server is null & local account is null, forcefully signing out.",
       "Account absent and no cached account.", true, false},
      {"missing, local", Doc::missing, true, false, false,
       "Recovering missing server account doc from local cache.", "ok", false, true},
      {"missing, local, pre-setup", Doc::missing, true, true, false,
       "Recovering missing server account doc from local cache.", "ok", false, true},
      {"malformed, pre-setup", Doc::malformed, false, true, false,
       "Malformed account doc for an anonymous pre-setup session; leaving it to /setup.", "ok",
       false, false},
      {"malformed, nothing local", Doc::malformed, false, false, false,
       "Account malformed and no local cache; signing out.",
       "Account doc malformed and no cached account.", true, false},
      {"malformed, local", Doc::malformed, true, false, false, nullptr, "ok", false, true},
      {"valid", Doc::valid, false, false, false, nullptr, "ok", false, false},
      // From the cache nothing but a valid account counts.
      {"missing, from cache", Doc::missing, false, false, true, nullptr, "open", false, false},
      {"missing, local, from cache", Doc::missing, true, false, true, nullptr, "open", false,
       false},
      {"malformed, from cache", Doc::malformed, false, false, true, nullptr, "open", false, false},
      {"valid, from cache", Doc::valid, false, false, true, nullptr, "ok", false, false},
  };
  // The two accounts differ in name and entity ids, so the checks can tell which one the store
  // holds. The tag slot makes a repair that loses tags fail the comparison.
  const Account local = account("u1", {"a"}, "Ana").copyWith({.tags = TagSlots{{"a", {"t"}}}});
  const Account server = account("u1", {"b"}, "Bea");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auth.signInAs("u1", c.preSetup);
    // An earlier row may have repaired the account, and restart() does not touch the documents.
    runTask(documents.remove("accounts", "u1"));
    restart(c.localAccount ? std::optional(local) : std::nullopt);
    // After restart(), so only what the listener itself says is checked, without lines from
    // earlier rows.
    log.clear();
    std::optional<Json> data;
    // An account with a foreign id under accounts/u1, which is what counts as malformed here.
    if (c.doc == Doc::malformed) data = Json{{"id", "u2"}, {"name", "Eve"}};
    if (c.doc == Doc::valid) data = server.toJson();
    const SnapshotMetadata metadata{.isFromCache = c.fromCache};

    runTask(store->_accountSubscriberListener(snapshotOf("accounts", "u1", data, metadata), "u1"));

    if (!c.fromCache && c.doc == Doc::missing)
      EXPECT_TRUE(logged("Account data from server is null."));
    if (!c.fromCache && c.doc == Doc::malformed)
      EXPECT_EQ(log.dataOf("Account doc malformed (id missing or mismatched). Recovering."),
                QStringList{R"({"docId":"u2","uid":"u1"})"});
    // An absent or malformed cached document is ignored without any warning, as the server's
    // answer may still come.
    if (c.fromCache && c.doc != Doc::valid) EXPECT_TRUE(log.at(LogLevel::warning).isEmpty());
    if (c.warning) EXPECT_TRUE(logged(c.warning));
    EXPECT_EQ(resultOf(store->accountCompleter()), c.result);
    // The count starts at zero in each row because restart() builds a new ProbeStore.
    EXPECT_EQ(store->recoverySignOuts, c.signsOut ? 1 : 0);
    // Without a repair the server must have no account, not even in the valid rows: their snapshot
    // is handed to the listener and never stored.
    EXPECT_EQ(serverAccount(), c.repairs ? local.toJson() : Json());
    if (c.doc == Doc::valid)
      EXPECT_EQ(store->account(), server);
    else
      EXPECT_EQ(store->account(), c.localAccount ? std::optional(local) : std::nullopt);
  }
}

TEST_F(AppManagerListenersTest, RepairCompletesAfterFourSecondsWithoutAnAnswer) {
  const Account local = account("u1", {"a"});
  restart(local);
  // Online but slow: it answers after the time-out, which runs on the test's clock.
  documents.setAcknowledgementDelay(1000);
  // Started rather than run to its end, because the handler waits for the repair while this test
  // moves the clock.
  auto handling = start(finished(
      store->_accountSubscriberListener(snapshotOf("accounts", "u1", std::nullopt), "u1")));
  // Lets the handler get as far as its time-out before the clock moves. These short real waits
  // must stay well below the 1000 ms delay, or the answer could come before the check at 3999 ms.
  QTest::qWait(20);
  timers.advance(std::chrono::milliseconds(3999));
  QTest::qWait(20);
  EXPECT_FALSE(store->accountCompleter().isCompleted());
  // The clock now stands at 4000 ms, the first moment at which the handler may go on without an
  // answer.
  timers.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return handling->done; }, 5000));
  EXPECT_EQ(resultOf(store->accountCompleter()), "ok");

  // The time-out ends only the waiting: the write itself still reaches the server.
  ASSERT_TRUE(QTest::qWaitFor([&] { return serverAccount() == local.toJson(); }, 5000));
}

TEST_F(AppManagerListenersTest, FailedRepairIsTriedAgainByTheNextSnapshot) {
  const Account local = account("u1", {"a"});
  restart(local);
  // Makes the write-back fail. The store must keep its local account, since that is the copy the
  // next attempt writes.
  documents.refusePath("accounts/u1");
  runTask(store->_accountSubscriberListener(snapshotOf("accounts", "u1", std::nullopt), "u1"));
  EXPECT_TRUE(logged("Failed to recover missing account doc; will retry on next snapshot."));
  EXPECT_EQ(store->account(), local);

  documents.clearRefusals();
  // The same snapshot again: the failed attempt must not stop the store from trying once more.
  runTask(store->_accountSubscriberListener(snapshotOf("accounts", "u1", std::nullopt), "u1"));
  EXPECT_EQ(serverAccount(), local.toJson());
}

TEST_F(AppManagerListenersTest, AccountIsMarkedOnlyWhenTheServerConfirmedIt) {
  restart();
  const Json data = account("u1", {"a"}).toJson();
  for (const SnapshotMetadata metadata : {kPending, kFromCache}) {
    // Taken anew for each kind of metadata, so every check stands on its own.
    const int mark = store->ledger().mark(kAccountWriteKey);
    runTask(store->_accountSubscriberListener(snapshotOf("accounts", "u1", data, metadata), "u1"));
    EXPECT_FALSE(markedSince(kAccountWriteKey, mark));
  }
  const int mark = store->ledger().mark(kAccountWriteKey);
  runTask(store->_accountSubscriberListener(snapshotOf("accounts", "u1", data), "u1"));
  EXPECT_TRUE(markedSince(kAccountWriteKey, mark));
  EXPECT_EQ(Account::fromJson(Json::parse(stored("account")->toStdString())), account("u1", {"a"}));
}

TEST_F(AppManagerListenersTest, EntitiesSnapshots) {
  restart();
  QuerySnapshot snapshot;
  for (const char* id : {"a", "b"})
    snapshot.docs.push_back(snapshotOf("entities", id, entity(id).toJson()));
  runTask(store->_entitiesSubscriberListener(snapshot));
  EXPECT_EQ(resultOf(store->entitiesCompleter()), "ok");
  auto container = runTask(entitiesContainer());
  EXPECT_EQ(idsOf(runTask(container->getValues())), (std::vector<std::string>{"a", "b"}));

  // An equal list rewrites nothing: a stray cached entity stays.
  runTask(container->add(entity("stray")));
  runTask(store->_entitiesSubscriberListener(snapshot));
  EXPECT_TRUE(logged("[streamEntities] entities are the same. Skipping update."));
  // Three values, "a", "b" and "stray": a rewrite would have left the two from the snapshot.
  EXPECT_EQ(runTask(container->getValues()).size(), 3u);

  snapshot.docs[1] = snapshotOf("entities", "b", entity("b").copyWith({.name = "B"}).toJson());
  runTask(store->_entitiesSubscriberListener(snapshot));
  // One changed name is enough to replace the whole cached list, and that is what removes the
  // stray entity.
  const auto cachedEntities = runTask(container->getValues());
  EXPECT_EQ(idsOf(cachedEntities), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(cachedEntities[1].name(), "B");
}

TEST_F(AppManagerListenersTest, AnEntityThatCannotBeReadIsSkippedOnceAndTheRestTaken) {
  restart(account("u1", {"a", "b", "c", "d"}));
  Json wrongTyped = entity("b").toJson();
  // Two ways of being unreadable: "b" has every field but a number for its name, while "c" has
  // nothing but its id.
  wrongTyped["name"] = 5;
  QuerySnapshot snapshot;
  snapshot.docs = {snapshotOf("entities", "a", entity("a").toJson()),
                   snapshotOf("entities", "b", wrongTyped),
                   snapshotOf("entities", "c", Json{{"id", "c"}}),
                   snapshotOf("entities", "d", entity("d").toJson())};
  runTask(store->_entitiesSubscriberListener(snapshot));
  EXPECT_EQ(resultOf(store->entitiesCompleter()), "ok");
  // Each document is decoded on its own, so the two bad ones do not cost the list "a" and "d".
  EXPECT_EQ(idsOf(store->entities()), (std::vector<std::string>{"a", "d"}));

  // The next snapshot still carries both; its change to "a" is taken and nothing is said again.
  snapshot.docs[0] = snapshotOf("entities", "a", entity("a").copyWith({.name = "A"}).toJson());
  runTask(store->_entitiesSubscriberListener(snapshot));
  ASSERT_EQ(store->entities().size(), 2u);
  EXPECT_EQ(store->entities()[0].name(), "A");
  const QStringList said = log.dataOf("[streamEntities] Skipped an entity that cannot be read.");
  // Two snapshots with two bad entities each, yet two lines in all: one for "b" and one for "c".
  ASSERT_EQ(said.size(), 2);
  EXPECT_TRUE(said[0].contains(R"("id":"b")")) << said[0].toStdString();
  EXPECT_TRUE(said[1].contains(R"("id":"c")")) << said[1].toStdString();
  EXPECT_FALSE(logged("[streamEntities] Error updating entities"));
  // The cache follows the same rule and holds just the readable entities.
  EXPECT_EQ(idsOf(runTask(runTask(entitiesContainer())->getValues())),
            (std::vector<std::string>{"a", "d"}));
}

TEST_F(AppManagerListenersTest, AnAccountIdThatIsNoTextIsSkippedOnceAndTheRestTaken) {
  restart();
  Json data = account("u1", {"a", "b"}).toJson();
  // The list has two texts and one number, so two ids remain and the log reports one skipped.
  data["entityIds"] = Json::array({"a", 5, "b"});
  // The second round checks that the same document is not reported again.
  for (int round = 0; round < 2; ++round)
    runTask(store->_accountSubscriberListener(snapshotOf("accounts", "u1", data), "u1"));
  EXPECT_EQ(resultOf(store->accountCompleter()), "ok");
  ASSERT_TRUE(store->account());
  EXPECT_EQ(store->account()->entityIds(), (std::vector<std::string>{"a", "b"}));
  const QStringList said = log.dataOf("Skipped account ids that are not texts.");
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].contains(R"("skipped":1)")) << said[0].toStdString();
}

TEST_F(AppManagerListenersTest, MetaVersions) {
  restart();
  store->_metaSubscriberListener(
      snapshotOf("meta", "meta", Json{{"min_version", "1.2.0"}, {"latest_version", "1.4.0"}}));
  EXPECT_EQ(store->minAppVersion(), "1.2.0");
  EXPECT_EQ(store->latestAppVersion(), "1.4.0");

  store->_metaSubscriberListener(
      snapshotOf("meta", "meta", Json{{"min_version", "2.0.0"}, {"latest_version", 3}}));
  store->_metaSubscriberListener(snapshotOf("meta", "meta", std::nullopt));
  // The second document has a good min_version of 2.0.0, but its latest_version is a number, and
  // neither is taken: the versions change together or not at all. The missing document changes
  // nothing either.
  EXPECT_EQ(store->minAppVersion(), "1.2.0");
  EXPECT_EQ(store->latestAppVersion(), "1.4.0");
}

TEST_F(AppManagerListenersTest, StreamErrorsFailTheirFirstResultsButMetaCompletesNothing) {
  restart();
  // Three refused paths break four subscriptions, because the user's own document is in the
  // entities collection too.
  for (const char* path : {"entities", "accounts", "meta"}) documents.refusePath(path);
  store->listenForReal("u1");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        // The meta subscription has no first result, so its log line is the sign that its error
        // has arrived.
        return store->userCompleter().isCompleted() && store->accountCompleter().isCompleted() &&
               store->entitiesCompleter().isCompleted() && logged("Error from meta subscription");
      },
      5000));
  for (const char* message : {"Error from user subscription", "Error from account subscription.",
                              "Error from entities subscription"})
    EXPECT_TRUE(logged(message)) << message;
  for (const FirstResult* result :
       {&store->userCompleter(), &store->accountCompleter(), &store->entitiesCompleter()})
    EXPECT_EQ(resultOf(*result), "Missing or insufficient permissions.");
}

TEST_F(AppManagerListenersTest, ListenersFollowTheCloudAndStartingAgainReplacesThem) {
  // The tag slot belongs to "gone", which is neither in the account's entity ids nor among the
  // documents, so it is an orphan.
  const Account current = account("u1", {"a"}).copyWith({.tags = TagSlots{{"gone", {"t"}}}});
  runTask(documents.set("accounts", "u1", current.toJson()));
  runTask(documents.set("entities", "u1", entity("u1").toJson()));
  runTask(documents.set("entities", "a", sharedEntity("a", "u1", {"u1"}).toJson()));
  restart();
  store->listenForReal("u1");
  // The second call must replace the first set of listeners; the count at the end of the test
  // would show two sets.
  store->listenForReal("u1");
  // Only "a" is expected here: the user's own entity is shown by user() and not listed among the
  // entities.
  ASSERT_TRUE(QTest::qWaitFor([&] { return idsOf(store->entities()).size() == 1; }, 5000));
  EXPECT_EQ(store->user(), entity("u1"));
  // The orphaned slot's entity does not exist: the pruner removes it.
  ASSERT_TRUE(QTest::qWaitFor([&] { return logged("Pruned orphaned tag slots."); }, 5000));
  EXPECT_FALSE(serverAccount()["tags"].contains("gone"));

  // A change from another device reaches one account listener, not two.
  QTest::qWait(250);
  // After the wait, so that account updates from the start-up and the pruning are not counted
  // below.
  log.clear();
  // The shared database file is the server, and the separate client file makes this store a device
  // of its own.
  EmbeddedDocumentStore otherDevice({.databasePath = documents.databasePath(),
                                     .currentUid = [] { return std::optional<std::string>("u1"); },
                                     .clientDatabasePath = dir.path() + "/other-client.sqlite"});
  runTask(otherDevice.update("accounts", "u1", {FieldUpdate::set({"name"}, "Bea")}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return store->account()->name() == "Bea"; }, 5000));
  // Gives a second listener time to speak up; without the wait, the count could be taken before
  // its line arrives.
  QTest::qWait(250);
  EXPECT_EQ(log.messages().count("Account data from server updated."), 1);
}

// Two devices on one server file: B shares an entity with A, A's other device lists it.
TEST_F(AppManagerListenersTest, SharedEntityAppearsOnceTheAccountListsIt) {
  runTask(documents.set("accounts", "u1", account("u1").toJson()));
  restart(account("u1"));
  store->listenForReal("u1");
  // The stores differ in uid because each document is written by its own side: u2 writes the
  // entity it owns, and u1 writes its own account.
  EmbeddedDocumentStore deviceOfB({.databasePath = documents.databasePath(),
                                   .currentUid = [] { return std::optional<std::string>("u2"); },
                                   .clientDatabasePath = dir.path() + "/b-client.sqlite"});
  EmbeddedDocumentStore otherDeviceOfA(
      {.databasePath = documents.databasePath(),
       .currentUid = [] { return std::optional<std::string>("u1"); },
       .clientDatabasePath = dir.path() + "/a2-client.sqlite"});
  // The entity already names u1 among its users, but the account does not list it yet. Adding the
  // id in the next step is what should make it appear.
  runTask(deviceOfB.set("entities", "s", sharedEntity("s", "u2", {"u2", "u1"}).toJson()));
  runTask(AccountWriter(otherDeviceOfA).addEntityId("s", "u1"));
  // The limit is 500 ms, not the 5 seconds used elsewhere, so the entity also has to appear
  // promptly.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return idsOf(store->entities()) == std::vector<std::string>{"s"}; }, 500));
}

}  // namespace
}  // namespace meridale
