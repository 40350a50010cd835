/*
 * Checks how the store starts from its cache and from the server, how it exposes entities, streams
 * and the user's zone, and how it takes back writes the server refuses. The tests usually fill the
 * cache, choose an auth state and run init, then play the server themselves by completing the
 * user, account and entities results. Time-outs run on a manual clock, so a test first waits until
 * the store is really waiting and only then advances the time. The ledger tests use a fixture that
 * starts with a cached account, so that a revert can be told from no change.
 */
#include "app/services/app_manager/app_manager.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <algorithm>

#include "app/services/app_manager/tests/app_manager_fixture.h"
#include "app/services/app_manager/tests/fake_auth_service.h"
#include "app/services/app_manager/user_zone_source.h"
#include "app/services/usage/events_recorder.h"
#include "packages/core/role.h"
#include "packages/tamsel/service_locator.h"
#include "packages/tamsel_ui/observable.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/preferences_store.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "packages/zones/zone_database.h"
#include "platform/crash_reporting/crash_reporting.h"
#include "platform/document_store/embedded_document_store.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using namespace std::chrono_literals;
using test::runTask;
using namespace app_manager_test;

// Keeps only the user changes, which are all these tests look at; the other calls are accepted and
// dropped.
class RecordingCrashReporting : public CrashReporting {
 public:
  void start(CrashReportingOptions) override {}
  bool isStarted() const override { return true; }
  std::string captureException(const CapturedException&, const CaptureScope&) override {
    return {};
  }
  void addBreadcrumb(Breadcrumb) override {}
  void setUser(std::optional<CrashUser> user) override { users.push_back(std::move(user)); }
  void recordNavigation(const QString&, const QString&) override {}

  // In order of arrival; an empty entry would stand for a cleared user.
  std::vector<std::optional<CrashUser>> users;
};

// With neither a cache nor an auth user there is nothing to wait for, so init completes all three
// results itself. Otherwise anything awaiting them would hang, since no listener was started to
// complete them.
TEST_F(AppManagerTest, FirstRunWithNobodySignedInIsReadyAtOnce) {
  EXPECT_TRUE(runTask(store->init(false)));
  EXPECT_TRUE(store->initialized());
  EXPECT_TRUE(store->notOnboarded());
  EXPECT_FALSE(store->onboarded());
  EXPECT_FALSE(store->isAuthenticated());
  EXPECT_FALSE(store->syncing());
  EXPECT_TRUE(store->listenedTo.empty());
  EXPECT_TRUE(store->userCompleter().isCompleted());
  EXPECT_TRUE(store->accountCompleter().isCompleted());
  EXPECT_TRUE(store->entitiesCompleter().isCompleted());
  EXPECT_FALSE(store->initInProgress());
}

// A cached session is shown at once even though auth knows no user. The store begins a restore
// instead of signing out, and it starts no listeners because there is no confirmed user to follow.
TEST_F(AppManagerTest, CachedSessionWithoutAnAuthUserIsShownAndRestored) {
  cache("u1", account("u1", {"a"}), entity("u1"), {entity("a")});
  EXPECT_TRUE(runTask(store->init(false)));
  EXPECT_EQ(store->uid(), "u1");
  EXPECT_TRUE(store->isAuthenticated());
  EXPECT_TRUE(store->onboarded());
  EXPECT_EQ(store->account(), account("u1", {"a"}));
  EXPECT_EQ(store->user(), entity("u1"));
  EXPECT_EQ(idsOf(store->entities()), std::vector<std::string>{"a"});
  EXPECT_EQ(store->sessionRestoresBegun, 1);
  EXPECT_TRUE(store->listenedTo.empty());
  EXPECT_TRUE(
      logged("Firebase settled with no user but a cached session exists; entering session-restore "
             "reconciliation instead of signing out."));
}

