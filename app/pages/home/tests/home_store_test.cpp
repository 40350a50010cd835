/*
 * Drives HomeStore against a central store that was filled from its cache, and checks what the
 * home store shows, derives and passes on. The fixture prepares the cache, the server's account
 * document and the settings box; open() then builds the home store, which writes to the shared
 * time controls while it is being built. Tests change the central store through tasks they wait
 * for, and read the home store right after. Reorders can be held open with a Completer, so that
 * the list is seen both before and after the answer.
 */
#include <gtest/gtest.h>

#include "app/pages/home/home_store.h"
#include "app/pages/home/tests/home_fixtures.h"
#include "app/services/app_manager/tests/app_manager_fixture.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/tamsel/completer.h"
#include "platform/box_store/box_store.h"

namespace meridale {
namespace {

using namespace app_manager_test;
using namespace home_test;
using Ids = std::vector<std::string>;

// The central store signed in as u1 (in Lisbon) from its cache, with entities a, b, c.
class HomeStoreTest : public AppManagerTest {
 protected:
  HomeStoreTest() {
    auth.signInAs("u1");
    const Account current =
        account("u1", {"a", "b", "c"})
            .copyWith(
                {.tags = TagSlots{{"a", {"work", "family"}}, {"b", {"work"}}, {"c", {"gym"}}}});
    cache("u1", current, me(),
          {placed("a", zoneNamed("Asia/Tokyo"), "Aiko"),
           placed("b", zoneNamed("America/New_York"), "Ben"),
           placed("c", zoneNamed("Europe/Paris"), "Chloé")});
    // Comes after cache(), since it reads what was put there.
    runTask(store->_initFromCache());
    // The same account on the server's side, at the path accounts/u1 that a later test makes
    // refuse writes.
    runTask(documents.set("accounts", "u1", current.toJson()));
    settings = runTask(boxes.openBox(SettingsBox::kBoxName));
  }
  // The home store was handed the central store, the time controls and the settings box, so it
  // goes before them.
  ~HomeStoreTest() override { home.reset(); }

  static Entity me(LocationModelPtr where = zoneNamed("Europe/Lisbon"),
                   std::optional<std::string> photo = "https://pics/1.png",
                   std::string name = "Ana") {
    return placed("u1", std::move(where), std::move(name), std::move(photo));
  }

  HomeStore& open(HomeStoreOptions options = {}) {
    // These two fields are overwritten whatever the caller passed; the other options, such as
    // saveEntityIdsOrder, are kept. The fixed January moment keeps the zones' offsets at their
    // winter values.
    options.appManager = store.get();
    options.nowMs = [] { return kJanuary; };
    home = std::make_unique<HomeStore>(timeControls, SettingsBox(*settings), std::move(options));
    return *home;
  }

  // Waited for, so that no server write outlives the test.
  bool saveUser(Entity user) { return runTask(store->updateUser(std::move(user), true)); }

  void finishSync() {
    // All three parts are completed, after which syncing() is false.
    store->completeUser();
    store->completeAccount();
    store->completeEntities();
  }

  int takeOvers() const {
    // Take-overs are counted by the name they log, so renaming that log message breaks the counts.
    return static_cast<int>(log.messages().count("HomeStoreBase.onUserEntityChanged"));
  }

