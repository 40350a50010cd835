/*
 * Runs RemindersService against fakes for the cloud, messaging and local notifications, with real
 * storage and sign-in in a temporary folder and a loopback HTTP server for the calls to other
 * devices. A test usually fills the cache, starts the service through start(), then delivers cloud
 * snapshots or calls the service. It checks the published list, the stored cache, the pending
 * notifications and the recorded cloud writes. Writes go on after a call returns, so a test
 * settles the event loop before it looks at them. The last test needs no service and checks the
 * next-day rule across New York's clock changes.
 */
#include "app/services/reminders/reminders_service.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include "app/services/reminders/tests/fake_local_notifications.h"
#include "app/services/reminders/tests/reminders_fixture.h"
#include "packages/vell_storage/json_storage_container.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/preferences_store.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "platform/auth/embedded_auth.h"
#include "tests/support/log_capture.h"
#include "tests/support/loopback_http_server.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"
#include "tests/support/zone_fixtures.h"

namespace meridale {
namespace {

using ordered_json = nlohmann::ordered_json;

// The service's clock reads this instant until a test moves nowMs, so fire times are offsets from
// it: upcoming("a", 10) fires at 1'800'000'600'000.
constexpr std::int64_t kServiceNowMs = 1'800'000'000'000;
constexpr std::int64_t kMinuteMs = 60'000;

// The constructor prepares only storage and sign-in. The service is built later by start(), so
// that a test can first sign in, fill the facility or drop the device token.
struct RemindersServiceTest : ::testing::Test {
  RemindersServiceTest() {
    // Storage is shared by the whole process, so it is closed before being opened on this test's
    // own folder.
    VellStorage::close();
    test::runTask(VellStorage::init(std::make_unique<SharedPreferencesBackend>(
        std::make_shared<PreferencesStore>(dir.path() + "/preferences.json"))));
    EmbeddedAuth::Options authOptions;
    authOptions.serverFolder = dir.path() + "/cloud";
    authOptions.sessionPath = dir.path() + "/auth_session.json";
    authOptions.signingKey = "reminders-test-key-0123456789abcdef";
    auth = std::make_unique<EmbeddedAuth>(std::move(authOptions));
  }
  // The service goes before the storage it uses is closed.
  ~RemindersServiceTest() override {
    service.reset();
    VellStorage::close();
  }

  std::string signIn() { return test::runTask(auth->signInAnonymously()).uid; }

  // A started service; the cache holds `cached` before it starts.
  RemindersService& start(const std::vector<Reminder>& cached = {}) {
    // The cache is written through a container with the same name and conversions that
    // cachedReminders() reads, before the service exists, so init() finds it in place.
    if (!cached.empty()) {
      auto* container = test::runTask(VellStorage::instance().jsonContainer<Reminder>(
          "reminders", [](const ordered_json& json) { return Reminder::fromJson(json); },
          [](const Reminder& r) { return QString::fromStdString(r.id); },
          [](const Reminder& r) { return r.toJson(); }));
      test::runTask(container->addAll(cached));
    }
    // The service gets plain pointers to the fixture's fakes, and callbacks that read `view` and
    // `nowMs` at each call. A test can therefore change either one after the start and the service
    // sees the new value.
    service = std::make_unique<RemindersService>(RemindersService::Dependencies{
        .auth = auth.get(),
        .documents = &cloud,
        .messaging = &messaging,
        .notifications = &facility,
        .identityToken = []() -> QCoro::Task<std::optional<QString>> {
          co_return QString("identity-token");
        },
        .server = {.baseAddress = server.origin()},
        .presentDetails = [this](QWidget*,
                                 const Reminder& reminder) { presented.push_back(reminder.id); },
        .currentView = [this] { return view; },
        .nowMs = [this] { return nowMs; }});
    // Runs init() to its end, so tests can check the first list and the first scheduling right
    // after start() without settling.
    test::runTask(service->init());
    return *service;
  }