TEST_F(AppManagerTest, SignedInUserIsRememberedListenedToAndGetsTheRatingTriggers) {
  // The recorder has to exist before init, because the store registers its rating triggers there.
  auto recorderStore = std::make_shared<PreferencesStore>(dir.path() + "/usage.json");
  runTask(EventsRecorder::init(recorderStore));
  auth.signInAs("u1");
  // Turns on the printed log for this one init, and the capture is limited to the same stretch, so
  // the trigger's line can be looked for in the output.
  qputenv("MERIDALE_LOG", "enabled");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(runTask(store->init(false)));
  const std::string printed = testing::internal::GetCapturedStdout();
  qunsetenv("MERIDALE_LOG");
  EXPECT_EQ(stored("last_uid"), "u1");
  EXPECT_EQ(store->listenedTo, std::vector<std::string>{"u1"});
  EXPECT_TRUE(logged("Registering triggers"));
  EXPECT_NE(printed.find("[Rating Trigger] Trigger registered."), std::string::npos) << printed;
  EXPECT_TRUE(store->initialized());
  store.reset();  // removes its triggers while the recorder is still there
  runTask(EventsRecorder::reset());
}

// A forced start returns only when user, account and entities have all been completed. The account
// is completed last in each case, so it alone decides the outcome: a failure gives false, unless a
// recovery sign-out is pending, in which case init returns true.
TEST_F(AppManagerTest, ForcedStartWaitsForTheThreeFirstResults) {
  struct Case {
    const char* name;
    bool accountFails;
    bool recoverySignOut;
    bool expected;
  };
  for (const Case& c : {Case{"all in", false, false, true}, Case{"one fails", true, false, false},
                        Case{"recovery pending", true, true, true}}) {
    SCOPED_TRACE(c.name);
    // The results can be completed only once, so each case needs a new store.
    store = std::make_unique<ProbeStore>(auth, documents, locator,
                                         AppManager::Options{.timers = &timers});
    // Caches the uid without an account or user, so there is nothing local to fall back on.
    cache("u1");
    auth.signInAs("u1");
    auto init = start(store->init(true));
    // Completing the results is the test's part here, and it must not begin before init has
    // reached the server phase.
    untilListening();
    store->completeUser(nullptr, "test");
    store->completeEntities(nullptr, "test");
    // Two of the three results are in, which must not be enough.
    EXPECT_FALSE(init->done);
    // Init is still running, so the request is only recorded and the store stays alive for the
    // rest of the case.
    if (c.recoverySignOut) runTask(store->_runOrDeferRecoverySignOut());
    store->completeAccount(
        c.accountFails ? failure("Account absent and no cached account.") : nullptr, "test");
    ASSERT_TRUE(QTest::qWaitFor([&] { return init->done; }, 5000));
    EXPECT_EQ(init->value, c.expected);
    EXPECT_EQ(store->initialized(), c.expected);
    EXPECT_EQ(store->recoverySignOutPending(), c.recoverySignOut);
  }
}

// When the time runs out, a cached account and user are enough to start with, and init returns
// true. With only the uid cached it returns false and marks the server as unreachable.
TEST_F(AppManagerTest, ForcedStartGivesUpAfterFifteenSecondsWithoutAnswers) {
  for (const bool cachedAccountAndUser : {true, false}) {
    SCOPED_TRACE(cachedAccountAndUser);
    store = std::make_unique<ProbeStore>(auth, documents, locator,
                                         AppManager::Options{.timers = &timers});
    // The first round leaves an account and a user in the storage, which would turn the second
    // round into the same case.
    runTask(VellStorage::instance().clear());
    if (cachedAccountAndUser)
      cache("u1", account("u1"), entity("u1"));
    else
      cache("u1");
    auth.signInAs("u1");
    auto init = start(store->init(true));
    untilListening();
    // Stops one millisecond short and then adds it, which pins the limit from both sides: init is
    // still waiting at the limit minus 1 ms and gives up at the limit itself.
    timers.advance(AppManager::kServerWaitTimeout - 1ms);
    EXPECT_FALSE(init->done);
    timers.advance(1ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return init->done; }, 5000));
    EXPECT_EQ(init->value, cachedAccountAndUser);
    EXPECT_EQ(store->initialized(), cachedAccountAndUser);
    EXPECT_EQ(store->serverUnreachableAtStart(), !cachedAccountAndUser);

    // The listeners keep running: their first results make the store usable after all.
    store->completeUser();
    store->completeAccount();
    store->completeEntities();
    // For the round without cached data this is the recovery: init had already returned false, and
    // the late results still make the store initialized and clear the unreachable flag.
    EXPECT_TRUE(store->initialized());
    EXPECT_FALSE(store->serverUnreachableAtStart());
  }
}