  BoxStore boxes{dir.path() + "/boxes"};
  Box* settings = nullptr;
  // Each value differs from what a new home store should leave behind, so that the reset can be
  // seen: a chosen moment, a focal entity, and UTC instead of the user's Lisbon.
  TimeControlsStore timeControls{{.myLocation = ZoneDatabase::utc(),
                                  .customDateTime = ZonedMoment{kJuly, ZoneDatabase::utc()},
                                  .focalEntity = placed("a", zoneNamed("Asia/Tokyo"))}};
  std::unique_ptr<HomeStore> home;
};

TEST_F(HomeStoreTest, ANewStoreStartsCleanAndResetsTheTimeControls) {
  // Reading the cache does not end the sync, so the home store is opened in the middle of one.
  ASSERT_TRUE(store->syncing());
  HomeStore& home = open();

  EXPECT_TRUE(home.selectedTags().empty());
  EXPECT_EQ(home.sortBy(), SortBy::custom);
  EXPECT_FALSE(home.isReorderable());
  EXPECT_FALSE(home.showSearchView());
  EXPECT_EQ(home.photoCacheVersion(), 0);
  EXPECT_EQ(idsOf(home.entities()), (Ids{"a", "b", "c"}));
  EXPECT_EQ(home.me()->id(), "u1");
  EXPECT_EQ(home.myLocation()->name(), "Europe/Lisbon");
  // A sync already running shows at once and ends with the central one.
  EXPECT_TRUE(home.syncing());
  EXPECT_FALSE(timeControls.customDateTime());
  EXPECT_FALSE(timeControls.focalEntity());
  EXPECT_EQ(timeControls.myLocation()->name(), "Europe/Lisbon");
  EXPECT_TRUE(logged("HomeStoreBase.init"));
  // Building the store logs init, not a take-over. The count stays 0 after the sync too, as it
  // brings no change to the user.
  EXPECT_EQ(takeOvers(), 0);

  finishSync();
  EXPECT_FALSE(home.syncing());
  EXPECT_EQ(takeOvers(), 0);
  // The line breaks on both sides pin the whole line, not just a part of it.
  EXPECT_TRUE(home.toString().contains("\nsortBy: SortBy.custom,\n"));
  EXPECT_TRUE(home.toString().contains("\nmyLocation: Europe/Lisbon,\n"));
}

TEST_F(HomeStoreTest, LiveTagsPruneTheFilterWhenTheirLastCarrierGoes) {
  HomeStore& home = open();
  EXPECT_EQ(home.liveTags(), (TextSet{"work", "family", "gym"}));
  home.setSelectedTags({"gym", "family", "work"});

  // Reordering the tag slots changes the order only.
  const Account reordered = store->account()->copyWith(
      {.tags = TagSlots{{"c", {"gym"}}, {"b", {"work"}}, {"a", {"family", "work"}}}});
  ASSERT_TRUE(runTask(store->updateAccount(reordered, {.wholeDocument = true})));
  EXPECT_EQ(home.liveTags(), (TextSet{"gym", "work", "family"}));
  EXPECT_EQ(home.selectedTags(), (TextSet{"gym", "family", "work"}));

  // The tag leaves its last entity.
  ASSERT_TRUE(runTask(store->setTagsForEntity("c", {})));
  // "gym" was on c alone, so it drops out of the filter without a call to the home store.
  EXPECT_EQ(home.selectedTags(), (TextSet{"family", "work"}));

  // Its last entity leaves; "work" is still on b.
  ASSERT_TRUE(runTask(store->removeEntityIdFromAccount("a")));
  // "family" was left on a alone and goes with it.
  EXPECT_EQ(home.liveTags(), (TextSet{"work"}));
  EXPECT_EQ(home.selectedTags(), (TextSet{"work"}));

  home.clearSelectedTags();
  EXPECT_TRUE(home.selectedTags().empty());
}

TEST_F(HomeStoreTest, PhotoCacheVersionCountsPictureAddressChangesOnly) {
  HomeStore& home = open();
  // This read matters: the next test leaves it out, and there the first new address does not raise
  // the version.
  EXPECT_EQ(home.currentPhotoUrl(), "https://pics/1.png");

  ASSERT_TRUE(saveUser(me(zoneNamed("Europe/Lisbon"), "https://pics/1.png", "Bea")));
  EXPECT_EQ(home.me()->name(), "Bea");
  EXPECT_EQ(home.photoCacheVersion(), 0);

  ASSERT_TRUE(saveUser(me(zoneNamed("Europe/Lisbon"), "https://pics/2.png")));
  EXPECT_EQ(home.photoCacheVersion(), 1);
  // Losing the picture counts as a change of address too, so the version goes from 1 to 2.
  ASSERT_TRUE(saveUser(me(zoneNamed("Europe/Lisbon"), std::nullopt)));
  EXPECT_EQ(home.photoCacheVersion(), 2);
  EXPECT_EQ(home.currentPhotoUrl(), std::nullopt);
}

TEST_F(HomeStoreTest, TheFirstTakeOverRaisesNothingWhenThePictureWasNotReadYet) {
  HomeStore& home = open();
  ASSERT_TRUE(saveUser(me(zoneNamed("Europe/Lisbon"), "https://pics/2.png")));
  EXPECT_EQ(home.photoCacheVersion(), 0);
  EXPECT_EQ(home.currentPhotoUrl(), "https://pics/2.png");
}

TEST_F(HomeStoreTest, SortedEntitiesFollowTheCriterionTheListAndTheUser) {
  HomeStore& home = open();
  home.setSortBy(SortBy::name);
  EXPECT_EQ(idsOf(home.sortedEntities()), (Ids{"a", "b", "c"}));

  home.setSortBy(SortBy::timeFromMe);
  // From Lisbon (UTC+0 in January): Paris +1, Tokyo +9, New York -5.
  EXPECT_EQ(idsOf(home.sortedEntities()), (Ids{"c", "a", "b"}));
  // From Honolulu (UTC-10) nobody is behind.
  ASSERT_TRUE(saveUser(me(zoneNamed("Pacific/Honolulu"))));
  EXPECT_EQ(timeControls.myLocation()->name(), "Pacific/Honolulu");
  // Seen from Honolulu, New York is 5 hours ahead, Paris 11 and Tokyo 19. The user's move alone
  // sorts the list again; setSortBy is not called a second time.
  EXPECT_EQ(idsOf(home.sortedEntities()), (Ids{"b", "c", "a"}));

  ASSERT_TRUE(runTask(store->removeEntityIdFromAccount("c")));
  EXPECT_EQ(idsOf(home.sortedEntities()), (Ids{"b", "a"}));
}

// The completer is taken by value, so the waiting coroutine has its own copy and does not depend
// on a vector element that may move when the vector grows. Completing the test's copy still
// answers it.
QCoro::Task<bool> answerOf(Completer<bool> answer) {
  auto future = answer.future();
  co_return co_await std::move(future);
}

// A reorder the test lets run while it plays the central store's part.
struct Reorder {
  bool done = false;
};

// The shared flag is held by value, so it lives until the task ends even if the test has let go of
// it.
QCoro::Task<> follow(QCoro::Task<> task, std::shared_ptr<Reorder> reorder) {
  co_await std::move(task);
  reorder->done = true;
}

// QCoro tasks start at once and run to their first wait, so the new order can be checked as soon
// as this returns. Dropping the task that follow() returns does not cancel it.
std::shared_ptr<Reorder> begin(QCoro::Task<> task) {
  auto reorder = std::make_shared<Reorder>();
  follow(std::move(task), reorder);
  return reorder;
}

TEST_F(HomeStoreTest, AReorderShowsAtOnceAndARefusalRestoresTheCentralOrder) {
  HomeStore& home = open();
  // Picks the entities out of the current list in the order of `ids`; an id that is not in the
  // list is left out.
  const auto byId = [&](const Ids& ids) {
    std::vector<Entity> ordered;
    for (const auto& id : ids)
      for (const Entity& e : home.entities())
        if (e.id() == id) ordered.push_back(e);
    return toEntityList(ordered);
  };

  runTask(home.updateSortedEntities(byId({"c", "a", "b"})));
  EXPECT_EQ(store->account()->entityIds(), (Ids{"c", "a", "b"}));
  EXPECT_EQ(idsOf(home.entities()), (Ids{"c", "a", "b"}));

  documents.refusePath("accounts/u1");
  auto refused = begin(home.updateSortedEntities(byId({"b", "c", "a"})));
  // Checked before the event loop runs again: the list does not wait for the server.
  EXPECT_EQ(idsOf(home.entities()), (Ids{"b", "c", "a"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return refused->done; }, 5000));
  // Back to c, a, b, the last order that was accepted, and not to the a, b, c of the start.
  EXPECT_EQ(idsOf(home.entities()), (Ids{"c", "a", "b"}));
}

TEST_F(HomeStoreTest, EachReorderHandlesItsOwnAnswer) {
  std::vector<Completer<bool>> answers;
  HomeStore& home = open({.saveEntityIdsOrder = [&](std::vector<std::string>) {
    // One completer for each call, so answers[0] belongs to the first reorder and answers[1] to
    // the second.
    answers.emplace_back();
    return answerOf(answers.back());
  }});
  const QList<Entity> abc = home.entities();

  auto first = begin(home.updateSortedEntities(toEntityList({abc[2], abc[1], abc[0]})));
  auto second = begin(home.updateSortedEntities(toEntityList({abc[1], abc[2], abc[0]})));
  EXPECT_EQ(idsOf(home.entities()), (Ids{"b", "c", "a"}));
  ASSERT_EQ(answers.size(), 2u);

  answers[0].complete(false);
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->done; }, 5000));
  // The refusal puts back the central order, which is still a, b, c because the callback here
  // never saves anything. The second reorder's b, c, a goes with it, though its answer is still
  // open.
  EXPECT_EQ(idsOf(home.entities()), (Ids{"a", "b", "c"}));
  answers[1].complete(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return second->done; }, 5000));
  // An acceptance leaves the list as it is and does not bring b, c, a back.
  EXPECT_EQ(idsOf(home.entities()), (Ids{"a", "b", "c"}));
}