  // Keeps the order of the published list, which the tests on sorting compare.
  std::vector<std::string> listedIds() const {
    std::vector<std::string> ids;
    for (const Reminder& r : *service->reminders()) ids.push_back(r.id);
    return ids;
  }
  // Reads the reminder ids back from the payloads, since the facility's keys are derived
  // notification ids. A payload without a reminder id is left out.
  std::set<std::string> pendingIds() const {
    std::set<std::string> ids;
    // Each entry maps a notification id to a pair: the fire time, then the request that would be
    // shown.
    for (const auto& [id, request] : facility.pending)
      if (auto reminderId =
              LocalNotificationScheduler::reminderIdOfPayload(request.second.payload.toStdString()))
        ids.insert(*reminderId);
    return ids;
  }
  // Reads what is stored, not what the service publishes, so a test can tell whether a change
  // reached the cache as well.
  std::vector<Reminder> cachedReminders() {
    auto* container = test::runTask(VellStorage::instance().jsonContainer<Reminder>(
        "reminders", [](const ordered_json& json) { return Reminder::fromJson(json); },
        [](const Reminder& r) { return QString::fromStdString(r.id); },
        [](const Reminder& r) { return r.toJson(); }));
    return test::runTask(container->getValues());
  }
  static Reminder upcoming(const std::string& id, std::int64_t inMinutes) {
    return test::sampleReminder(id, kServiceNowMs + inMinutes * kMinuteMs);
  }
  // The target is counted from kServiceNowMs, not from `nowMs`, so moving the clock leaves it
  // alone. The lead time is taken off by the service, not here.
  ReminderRequest request(std::int64_t inMinutes, ReminderLeadTime lead = ReminderLeadTime::exact,
                          std::string note = "Bring the map") const {
    return {.cloudEnabled = true,
            .displayTimeZone = "Europe/Lisbon",
            .leadTime = lead,
            .note = std::move(note),
            .target = {kServiceNowMs + inMinutes * kMinuteMs, test::zone("Europe/Lisbon")},
            .title = "Call Ana"};
  }
  // Lets the writes started without waiting finish. They move on by queued events alone, so
  // turns of the event loop settle them, however slow the machine.
  static void settle() {
    // One queued call is delivered after the events queued before it, so each turn lets a chain of
    // writes take at least one more step. A failed assertion leaves only settle(), not the test
    // that called it.
    for (int turn = 0; turn < 20; ++turn) {
      bool turned = false;
      QMetaObject::invokeMethod(
          QCoreApplication::instance(), [&turned] { turned = true; }, Qt::QueuedConnection);
      ASSERT_TRUE(QTest::qWaitFor([&turned] { return turned; }));
    }
  }