// Auth shows a user at first, but the session is gone when the store waits for that user. After
// the time-out the start is treated like a cached session without an auth user, so init still
// returns true.
TEST_F(AppManagerTest, AUserWhoNeverArrivesContinuesAsASessionRestore) {
  cache("u1", account("u1"), entity("u1"));
  auth.user = AuthUser{.uid = "u1"};
  auth.readsBeforeSessionEnds = 1;  // seen at start-up, gone when the state stream asks
  auto init = start(store->init(false));
  // Waits until the store has set its timer; moving the clock earlier would leave that timer with
  // its full time still to run.
  ASSERT_TRUE(QTest::qWaitFor([&] { return timers.pendingCount() > 0; }, 5000));
  EXPECT_FALSE(init->done);
  timers.advance(AppManager::kServerWaitTimeout);
  ASSERT_TRUE(QTest::qWaitFor([&] { return init->done; }, 5000));
  EXPECT_EQ(init->value, true);
  EXPECT_EQ(store->uid(), "u1");
  EXPECT_EQ(store->sessionRestoresBegun, 1);
  EXPECT_TRUE(store->listenedTo.empty());
  EXPECT_TRUE(store->onboarded());
}

// The checks run inside the hook, at the moment listening starts, because the order is the point:
// looking only after init could not tell whether the old data was cleared before or after the
// listeners began.
TEST_F(AppManagerTest, AnotherUsersCacheIsGoneBeforeTheListenersStart) {
  cache("u1", account("u1", {"a"}), entity("u1"), {entity("a")});
  auth.signInAs("u2");
  bool checked = false;
  store->onListen = [&] {
    EXPECT_FALSE(store->account());
    EXPECT_FALSE(store->user());
    EXPECT_TRUE(store->entities().empty());
    EXPECT_EQ(store->uid(), "u2");
    EXPECT_FALSE(stored("account"));
    EXPECT_FALSE(stored("user"));
    EXPECT_TRUE(runTask(runTask(entitiesContainer())->getValues()).empty());
    EXPECT_EQ(stored("last_uid"), "u2");
    checked = true;
  };
  EXPECT_TRUE(runTask(store->init(false)));
  // Proves the hook ran; without it the expectations inside could be skipped unnoticed.
  EXPECT_TRUE(checked);
  EXPECT_TRUE(store->notOnboarded());
}

TEST_F(AppManagerTest, APictureAddressMakesTheUsersPictureSourceCustom) {
  struct Case {
    std::optional<std::string> photoUrl;
    PhotoSource source;
    PhotoSource expected;
  };
  for (const Case& c : {Case{"https://p.example/a.png", PhotoSource::icon, PhotoSource::custom},
                        Case{"https://p.example/a.png", PhotoSource::github, PhotoSource::custom},
                        Case{std::nullopt, PhotoSource::github, PhotoSource::github}}) {
    // Only the presence of an address matters: with one, icon and github both become custom;
    // without one, github stays as it is.
    const Entity user("u1", "u1", {}, std::make_shared<TimezoneModel>("Europe/Paris"),
                      {.photoUrl = c.photoUrl, .photoSource = c.source});
    EXPECT_EQ(fixUserForPhotoSource(user).photoSource(), c.expected);
  }
  // The store shows the adjusted user; the cache keeps it as stored.
  const Entity raw("u1", "u1", {}, std::make_shared<TimezoneModel>("Europe/Paris"),
                   {.photoUrl = "https://p.example/a.png", .photoSource = PhotoSource::icon});
  cache("u1", account("u1"), raw);
  runTask(store->init(false));
  EXPECT_EQ(store->user()->photoSource(), PhotoSource::custom);
  // Compares the stored text with the unadjusted entity, so the correction is made when the user
  // is shown and is not written back.
  EXPECT_EQ(stored("user"), QString::fromStdString(raw.toJson().dump()));
}