TEST_F(HomeStoreTest, TheDeveloperPeopleSettingRepeatsTheTakeOver) {
  // A reorder still waiting for its answer leaves the list apart from the central one.
  Completer<bool> answer;
  HomeStore& home =
      open({.saveEntityIdsOrder = [&](std::vector<std::string>) { return answerOf(answer); }});
  const QList<Entity> abc = home.entities();
  auto pending = begin(home.updateSortedEntities(toEntityList({abc[2], abc[0], abc[1]})));
  ASSERT_EQ(idsOf(home.entities()), (Ids{"c", "a", "b"}));

  runTask(SettingsBox(*settings).set(SettingsBox::kUseFakePeople, true));
  EXPECT_EQ(takeOvers(), 1);
  // The take-over replaces the unanswered c, a, b with the central order.
  EXPECT_EQ(idsOf(home.entities()), (Ids{"a", "b", "c"}));
  runTask(SettingsBox(*settings).set(SettingsBox::kShowSeconds, true));
  // Another setting in the same box does not cause a take-over.
  EXPECT_EQ(takeOvers(), 1);
  // The held reorder is answered and waited for, so that it ends within the test.
  answer.complete(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pending->done; }, 5000));
}

TEST_F(HomeStoreTest, AfterDisposeCentralChangesChangeNothing) {
  HomeStore& home = open();
  home.setSelectedTags({"gym"});
  home.dispose();

  ASSERT_TRUE(runTask(store->setTagsForEntity("c", {})));
  ASSERT_TRUE(runTask(store->removeEntityIdFromAccount("a")));
  ASSERT_TRUE(saveUser(me(zoneNamed("Asia/Tokyo"), "https://pics/9.png")));
  finishSync();
  runTask(SettingsBox(*settings).set(SettingsBox::kUseFakePeople, true));

  EXPECT_EQ(idsOf(home.entities()), (Ids{"a", "b", "c"}));
  EXPECT_EQ(home.selectedTags(), (TextSet{"gym"}));
  EXPECT_EQ(home.me()->location()->name(), "Europe/Lisbon");
  EXPECT_EQ(home.photoCacheVersion(), 0);
  // The central sync has ended, but the disposed store keeps the last value it saw.
  EXPECT_TRUE(home.syncing());
  EXPECT_EQ(takeOvers(), 0);
}