  QTemporaryDir dir{test::tempRoot() + "/reminders-XXXXXX"};
  test::LogCapture logs{false};
  std::unique_ptr<EmbeddedAuth> auth;
  test::FakeReminderCloud cloud;
  test::FakeTokenMessaging messaging;
  test::FakeLocalNotifications facility;
  test::LoopbackServer server;
  std::int64_t nowMs = kServiceNowMs;
  QWidget* view = nullptr;
  std::vector<std::string> presented;
  // Holds pointers to the members above, so it stays last in the declaration and is destroyed
  // before them.
  std::unique_ptr<RemindersService> service;
};

TEST_F(RemindersServiceTest, SchedulesTheSixtySoonestAndWithdrawsWhatIsGone) {
  std::vector<Reminder> cached;
  // r100 fires in minute 1 and r169 in minute 70, so the 60 soonest are r100 to r159 and r160 is
  // the 61st.
  for (int i = 0; i < 70; ++i) cached.push_back(upcoming("r" + std::to_string(100 + i), i + 1));
  // Pending from an earlier run: the 70th, one cancelled since and one gone from the list.
  Reminder seventieth = cached[69];
  // Scheduled while still active and marked as cancelled only afterwards, which leaves a pending
  // notification for a reminder that should no longer have one.
  Reminder cancelled = upcoming("cancelled", 5);
  // A separate scheduler over the same facility stands in for the earlier run: what it leaves
  // pending is what the service finds at its start.
  test::runTask(LocalNotificationScheduler(facility).schedule(seventieth));
  test::runTask(LocalNotificationScheduler(facility).schedule(cancelled));
  test::runTask(LocalNotificationScheduler(facility).schedule(upcoming("deleted", 6)));
  cancelled.status = ReminderStatus::cancelled;
  cached.push_back(cancelled);

  RemindersService& reminders = start(cached);
  std::set<std::string> pending = pendingIds();
  // 60 new ones plus r169, which is beyond the limit but was already pending and is still valid,
  // so it is not withdrawn.
  EXPECT_EQ(pending.size(), 61u) << "the 60 soonest and the pending 70th";
  EXPECT_TRUE(pending.contains("r169"));
  EXPECT_FALSE(pending.contains("r160")) << "the 61st waits";
  EXPECT_FALSE(pending.contains("cancelled"));
  EXPECT_FALSE(pending.contains("deleted"));

  // The first one fires; the next resume schedules the 61st.
  nowMs += kMinuteMs;
  // Removing the entry by hand plays the firing of r100. With the clock at minute 1, the 60
  // soonest are now r101 to r160.
  facility.pending.erase(LocalNotificationScheduler::notificationIdFor("r100"));
  // Becoming active makes the service reconcile again. That work is not awaited by anyone here,
  // hence the wait of up to 2 s below.
  emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
  ASSERT_TRUE(QTest::qWaitFor([&] { return pendingIds().contains("r160"); }, 2000));
  (void)reminders;
}

TEST_F(RemindersServiceTest, EqualFireTimesKeepTheirOrderAndTheNewestTimeIsRescheduled) {
  Reminder late = upcoming("late", 30);
  Reminder first = upcoming("first", 10);
  Reminder second = upcoming("second", 10);
  // Given out of order on purpose: the list is sorted by fire time, and the two at minute 10 keep
  // the order they had in the cache.
  RemindersService& reminders = start({late, first, second});
  EXPECT_EQ(listedIds(), (std::vector<std::string>{"first", "second", "late"}));

  // Edited on another device: the pending notification still shows the old time.
  signIn();
  // Moves the reminder from minute 30 to minute 35 while its notification is still pending for
  // minute 30.
  late.fireAtMs += 5 * kMinuteMs;
  late.title = "Call Ana later";
  // `second` comes before `first` here, the reverse of the cache, so the next check shows that
  // ties follow the latest snapshot.
  ASSERT_TRUE(cloud.deliver(
      {{"second", second.toJson()}, {"first", first.toJson()}, {"late", late.toJson()}}));
  settle();
  EXPECT_EQ(listedIds(), (std::vector<std::string>{"second", "first", "late"}))
      << "the snapshot's order among equal times";
  // The notification id depends on the reminder id alone, so the new time and title are found
  // under the same key as the old ones.
  const auto& request = facility.pending.at(LocalNotificationScheduler::notificationIdFor("late"));
  EXPECT_EQ(request.first, late.fireAtMs);
  EXPECT_EQ(request.second.title, "Call Ana later");
  (void)reminders;
}

TEST_F(RemindersServiceTest, AThisDeviceOnlyReminderIsScheduledOnlyWhereItWasCreated) {
  Reminder mine = upcoming("mine", 10);
  // With the cloud off, the first entry of scheduledLocallyBy decides which device schedules. This
  // device's token is "device-a", so `mine` belongs here and `theirs` does not, though both lists
  // name both devices.
  mine.cloudEnabled = false;
  mine.scheduledLocallyBy = {"device-a", "device-b"};
  Reminder theirs = upcoming("theirs", 20);
  theirs.cloudEnabled = false;
  theirs.scheduledLocallyBy = {"device-b", "device-a"};
  Reminder everywhere = upcoming("everywhere", 30);
  // Keeps its cloud setting from the sample, so it is scheduled here even though only the other
  // device is listed.
  everywhere.scheduledLocallyBy = {"device-b"};
  // Already pending here before the start, so the check also proves that the service withdraws it
  // rather than just not adding it.
  test::runTask(LocalNotificationScheduler(facility).schedule(theirs));
  start({mine, theirs, everywhere});
  EXPECT_EQ(pendingIds(), (std::set<std::string>{"mine", "everywhere"}));
}

TEST_F(RemindersServiceTest, OnlyAChangedSnapshotIsPublishedCachedAndReconciled) {
  // Signed in before the start, so init() itself opens the listener and the query can be checked
  // at once.
  const std::string uid = signIn();
  RemindersService& reminders = start();
  ASSERT_TRUE(cloud.listenedQuery);
  EXPECT_EQ(cloud.listenedQuery->filters.at(0).field, "userId");
  EXPECT_EQ(cloud.listenedQuery->filters.at(0).value, uid);
  EXPECT_EQ(cloud.listenedChanges, DocumentStore::MetadataChanges::exclude);

  Reminder a = upcoming("a", 10);
  Reminder b = upcoming("b", 20);
  // A number where the title's text belongs makes this document unreadable. It is skipped with a
  // log line, and the two around it still arrive.
  ordered_json unreadable = {{"title", 3}};
  ASSERT_TRUE(cloud.deliver({{"b", b.toJson()}, {"broken", unreadable}, {"a", a.toJson()}}));
  settle();
  EXPECT_EQ(listedIds(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(cachedReminders().size(), 2u);
  EXPECT_EQ(pendingIds(), (std::set<std::string>{"a", "b"}));
  EXPECT_TRUE(logs.contains("Skipping unparseable reminder"));

  // Both are markers for "nothing happened": a publish would raise the revision, and a reconcile
  // would fill the emptied facility again.
  const int revision = reminders.revision();
  facility.pending.clear();
  ASSERT_TRUE(cloud.deliver({{"a", a.toJson()}, {"b", b.toJson()}}));
  settle();
  EXPECT_EQ(reminders.revision(), revision) << "the same list in another document order";
  EXPECT_TRUE(facility.pending.empty()) << "no reconcile";

  // Two in quick succession: the cache ends as the second says.
  Reminder c = upcoming("c", 30);
  // Delivered without settling in between, so the cache write for `a` may still be under way when
  // `c` arrives. The writes must end in the order of the snapshots.
  ASSERT_TRUE(cloud.deliver({{"a", a.toJson()}}));
  ASSERT_TRUE(cloud.deliver({{"c", c.toJson()}}));
  settle();
  EXPECT_EQ(listedIds(), (std::vector<std::string>{"c"}));
  const std::vector<Reminder> cached = cachedReminders();
  ASSERT_EQ(cached.size(), 1u);
  EXPECT_EQ(cached[0].id, "c");
}

TEST_F(RemindersServiceTest, FollowsTheUserWhoSignsInAfterStartAndStopsAtSignOut) {
  // Started while signed out: init() succeeds without a listener, and the later sign-in opens one.
  start();
  EXPECT_FALSE(cloud.listener) << "nobody to listen for";
  signIn();
  ASSERT_TRUE(cloud.listener);
  ASSERT_TRUE(cloud.deliver({{"a", upcoming("a", 10).toJson()}}));
  settle();
  EXPECT_EQ(listedIds(), (std::vector<std::string>{"a"}));

  // The listener must be gone as soon as the sign-out has finished, so there is no settle() before
  // the check.
  test::runTask(auth->signOut());
  EXPECT_FALSE(cloud.listener);
}

TEST_F(RemindersServiceTest, StartsWithAFailingFacilityAndShowsTheCache) {
  // Initialising the facility fails, yet init() must still finish: the failure is logged and the
  // cached list is published all the same.
  facility.failInitializations = 1000;
  start({upcoming("a", 10)});
  EXPECT_EQ(listedIds(), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(logs.contains("Failed to initialise reminder scheduler"));
}

TEST_F(RemindersServiceTest, CreatesLocallyFirstWithTheRequestedTimes) {
  RemindersService& reminders = start();
  // Without a user the call gives nothing back and stores nothing, which the count of three at the
  // end confirms.
  EXPECT_FALSE(test::runTask(reminders.createReminder(request(60), std::nullopt))) << "signed out";
  const std::string uid = signIn();

  // The lead time moves only the fire time. A target at minute 120 with one hour of lead fires at
  // minute 60 and stores 60 lead minutes, while an exact one stores none. A note of blanks is
  // stored as no note.
  const struct {
    const char* name;
    ReminderRequest request;
    std::int64_t fireAtMs;
    std::optional<std::string> note;
    std::optional<std::int64_t> leadMinutes;
    bool scheduledHere;
  } cases[] = {
      {"exact", request(120), kServiceNowMs + 120 * kMinuteMs, "Bring the map", std::nullopt, true},
      {"an hour early, blank note", request(120, ReminderLeadTime::oneHour, "   "),
       kServiceNowMs + 60 * kMinuteMs, std::nullopt, 60, true},
      {"already past", request(-5), kServiceNowMs - 5 * kMinuteMs, "Bring the map", std::nullopt,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Runs until the reminder is saved and scheduled on this device. The cloud write may still be
    // on its way, so it is checked only after settle().
    const std::optional<SavedReminder> saved =
        test::runTask(reminders.createReminder(c.request, "entity-1"));
    ASSERT_TRUE(saved);
    const Reminder& r = saved->reminder;
    EXPECT_EQ(r.id.size(), 20u);
    EXPECT_EQ(r.userId, uid);
    EXPECT_EQ(r.entityId, "entity-1");
    // The target stays as requested, whatever the lead time.
    EXPECT_EQ(r.targetAtMs, c.request.target.instantMs);
    EXPECT_EQ(r.fireAtMs, c.fireAtMs);
    EXPECT_EQ(r.note, c.note);
    EXPECT_EQ(r.leadMinutes, c.leadMinutes);
    // This device is listed even in the case already past, where nothing was scheduled, so the
    // list alone does not prove a pending notification.
    EXPECT_EQ(r.scheduledLocallyBy, (std::vector<std::string>{"device-a"}));
    EXPECT_EQ(saved->scheduledHere, c.scheduledHere);
    EXPECT_EQ(pendingIds().contains(r.id), c.scheduledHere);
    settle();
    ASSERT_FALSE(cloud.writes.empty());
    EXPECT_EQ(cloud.writes.back().whole, r.toJson()) << "the whole reminder";
  }
  // The past reminder is listed too. Being too late to schedule does not keep it from being saved.
  EXPECT_EQ(reminders.reminders()->size(), 3u);
  EXPECT_EQ(cachedReminders().size(), 3u);
}

TEST_F(RemindersServiceTest, AnEditReplacesTheNotificationAndTellsTheOtherDevices) {
  signIn();
  RemindersService& reminders = start();
  const Reminder created =
      test::runTask(reminders.createReminder(request(120, ReminderLeadTime::fiveMinutes), "e1"))
          ->reminder;
  // A copy that also names device-b, as if that device had recorded its own scheduling. The
  // service's own list still knows only device-a, so the reminder passed in decides who is told.
  Reminder elsewhere = created;
  elsewhere.scheduledLocallyBy.push_back("device-b");

  // An exact time and a blank note must clear the old values: the five lead minutes and "Bring the
  // map" both become empty.
  const std::optional<SavedReminder> edited = test::runTask(
      reminders.updateReminder(elsewhere, request(180, ReminderLeadTime::exact, " ")));
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->reminder.note, std::nullopt);
  EXPECT_EQ(edited->reminder.leadMinutes, std::nullopt);
  EXPECT_EQ(edited->reminder.fireAtMs, kServiceNowMs + 180 * kMinuteMs);
  EXPECT_EQ(edited->reminder.createdAtMs, created.createdAtMs);
  EXPECT_TRUE(edited->scheduledHere);
  // The edit reuses the notification id, so the entry for minute 115 (120 less 5) is replaced by
  // one for minute 180 and not joined by it.
  ASSERT_EQ(facility.pending.size(), 1u);
  EXPECT_EQ(facility.pending.begin()->second.first, kServiceNowMs + 180 * kMinuteMs);
  settle();
  const auto& update = cloud.writes.back();
  // An edit sends single fields and not the whole document, so it cannot overwrite the device list
  // that another device may be adding itself to.
  ASSERT_FALSE(update.whole);
  std::vector<std::string> fields;
  for (const FieldUpdate& change : update.updates) fields.push_back(change.path.at(0));
  // Compared with its order, so a field added to the edit has to be added here at the same place.
  EXPECT_EQ(fields, (std::vector<std::string>{"title", "note", "targetAtMs", "leadMinutes",
                                              "fireAtMs", "displayTimeZone", "cloudEnabled"}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 1; }, 2000));
  EXPECT_TRUE(server.requests[0].requestLine.startsWith("POST /reminders/cancel"));
  // This device's own token is excluded, as it has just scheduled the new time itself.
  EXPECT_EQ(ordered_json::parse(server.requests[0].body.toStdString()),
            (ordered_json{{"reminderId", created.id}, {"excludeToken", "device-a"}}));

  // Only this device scheduled it: nobody to tell.
  test::runTask(reminders.updateReminder(created, request(200)));
  settle();
  EXPECT_EQ(server.requests.size(), 1u);
}

TEST_F(RemindersServiceTest, CancelWithdrawsAndMarksEvenAnUnknownReminder) {
  // Must come before start(), because the service reads the token once and keeps the result.
  messaging.token.reset();
  RemindersService& reminders = start();
  test::runTask(reminders.cancelReminder("anything"));
  settle();
  EXPECT_TRUE(cloud.writes.empty()) << "signed out";

  signIn();
  // Scheduled directly, so the facility has a notification that the service's list knows nothing
  // about.
  test::runTask(reminders.scheduler().schedule(upcoming("unknown", 10)));
  test::runTask(reminders.cancelReminder("unknown"));
  settle();
  EXPECT_TRUE(facility.pending.empty());
  ASSERT_EQ(cloud.writes.size(), 1u);
  EXPECT_EQ(cloud.writes[0].id, "unknown");
  // Only the status is written. With a token there would be a device entry to take back as well.
  ASSERT_EQ(cloud.writes[0].updates.size(), 1u) << "no token to remove";
  EXPECT_EQ(cloud.writes[0].updates[0].value, "cancelled");
  // An id outside the list comes with no device names, so there is no one to send a cancel request
  // for.
  EXPECT_TRUE(server.requests.empty()) << "nothing known to tell";
}

TEST_F(RemindersServiceTest, WithoutATokenTheFanOutExcludesNobody) {
  messaging.token.reset();
  signIn();
  Reminder shared = upcoming("shared", 30);
  shared.scheduledLocallyBy = {"device-b"};
  RemindersService& reminders = start({shared});
  test::runTask(reminders.cancelReminder("shared"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 1; }, 2000));
  // The excludeToken key is absent, not empty or null, when this device has no token.
  EXPECT_EQ(ordered_json::parse(server.requests[0].body.toStdString()),
            (ordered_json{{"reminderId", "shared"}}));
  EXPECT_TRUE(reminders.reminders()->empty());
  // A missing token counts as read too: the cancel does not ask for it again.
  EXPECT_EQ(messaging.tokenReads, 1) << "read once per service";
}

TEST_F(RemindersServiceTest, ClearAllEmptiesTheListAndStopsListening) {
  signIn();
  RemindersService& reminders = start({upcoming("a", 10), upcoming("b", 20)});
  ASSERT_EQ(pendingIds().size(), 2u);
  const int revision = reminders.revision();
  test::runTask(reminders.clearAll());
  EXPECT_TRUE(reminders.reminders()->empty());
  // Clearing is published as one change, not one for each reminder.
  EXPECT_EQ(reminders.revision(), revision + 1);
  EXPECT_TRUE(facility.pending.empty());
  // The user is still signed in, so it is clearAll() and not a sign-out that ended the listening.
  EXPECT_FALSE(cloud.listener);
}

TEST_F(RemindersServiceTest, ATapWaitsForAShownViewThenOpensItsDetails) {
  RemindersService& reminders = start();
  // Set after start(), so only the explicit checkLaunchTap() below picks it up. The payload
  // carries the reminder itself, since the service's list is empty here.
  facility.launch = NotificationLaunchDetails{
      true,
      NotificationResponse{
          1, QString::fromStdString(LocalNotificationScheduler::encodePayload(upcoming("l", 5)))}};
  test::runTask(reminders.checkLaunchTap());
  EXPECT_TRUE(presented.empty()) << "no view yet";

  QWidget root;
  root.show();
  // From now on the currentView callback returns a shown widget, so the tap that was held back can
  // be presented.
  view = &root;
  reminders.presentPendingTap();
  EXPECT_EQ(presented, (std::vector<std::string>{"l"}));
  // Presenting takes the held tap away, so a second call finds nothing.
  reminders.presentPendingTap();
  EXPECT_EQ(presented.size(), 1u) << "shown once";

  test::runTask(reminders.scheduler().showNow(
      {.reminder = upcoming("t", 5), .reminderId = "t", .title = "Call Ana"}));
  // With a view on screen a click needs no presentPendingTap(): the service opens the details by
  // itself, a little later.
  facility.click(LocalNotificationScheduler::notificationIdFor("t"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return presented.size() == 2; }, 2000));
  EXPECT_EQ(presented.back(), "t");
}

TEST(RemindersNextOccurrenceTest, RollsToTheSameWallTimeOnTheNextDay) {
  const ZonePtr newYork = test::zone("America/New_York");
  // Turns a New York wall time of 2026 into an instant. That year the clocks go forward on 8 March
  // and back on 1 November, both at 02:00.
  const auto at = [&](int month, int day, int hour, int minute) {
    return newYork->instantOf({2026, month, day, hour, minute});
  };
  constexpr std::int64_t kHourMs = 3'600'000;
  // A target equal to now counts as past and moves on by a day; one second ahead, it stays. Days
  // are counted by wall time: 03:00 on 7 March to 03:00 on 8 March is 23 hours, and 31 October to
  // 1 November is 25. 02:30 on 8 March does not exist and becomes 03:30.
  const struct {
    const char* name;
    std::int64_t target;
    std::int64_t now;
    std::int64_t expected;
  } cases[] = {
      {"exactly now", at(6, 10, 9, 0), at(6, 10, 9, 0), at(6, 11, 9, 0)},
      {"a second ahead", at(6, 10, 9, 0), at(6, 10, 9, 0) - 1000, at(6, 10, 9, 0)},
      {"across spring-forward", at(3, 7, 3, 0), at(3, 7, 12, 0), at(3, 7, 3, 0) + 23 * kHourMs},
      {"into the gap", at(3, 7, 2, 30), at(3, 7, 12, 0), at(3, 8, 3, 30)},
      {"across fall-back", at(10, 31, 3, 0), at(10, 31, 12, 0), at(10, 31, 3, 0) + 25 * kHourMs},
      {"into the repeated hour", at(10, 31, 1, 30), at(10, 31, 12, 0),
       at(10, 31, 1, 30) + 24 * kHourMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ZonedMoment next = RemindersService::nextOccurrence({c.target, newYork}, c.now);
    EXPECT_EQ(next.instantMs, c.expected);
    EXPECT_EQ(next.zone, newYork);
  }
  // The repeated 01:30 of 1 November is the earlier one, still on daylight time.
  EXPECT_TRUE(newYork->periodAt(at(10, 31, 1, 30) + 24 * kHourMs).isDst);
}

}  // namespace
}  // namespace meridale