TEST_F(AppManagerTest, CachedRecordsOfAnotherUidAreNotShown) {
  // A migrated cache carries no owner: its account and user may be anyone's.
  cache("u1", account("legacy"), entity("legacy"));
  // The remembered uid is u1 but both records say "legacy", so neither is taken over and the store
  // counts as not onboarded.
  EXPECT_TRUE(runTask(store->init(false)));
  EXPECT_FALSE(store->account());
  EXPECT_FALSE(store->user());
  EXPECT_TRUE(store->notOnboarded());
}

// A broken user entry counts as no cached user: it is logged, and an unforced start, which could
// otherwise go on from the cache, has to wait for the server results.
TEST_F(AppManagerTest, UnreadableCachedUserMakesTheStartWaitForTheServer) {
  cache("u1", account("u1"));
  runTask(VellStorage::instance().setString("user", "{broken"));
  auth.signInAs("u1");
  auto init = start(store->init(false));
  untilListening();
  EXPECT_TRUE(logged("Error loading user from cache"));
  EXPECT_FALSE(init->done);
  store->completeUser();
  store->completeAccount();
  store->completeEntities();
  ASSERT_TRUE(QTest::qWaitFor([&] { return init->done; }, 5000));
  EXPECT_EQ(init->value, true);
  // The results were completed without any data, so this account can only be the cached one: the
  // unreadable user did not cost the store its account.
  EXPECT_EQ(store->account(), account("u1"));
}

// The first completion is final. The user flag drops, but the store is still syncing because
// account and entities are open, and the second call, though it reports success, only logs that it
// was skipped.
TEST_F(AppManagerTest, CompletingTwiceOnlyLowersTheSyncingFlag) {
  store->completeUser(failure("stream broke"), "test");
  EXPECT_FALSE(store->syncingUser());
  EXPECT_TRUE(store->syncing());
  store->completeUser(nullptr, "test");
  EXPECT_TRUE(logged("Completing user completer with exception"));
  EXPECT_TRUE(logged("User completer already completed, skipping"));
  // The failure from the first call is still what a waiting caller gets.
  EXPECT_NE(test::failureOf(store->userCompleter().future()), nullptr);
}

// The account's list decides both order and number. Cached entities a and b with the list b, a, x
// give b, a, since x is unknown; the list a, a gives a twice; and without an account nothing is
// listed, although both entities are cached.
TEST_F(AppManagerTest, EntitiesFollowTheAccountsCardOrder) {
  struct Case {
    const char* name;
    std::optional<std::vector<std::string>> entityIds;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"ordered, unknown skipped", std::vector<std::string>{"b", "a", "x"}, {"b", "a"}},
      {"listed twice", std::vector<std::string>{"a", "a"}, {"a", "a"}},
      {"no account", std::nullopt, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runTask(VellStorage::instance().clear());
    store = std::make_unique<ProbeStore>(auth, documents, locator,
                                         AppManager::Options{.timers = &timers});
    cache("u1", c.entityIds ? std::optional(account("u1", *c.entityIds)) : std::nullopt,
          std::nullopt, {entity("a"), entity("b")});
    // No user is cached in these cases, and the call returns false even when the account and
    // entities could be loaded.
    EXPECT_FALSE(runTask(store->_initFromCache()));
    EXPECT_EQ(idsOf(store->entities()), c.expected);
  }
}