// Built on the plain fixture, where no account was cached, so the central store has no user.
TEST_F(AppManagerTest, WithoutAUserTheHomeStoreIsEmptyAndTakesNothingOver) {
  runTask(store->_initFromCache());
  ASSERT_FALSE(store->user());
  // The box store and the time controls are declared before the home store, so they outlive it.
  BoxStore boxes(dir.path() + "/boxes");
  TimeControlsStore timeControls({.myLocation = ZoneDatabase::utc(),
                                  .customDateTime = ZonedMoment{kJuly, ZoneDatabase::utc()}});
  HomeStore home(timeControls, SettingsBox(*runTask(boxes.openBox(SettingsBox::kBoxName))),
                 {.appManager = store.get()});

  EXPECT_FALSE(home.me());
  EXPECT_FALSE(home.account());
  EXPECT_FALSE(home.myLocation());
  EXPECT_FALSE(home.currentPhotoUrl());
  EXPECT_TRUE(home.liveTags().empty());
  EXPECT_TRUE(home.sortedEntities().empty());
  EXPECT_FALSE(timeControls.customDateTime());
  // The chosen moment is reset even without a user, but there is no location to take over, so UTC
  // stays.
  EXPECT_EQ(timeControls.myLocation()->name(), "UTC");
  home.setSortBy(SortBy::timeFromMe);
  EXPECT_TRUE(home.sortedEntities().empty());
  home.onUserEntityChanged();
  EXPECT_FALSE(home.me());
  EXPECT_TRUE(home.toString().contains("me: null,\n"));
}

}  // namespace
}  // namespace meridale
