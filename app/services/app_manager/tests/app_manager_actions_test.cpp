/*
 * Runs the store's writes against an embedded document store whose paths can be refused, whose
 * acknowledgements can be delayed and whose network can be cut. After a write the tests compare up
 * to three copies: the store's memory, the local cache and the server. Most start from an account
 * that store and server agree on; the last two start from an empty store. A refusal stays in force
 * until it is cleared, so the order of refusePath, the write and clearRefusals decides what a
 * check proves.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <algorithm>

#include "app/services/account_writer/account_writer.h"
#include "app/services/app_manager/tests/app_manager_fixture.h"

namespace meridale {
namespace {

using namespace app_manager_test;
using Json = nlohmann::ordered_json;

class AppManagerActionsTest : public AppManagerTest {
 protected:
  // Seeds "u1" with the name Ana, entities a and b, and the tags t and v. The store gets the
  // account through its cache and the server gets it directly, so both sides agree before a test
  // makes its first write through the store.
  AppManagerActionsTest() {
    auth.signInAs("u1");
    const Account current =
        account("u1", {"a", "b"}, "Ana").copyWith({.tags = TagSlots{{"a", {"t"}}, {"b", {"v"}}}});
    cache("u1", current);
    runTask(store->_initFromCache());
    runTask(documents.set("accounts", "u1", current.toJson()));
  }

  // Reads from the server source, so that a local write still waiting to be sent cannot pass for a
  // stored one.
  Json server() {
    return runTask(documents.get("accounts", "u1", DocumentStore::Source::server)).data;
  }
  DocumentSnapshot serverDocument(const std::string& collection, const std::string& id) {
    return runTask(documents.get(collection, id, DocumentStore::Source::server));
  }
  // The inner runTask opens the container and the outer one reads its values. An id that is not
  // cached gives nullopt.
  std::optional<Entity> cachedEntity(const std::string& id) {
    for (const Entity& e : runTask(runTask(entitiesContainer())->getValues()))
      if (e.id() == id) return e;
    return std::nullopt;
  }
  // Entities the account lists, on the server, in the cache and received by the store.
  void share(const std::vector<Entity>& shared) {
    for (const Entity& e : shared) {
      // The user's own entities go through the user's client; the others need the owner's.
      if (e.owner() == "u1") {
        runTask(documents.set("entities", e.id(), e.toJson()));
        continue;
      }
      // Only its owner makes an entity shared with the user.
      EmbeddedDocumentStore ownersDevice(
          {.databasePath = documents.databasePath(),
           .currentUid = [owner = e.owner()] { return std::optional<std::string>(owner); },
           .clientDatabasePath = dir.path() + "/sharing-client.sqlite"});
      // This client has the owner as its uid and a client file of its own, but the same server
      // database, so the user's client sees the result.
      runTask(ownersDevice.set("entities", e.id(), e.toJson()));
    }
    // The account is cached again unchanged beside the entities, and loading the cache puts both
    // into the store without a cloud listener.
    cache("u1", store->account(), std::nullopt, shared);
    runTask(store->_initFromCache());
  }
  // Until the refusals in flight came back and were reverted.
  void untilReverted(QSignalSpy& reverted, int count = 1) {
    // A failed ASSERT here leaves only this helper; the test goes on, and its own count check then
    // fails too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return reverted.count() >= count; }, 5000));
    // The extra time lets a surplus revert arrive, so that a later check for exactly one signal
    // can catch it.
    QTest::qWait(50);
  }
};

// The id doubles as the name and the owner is the sole admin. The owner is not added to users, so
// the caller has to list it.
Entity sharedBy(const std::string& id, const std::string& owner, std::vector<std::string> users) {
  return Entity(id, owner, {{owner, Role::admin}}, std::make_shared<TimezoneModel>("Europe/Paris"),
                {.name = id, .users = std::move(users)});
}

// Builds the value expected from updateUser, which files an entity under the signed-in uid
// whatever id it came with. Going through JSON changes the id and keeps the other fields.
Entity withUid(const Entity& user) {
  Json json = user.toJson();
  json["id"] = "u1";
  return Entity::fromJson(json);
}

TEST_F(AppManagerActionsTest, AccountFieldWritesChangeLocallyAndOnTheServerAndRevertWhenRefused) {
  // The repeated x is dropped and first positions are kept: x, y, x becomes x, y.
  EXPECT_TRUE(runTask(store->setTagsForEntity("a", {"x", "y", "x"})));
  EXPECT_EQ(store->account()->tags().at("a"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(server()["tags"]["a"], Json({"x", "y"}));

  // An empty list removes the slot itself, so neither side keeps an empty array.
  EXPECT_TRUE(runTask(store->setTagsForEntity("a", {})));
  EXPECT_FALSE(store->account()->tags().count("a"));
  EXPECT_FALSE(server()["tags"].contains("a"));

  // From a, b the request "b, gone" gives b, a: the unknown id is ignored, and a, which was not
  // named, follows at the end.
  EXPECT_TRUE(runTask(store->setEntityIdsOrder({"b", "gone"})));
  EXPECT_EQ(store->account()->entityIds(), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(server()["entityIds"], Json({"b", "a"}));

  const Account before = *store->account();
  documents.refusePath("accounts/u1");
  // Three different writes are refused in a row; the comparison with the earlier copy shows that
  // none of them leaves a trace.
  EXPECT_FALSE(runTask(store->removeEntityIdFromAccount("b")));
  EXPECT_FALSE(runTask(store->setTagsForEntity("b", {"z"})));
  EXPECT_FALSE(runTask(store->setEntityIdsOrder({"a"})));
  EXPECT_EQ(store->account(), before);
  documents.clearRefusals();

  // Removing the id also removes its tags, so b had the slot v before and has none now.
  EXPECT_TRUE(runTask(store->removeEntityIdFromAccount("b")));
  EXPECT_EQ(store->account()->entityIds(), (std::vector<std::string>{"a"}));
  EXPECT_FALSE(server()["tags"].contains("b"));
}

// The local account lists a and b while the server also has c. Sending the whole local document
// would erase c; the result a, b, c shows that the rename sent no stale list.
TEST_F(AppManagerActionsTest, UpdateAccountSendsOnlyChangedFieldsAndKeepsAnotherDevicesCard) {
  // Another device added a card the local account does not know yet.
  runTask(documents.update("accounts", "u1",
                           {FieldUpdate::arrayUnion({"entityIds"}, Json::array({"c"}))}));
  const Account renamed = store->account()->copyWith({.name = "Bea"});
  EXPECT_TRUE(runTask(store->updateAccount(renamed, {.waitForServer = true})));
  EXPECT_EQ(server()["name"], "Bea");
  EXPECT_EQ(server()["entityIds"], Json({"a", "b", "c"}));

  documents.refusePath("accounts/u1");
  EXPECT_FALSE(
      runTask(store->updateAccount(renamed.copyWith({.name = "Cy"}), {.waitForServer = true})));
  // The state goes back to the last accepted write, Bea, not to the seeded Ana.
  EXPECT_EQ(store->account(), renamed);
  // The syncing flag has to drop after a refusal as well.
  EXPECT_FALSE(store->syncingAccount());
}

TEST_F(AppManagerActionsTest, SaveEntityThenTagsReportsWhichStepFailed) {
  // Passing nullopt for the tags leaves them alone, yet the entity's id is still added to the
  // account.
  EXPECT_EQ(runTask(store->saveEntityThenTags(entity("e1"), std::nullopt)),
            EntitySaveResult::saved);
  EXPECT_EQ(store->account()->entityIds(), (std::vector<std::string>{"a", "b", "e1"}));
  EXPECT_FALSE(store->account()->tags().count("e1"));

  EXPECT_EQ(runTask(store->saveEntityThenTags(entity("e2"), std::vector<std::string>{"w"})),
            EntitySaveResult::saved);
  EXPECT_EQ(server()["tags"]["e2"], Json({"w"}));

  documents.refusePath("accounts/u1");
  // The account path is refused but the entity path is not, so the result has to name the tags as
  // the failed step.
  EXPECT_EQ(runTask(store->saveEntityThenTags(entity("e2"), std::vector<std::string>{"q"})),
            EntitySaveResult::tagsFailed);
  documents.clearRefusals();

  // With the entity refused, its tags must not reach the server either, or they would belong to an
  // entity that does not exist.
  documents.refusePath("entities/e3");
  EXPECT_EQ(runTask(store->saveEntityThenTags(entity("e3"), std::vector<std::string>{"q"})),
            EntitySaveResult::entityFailed);
  EXPECT_FALSE(server()["tags"].contains("e3"));
}

// Offline the save goes on at once (the store's clock never moves here, so a wait for the
// time-out would never end); the writes reach the cloud once it is back.
TEST_F(AppManagerActionsTest, OfflineSaveEndsAtOnceAndReachesTheCloudLater) {
  // The id serves as trace label and as entity id, which keeps the two passes apart in the account
  // they share.
  struct Case {
    const char* id;
    std::function<void(bool)> setOnline;
  };
  const Case cases[] = {
      {"network-disabled",
       [&](bool on) { on ? documents.enableNetwork() : documents.disableNetwork(); }},
      {"server-out-of-reach", [&](bool on) { documents.setServerReachable(on); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string id = c.id;
    const Entity added = entity(id).copyWith({.name = "Grandma"});
    c.setOnline(false);
    // Started without waiting, so that a save that never ends fails the timed check below instead
    // of hanging the test.
    auto saving = start(store->saveEntityThenTags(added, std::vector<std::string>{"family"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return saving->done; }, 5000));
    EXPECT_EQ(saving->value, EntitySaveResult::saved);
    EXPECT_EQ(cachedEntity(id), added);
    EXPECT_TRUE(std::ranges::count(store->account()->entityIds(), id));
    EXPECT_TRUE(logged(AppManager::kOfflineWriteMessage));

    c.setOnline(true);
    // Both conditions are polled together because the tags and the entity are separate writes and
    // can arrive at different times.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return server()["tags"].contains(id) && serverDocument("entities", id).exists; },
        5000));
    EXPECT_EQ(server()["tags"][id], Json({"family"}));
    EXPECT_TRUE(std::ranges::count(server()["entityIds"].get<std::vector<std::string>>(), id));
  }
}

TEST_F(AppManagerActionsTest, UpdateUserStoresItUnderTheUidAndRevertsWhenRefused) {
  const Entity before = entity("u1");
  ASSERT_TRUE(runTask(store->updateUser(before, true)));
  // The foreign id is deliberate: memory, cache and server must all replace it with u1.
  const Entity pictured = entity("someone-else").copyWith({.photoUrl = "https://p.example/a.png"});
  EXPECT_TRUE(runTask(store->updateUser(pictured, true)));

  // Shown with a custom picture; cached and sent as given, but under the uid.
  EXPECT_EQ(store->user()->photoSource(), PhotoSource::custom);
  EXPECT_EQ(store->user()->id(), "u1");
  // The cache keeps the source as given, icon, although the store shows custom. The correction for
  // the picture is applied to the shown user and is not saved.
  const Entity cachedUser = Entity::fromJson(Json::parse(stored("user")->toStdString()));
  EXPECT_EQ(cachedUser.photoSource(), PhotoSource::icon);
  EXPECT_EQ(cachedUser.id(), "u1");
  const DocumentSnapshot sent = serverDocument("entities", "u1");
  EXPECT_EQ(sent.data["id"], "u1");
  EXPECT_EQ(sent.data["photoUrl"], "https://p.example/a.png");

  documents.refusePath("entities/u1");
  EXPECT_FALSE(runTask(store->updateUser(before.copyWith({.name = "Zed"}), true)));
  EXPECT_EQ(store->user(), fixUserForPhotoSource(withUid(pictured)));
  // Both sides pass through fixUserForPhotoSource because the cached copy is stored uncorrected.
  EXPECT_EQ(fixUserForPhotoSource(Entity::fromJson(Json::parse(stored("user")->toStdString()))),
            fixUserForPhotoSource(withUid(pictured)));
  EXPECT_FALSE(store->syncingUser());
}

// The delay makes the refusal arrive after updateEntity has returned, so its true means accepted
// locally. The rename is in the cache at first and is undone once the server answers, with one
// signal that names the path.
TEST_F(AppManagerActionsTest, EntityWriteNotWaitedForIsRevertedLaterAndReported) {
  share({entity("a")});
  QSignalSpy reverted(store.get(), &AppManager::backgroundWriteReverted);
  documents.setAcknowledgementDelay(30);
  documents.refusePath("entities/a");
  const Entity renamed = entity("a").copyWith({.name = "Renamed"});
  EXPECT_TRUE(runTask(store->updateEntity(renamed)));
  EXPECT_EQ(cachedEntity("a"), renamed);

  untilReverted(reverted);
  EXPECT_EQ(reverted.count(), 1);
  EXPECT_EQ(reverted.at(0).at(0).toString(), "entities/a");
  EXPECT_EQ(cachedEntity("a"), entity("a"));
}

TEST_F(AppManagerActionsTest, OnlyTheLatestOfTwoRefusedWritesReverts) {
  QSignalSpy reverted(store.get(), &AppManager::backgroundWriteReverted);
  documents.setAcknowledgementDelay(30);
  documents.refusePath("accounts/u1");
  const Account first = store->account()->copyWith({.name = "Bea"});
  EXPECT_TRUE(runTask(store->updateAccount(first)));
  EXPECT_TRUE(runTask(store->updateAccount(first.copyWith({.name = "Cy"}))));

  untilReverted(reverted);
  // The first refusal came after the second write was marked: it leaves the state alone.
  EXPECT_EQ(reverted.count(), 1);
  EXPECT_EQ(
      log.messages().count("Not reverting a refused write; a newer update already superseded it."),
      1);
  // The name goes from Ana to Bea to Cy. The refusal of Bea is skipped as superseded, and the
  // refusal of Cy restores what stood before that write, which is Bea.
  EXPECT_EQ(store->account(), first);
}

// An empty set is not the same as nullopt: it deletes an existing slot, where nullopt would leave
// w in place.
TEST_F(AppManagerActionsTest, SaveEntityThenTagsWithAnEmptySetDeletesTheSlot) {
  ASSERT_EQ(runTask(store->saveEntityThenTags(entity("e1"), std::vector<std::string>{"w"})),
            EntitySaveResult::saved);
  ASSERT_TRUE(server()["tags"].contains("e1"));
  EXPECT_EQ(runTask(store->saveEntityThenTags(entity("e1"), std::vector<std::string>{})),
            EntitySaveResult::saved);
  EXPECT_FALSE(store->account()->tags().count("e1"));
  EXPECT_FALSE(server()["tags"].contains("e1"));
}

// No path is refused here. Without an account in the store, the save itself reports the entity
// step as failed.
TEST_F(AppManagerActionsTest, SaveEntityThenTagsWithoutAnAccountFailsTheEntity) {
  runTask(store->dispose());
  ASSERT_FALSE(store->account());
  EXPECT_EQ(runTask(store->saveEntityThenTags(entity("e1"), std::nullopt)),
            EntitySaveResult::entityFailed);
}

TEST_F(AppManagerActionsTest, OwnerDeletesForEveryoneOthersOnlyLeave) {
  const Entity mine = sharedBy("mine", "u1", {"u1", "u2"});
  const Entity theirs = sharedBy("theirs", "u2", {"u2", "u1"});
  // Replaces the seeded list a, b on both sides, so that the two shared entities are the only ones
  // the account names.
  runTask(store->updateAccount(store->account()->copyWith({.entityIds = {{"mine", "theirs"}}}),
                               {.waitForServer = true, .wholeDocument = true}));
  share({mine, theirs});

  EXPECT_TRUE(runTask(store->deleteEntity(mine, true)));
  EXPECT_FALSE(serverDocument("entities", "mine").exists);

  EXPECT_TRUE(runTask(store->deleteEntity(theirs, true)));
  // The check reads as u2, because leaving takes u1 out of the entity's users. The list goes from
  // u2, u1 to u2, and the document and its owner remain.
  EmbeddedDocumentStore ownersDevice({.databasePath = documents.databasePath(),
                                      .currentUid = [] { return std::optional<std::string>("u2"); },
                                      .clientDatabasePath = dir.path() + "/owner-client.sqlite"});
  const DocumentSnapshot left =
      runTask(ownersDevice.get("entities", "theirs", DocumentStore::Source::server));
  ASSERT_TRUE(left.exists);
  EXPECT_EQ(left.data["owner"], "u2");
  EXPECT_EQ(left.data["users"], Json({"u2"}));

  EXPECT_TRUE(store->entities().empty());
  EXPECT_FALSE(cachedEntity("theirs"));
  // Polled because the account's list can reach the server after the awaited deletes have
  // returned.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server()["entityIds"] == Json::array(); }, 5000));
}

TEST_F(AppManagerActionsTest, RefusedDeleteBringsTheCardAndItsTagsBackOnce) {
  const Entity card = sharedBy("card", "u1", {"u1"});
  runTask(store->updateAccount(store->account()->copyWith({.entityIds = {{"card"}}}),
                               {.waitForServer = true, .wholeDocument = true}));
  ASSERT_TRUE(runTask(store->setTagsForEntity("card", {"work", "family"})));
  share({card});
  QSignalSpy reverted(store.get(), &AppManager::backgroundWriteReverted);
  // Gives the test time to see the card gone before the refusal brings it back.
  documents.setAcknowledgementDelay(30);
  documents.refusePath("entities/card");

  EXPECT_TRUE(runTask(store->deleteEntity(card)));
  EXPECT_TRUE(store->entities().empty());

  untilReverted(reverted);
  EXPECT_EQ(reverted.count(), 1);
  EXPECT_EQ(idsOf(store->entities()), std::vector<std::string>{"card"});
  EXPECT_EQ(cachedEntity("card"), card);
  // Only the entity path is refused, so changes to the account do reach the server; the check
  // waits until the id is listed there again.
  ASSERT_TRUE(QTest::qWaitFor([&] { return server()["entityIds"] == Json({"card"}); }, 5000));
  EXPECT_EQ(store->account()->tags().at("card"), (std::vector<std::string>{"work", "family"}));
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        const Json onServer = server();
        // The contains tests must come first: reading a missing key through operator[] on a const
        // JSON value is undefined.
        return onServer.contains("tags") && onServer["tags"].contains("card") &&
               onServer["tags"]["card"] == Json({"work", "family"});
      },
      5000));
  documents.clearRefusals();
  EXPECT_TRUE(serverDocument("entities", "card").exists);
}

// B adds a card while A, offline, renames the account: both changes survive.
TEST_F(AppManagerActionsTest, OfflineRenameKeepsACardAnotherDeviceAdded) {
  // The same user on a second device: same uid and server database, but a separate client file, so
  // cutting the first client's network does not stop this one.
  EmbeddedDocumentStore otherDevice({.databasePath = documents.databasePath(),
                                     .currentUid = [] { return std::optional<std::string>("u1"); },
                                     .clientDatabasePath = dir.path() + "/other-client.sqlite"});
  documents.disableNetwork();
  EXPECT_TRUE(runTask(store->updateAccount(store->account()->copyWith({.name = "Bea"}))));
  // c reaches the server while the rename still waits in the first client. The late rename must
  // therefore not carry the old list a, b with it.
  runTask(AccountWriter(otherDevice).addEntityId("c", "u1"));
  documents.enableNetwork();

  ASSERT_TRUE(QTest::qWaitFor([&] { return server()["name"] == "Bea"; }, 5000));
  EXPECT_EQ(server()["entityIds"], Json({"a", "b", "c"}));
}

// A store that has not read the account (offline, or just signed in) writes a fresh account
// and own entity as creates: what the server holds stays whole, and the local copy goes back.
TEST_F(AppManagerTest, AFreshAccountOrUserNeverReplacesTheServersOne) {
  auth.signInAs("u1");
  const Json held = account("u1", {"a", "b"}, "Ana").toJson();
  const Json own = entity("u1").copyWith({.photoUrl = "https://p.example/a.png"}).toJson();
  runTask(documents.set("accounts", "u1", held));
  runTask(documents.set("entities", "u1", own));
  const auto onServer = [&](const char* collection, const std::string& id) {
    return runTask(documents.get(collection, id, DocumentStore::Source::server));
  };

  // The store has read nothing, so these writes go out as creates, which the server refuses
  // because both documents exist.
  EXPECT_FALSE(runTask(store->updateAccount(account("u1", {}, "Fresh"), {.waitForServer = true})));
  EXPECT_FALSE(runTask(store->updateUser(entity("u1").copyWith({.name = "Fresh"}), true)));
  EXPECT_EQ(onServer("accounts", "u1").data, held);
  EXPECT_EQ(onServer("entities", "u1").data, own);
  // Going back means going back to nothing, since the store held neither an account nor a user
  // before.
  EXPECT_FALSE(store->account());
  EXPECT_FALSE(store->user());

  // Where the server holds none, the same writes make them.
  auth.signInAs("u2");
  EXPECT_TRUE(runTask(store->updateAccount(account("u2", {}, "Bea"), {.waitForServer = true})));
  EXPECT_TRUE(runTask(store->updateUser(entity("u2", "u2"), true)));
  EXPECT_EQ(onServer("accounts", "u2").data["name"], "Bea");
  EXPECT_TRUE(onServer("entities", "u2").exists);
}

// Nobody is signed in, so each write must return false and leave nothing behind, neither in memory
// nor under the cached account key.
TEST_F(AppManagerTest, WithoutAUidNothingIsWritten) {
  ASSERT_FALSE(store->uid());
  EXPECT_FALSE(runTask(store->updateAccount(account("u1", {"a"}), {.waitForServer = true})));
  EXPECT_FALSE(runTask(store->updateUser(entity("u1"), true)));
  EXPECT_FALSE(runTask(store->setTagsForEntity("a", {"x"})));
  EXPECT_FALSE(runTask(store->setEntityIdsOrder({"a"})));
  EXPECT_FALSE(runTask(store->removeEntityIdFromAccount("a")));
  EXPECT_FALSE(store->account());
  EXPECT_FALSE(store->user());
  EXPECT_FALSE(stored("account"));
}

}  // namespace
}  // namespace meridale