TEST_F(AppManagerTest, GetEntityByIdPrefersReceivedEntitiesThenReadsTheCloud) {
  auth.signInAs("u1");
  runTask(documents.set("entities", "cloudOnly", entity("cloudOnly").toJson()));
  runTask(documents.set("entities", "u1", entity("u1").toJson()));
  cache("u1", account("u1", {"a"}), std::nullopt, {entity("a")});
  // Makes "a" a received entity, while "cloudOnly" and "u1" exist only as documents; the lookups
  // below depend on that difference.
  runTask(store->_initFromCache());

  EXPECT_EQ(runTask(store->getEntityById("cloudOnly")).id(), "cloudOnly");
  // The own entity is never a received one: it comes from its document.
  EXPECT_EQ(runTask(store->getEntityById("u1")), entity("u1"));
  EXPECT_EQ(test::whatOf(test::failureOf(store->getEntityById("missing"))), "Entity not found.");
  // A received entity needs no read: it is found even while the cloud refuses every read.
  documents.refusePath("entities");
  EXPECT_EQ(runTask(store->getEntityById("a")), entity("a"));
}

// The streams stay silent while their document does not exist, and they differ in where the id
// comes from. The account written with "stale" arrives as "u1", its document's id, while the
// entity in document "e1" arrives as "inner", the id in its data.
TEST_F(AppManagerTest, StreamsSkipMissingDocumentsAndKeepTheirIds) {
  auth.signInAs("u1");
  std::vector<std::string> accountIds, entityIds;
  // The returned pointer is held for the whole test, because the stream has to stay alive for its
  // signals to arrive.
  auto accounts = store->streamAccount();
  QObject::connect(accounts.get(), &AccountStream::next,
                   [&](const Account& a) { accountIds.push_back(a.id()); });
  auto entities = store->streamEntityById("e1");
  QObject::connect(entities.get(), &EntityStream::next,
                   [&](const Entity& e) { entityIds.push_back(e.id()); });
  // Lets events run for a moment, so that the empty lists mean nothing was sent and not that
  // nothing had been processed yet.
  QTest::qWait(50);
  EXPECT_TRUE(accountIds.empty());  // no document yet
  EXPECT_TRUE(entityIds.empty());

  auto accountData = account("u1").toJson();
  accountData["id"] = "stale";
  runTask(documents.set("accounts", "u1", accountData));
  // The entity's own "id" stays as the data has it.
  runTask(documents.set("entities", "e1", entity("inner").toJson()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !accountIds.empty() && !entityIds.empty(); }));
  EXPECT_EQ(accountIds.back(), "u1");
  EXPECT_EQ(entityIds.back(), "inner");
}

// Starts with an account named "Current" in memory and in the cache. The tests pass other names as
// the previous state, so a revert is visible as a change of name.
class AppManagerLedgerTest : public AppManagerTest {
 protected:
  AppManagerLedgerTest() {
    auth.signInAs("u1");
    cache("u1", account("u1", {}, "Current"));
    runTask(store->_initFromCache());
  }

  QCoro::Task<> accountWrite(const std::string& name) {
    return documents.set("accounts", "u1", account("u1", {}, name).toJson(), true);
  }

  // Reads the stored text instead of asking the store, so a test can check that the cache was
  // reverted together with the memory. No stored account gives an empty result.
  std::optional<Account> cachedAccount() {
    const auto text = stored("account");
    if (!text) return std::nullopt;
    return Account::fromJson(nlohmann::ordered_json::parse(text->toStdString()));
  }
};

// The revert restores the state passed in, whatever it was. When there was no previous account,
// the current one is removed from both memory and cache.
TEST_F(AppManagerLedgerTest, RefusedAccountWritePutsThePreviousAccountBack) {
  documents.refusePath("accounts/u1");
  for (const std::optional<Account>& previous :
       {std::optional(account("u1", {}, "Previous")), std::optional<Account>()}) {
    SCOPED_TRACE(previous ? "previous account" : "no previous account");
    // The mark identifies this write in the ledger, and a refusal reverts only while no newer mark
    // exists for the same key, so every write needs its own.
    const int mark = store->ledger().mark(kAccountWriteKey);
    EXPECT_FALSE(runTask(
        store->_boundedAccountFieldWrite("updateAccount", previous, mark, accountWrite("New"))));
    EXPECT_EQ(store->account(), previous);
    EXPECT_EQ(cachedAccount(), previous);
  }
  EXPECT_TRUE(logged("Server refused a write; reverting the local copy."));
}

TEST_F(AppManagerLedgerTest, ANewerWriteKeepsAnOlderRefusalFromReverting) {
  documents.refusePath("accounts/u1");
  const int markA = store->ledger().mark(kAccountWriteKey);
  auto a = start(store->_boundedAccountFieldWrite("A", account("u1", {}, "BeforeA"), markA,
                                                  accountWrite("A")));
  // Taken before A has been answered, so A's mark is already out of date when its refusal is
  // handled.
  const int markB = store->ledger().mark(kAccountWriteKey);
  auto b = start(store->_boundedAccountFieldWrite("B", account("u1", {}, "BeforeB"), markB,
                                                  accountWrite("B")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return a->done && b->done; }, 5000));
  EXPECT_EQ(a->value, false);
  EXPECT_EQ(b->value, false);
  // Both writes were refused and both report false, but only B puts its state back. If A reverted
  // too, the account could end as "BeforeA", undoing a newer change.
  EXPECT_EQ(store->account(), account("u1", {}, "BeforeB"));
  EXPECT_TRUE(logged("Not reverting a refused write; a newer update already superseded it."));
}

TEST_F(AppManagerLedgerTest, UnansweredWriteIsPendingAndALateRefusalRevertsInTheBackground) {
  QSignalSpy reverted(store.get(), &AppManager::backgroundWriteReverted);
  // Online but slow: its refusal comes after the time-out, which runs on the test's clock.
  documents.setAcknowledgementDelay(200);
  documents.refusePath("accounts/u1");
  const int mark = store->ledger().mark(kAccountWriteKey);
  auto write = start(store->_boundedAccountFieldWrite("updateAccount", account("u1", {}, "Old"),
                                                      mark, accountWrite("New")));
  timers.advance(AppManager::kServerWriteTimeout - 1ms);
  EXPECT_FALSE(write->done);
  timers.advance(1ms);
  ASSERT_TRUE(QTest::qWaitFor([&] { return write->done; }, 5000));
  // The caller has its answer, but the store goes on watching the write; the refusal that follows
  // is reported through the signal instead.
  EXPECT_EQ(write->value, true);  // pending counts as gone through
  EXPECT_TRUE(logged("Server has not acknowledged a write; proceeding on the local queue."));

  ASSERT_TRUE(reverted.wait(5000));
  EXPECT_EQ(reverted.count(), 1);
  // The signal carries the name given to the write, so a receiver can tell which change was taken
  // back.
  EXPECT_EQ(reverted.at(0).at(0).toString(), "updateAccount");
  EXPECT_EQ(store->account(), account("u1", {}, "Old"));
}

// The first write is not waited for, so its refusal is handled in the background. The second is
// waited for and has a revert that throws.
TEST_F(AppManagerLedgerTest, WritesNotWaitedForArePendingAtOnceAndFailedRevertsAreLogged) {
  documents.refusePath("accounts/u1");
  QSignalSpy reverted(store.get(), &AppManager::backgroundWriteReverted);
  int mark = store->ledger().mark(kAccountWriteKey);
  RevertLocalCopy revert = []() -> QCoro::Task<> { co_return; };
  const auto notWaited = start(store->_syncLocalWrite(
      "updateAccount", revert, mark, accountWrite("New"), false, kAccountWriteKey));
  // Checked before any events are processed, so the result must have been there as soon as the
  // call returned.
  EXPECT_TRUE(notWaited->done);
  EXPECT_EQ(notWaited->value, ServerWriteOutcome::pending);
  ASSERT_TRUE(reverted.wait(5000));

  mark = store->ledger().mark(kAccountWriteKey);
  // The co_return makes this a coroutine, so the error appears when the revert is awaited.
  RevertLocalCopy failingRevert = []() -> QCoro::Task<> {
    throw std::runtime_error("disk full");
    co_return;
  };
  // The failing revert is caught and logged, and the caller still learns that the server rejected
  // the write.
  EXPECT_EQ(runTask(store->_syncLocalWrite("updateAccount", failingRevert, mark,
                                           accountWrite("Newer"), true, kAccountWriteKey)),
            ServerWriteOutcome::rejected);
  EXPECT_TRUE(logged(
      "Failed to revert a refused write. The local copy stays out of step with the server until "
      "the next snapshot corrects it."));
}

// Covers the two ends of the store's reactions: changes made during one init reach an observer as
// a single refresh, and after dispose nothing is reported any more.
TEST_F(AppManagerTest, ObserverRefreshesOncePerInitAndDisposeStopsTheStore) {
  auto crash = std::make_shared<RecordingCrashReporting>();
  // Installed before init, so that the uid set there is already reported to it.
  CrashReporting::install(crash);
  cache("u1", account("u1"), entity("u1"));
  QWidget widget;
  int refreshes = 0;
  bool seen = false;
  // The observer follows what its first callback reads, here onboarded(); the second callback only
  // counts the refreshes.
  new WidgetObserver(
      &widget, [&] { seen = store->onboarded(); }, [&] { ++refreshes; });

  EXPECT_TRUE(runTask(store->init(false)));
  // Runs the waiting refreshes now instead of leaving them to the event loop, so the count is
  // settled before it is compared.
  WidgetObserver::flushAll();
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(seen);
  ASSERT_FALSE(crash->users.empty());
  EXPECT_EQ(crash->users.back(), CrashUser{"u1"});  // the uid only

  runTask(store->dispose());
  EXPECT_FALSE(store->initialized());
  EXPECT_FALSE(store->account());
  // Init had completed these results; dispose leaves them open again, so an old answer cannot pass
  // for a new one.
  EXPECT_FALSE(store->userCompleter().isCompleted());
  EXPECT_FALSE(store->accountCompleter().isCompleted());
  EXPECT_FALSE(store->entitiesCompleter().isCompleted());

  // The crash-reporting reaction went with it: a later uid reaches nobody.
  const auto reported = crash->users.size();
  auth.signInAs("u2");
  // Sets a new uid on the disposed store, so the unchanged count below shows that the reaction is
  // gone, not that there was nothing to report.
  runTask(store->_initFromServer(false));
  EXPECT_EQ(store->uid(), "u2");
  EXPECT_EQ(crash->users.size(), reported);
}

// The source is read through the store each time it is called, so the same callable gives null
// before init and the user's zone after it.
TEST_F(AppManagerTest, UserZoneSourceFollowsTheShownUser) {
  const auto zoneOfUser = userZoneSource(*store);
  std::vector<std::string> seen;
  Reaction<ZonePtr> following(
      zoneOfUser, [&](const ZonePtr& zone) { seen.push_back(zone ? zone->name() : "none"); });
  EXPECT_EQ(zoneOfUser(), nullptr) << "nobody signed in yet";
  const Entity user("u1", "u1", {}, std::make_shared<TimezoneModel>("Asia/Tokyo"));
  cache("u1", account("u1"), user);
  runTask(store->init(false));
  ASSERT_TRUE(zoneOfUser());
  EXPECT_EQ(zoneOfUser()->name(), "Asia/Tokyo");
  // There is no "none" at the front: the reaction reports changes only, not the value it found
  // when it was created.
  EXPECT_EQ(seen, std::vector<std::string>{"Asia/Tokyo"});
}

}  // namespace
}  // namespace meridale
