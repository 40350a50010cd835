/*
 * Checks LocalNotificationScheduler against an in-memory facility and a clock the test controls.
 * Reminders go in through schedule or showNow, and the tests read the resulting id, content and
 * payload from the facility; payloads also travel back through listing, clicks and launch details.
 * Failures are scripted on the facility and then looked for either in the caller or in the
 * captured log.
 */
#include "app/services/reminders/local_notification_scheduler.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "app/services/reminders/tests/fake_local_notifications.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

// A fixed present, so kNowMs + 60'000 is one minute ahead whatever the system clock says.
constexpr qint64 kNowMs = 1'800'000'000'000;

// Members are initialised in declaration order, so the facility exists before the scheduler is
// built on it. The clock lambda reads `nowMs` at each call, so a test can move time by assigning
// it.
struct SchedulerTest : ::testing::Test {
  test::FakeLocalNotifications facility;
  qint64 nowMs = kNowMs;
  LocalNotificationScheduler scheduler{facility, [this] { return nowMs; }};
  test::LogCapture logs{false};
};

// The expected numbers are pinned because the id is derived again from the reminder's id whenever
// its notification is replaced or withdrawn; a changed hash would miss notifications scheduled
// earlier. The upper bound checked below is 2^30 - 1, which fits a positive 32-bit int.
TEST(NotificationIdTest, IsTheSameHashOfUtf16UnitsInEveryRun) {
  const struct {
    const char* id;
    int expected;
  } cases[] = {
      {"abc", 756'227'931},
      {"", 1},
      {"Xk3pQ9vLm2RtY7wB4nZa", 635'688'057},  // a generated id
      {"Zürich-☀-𝄞", 821'646'916},            // BMP and surrogate-pair units
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const int id = LocalNotificationScheduler::notificationIdFor(c.id);
    EXPECT_EQ(id, c.expected);
    EXPECT_GE(id, 1);
    EXPECT_LE(id, 1'073'741'823);
  }
}

TEST_F(SchedulerTest, SchedulesOnlyFutureMomentsAndReplacesTheEarlierOne) {
  Reminder reminder = test::sampleReminder("r1", kNowMs + 60'000);
  test::runTask(scheduler.schedule(reminder));
  const int id = LocalNotificationScheduler::notificationIdFor("r1");
  ASSERT_EQ(facility.pending.size(), 1u);
  EXPECT_EQ(facility.pending[id].first, kNowMs + 60'000);
  EXPECT_EQ(facility.pending[id].second.title, "Call Ana");
  EXPECT_EQ(facility.pending[id].second.body, "About lunch");

  // The present moment does not count as future: both kNowMs and kNowMs - 1 are turned down, and
  // the request already held under the same id survives with its old title.
  for (const qint64 fireAt : {kNowMs, kNowMs - 1}) {
    Reminder stale = reminder;
    stale.fireAtMs = fireAt;
    stale.title = "stale";
    test::runTask(scheduler.schedule(stale));
    EXPECT_EQ(facility.pending[id].second.title, "Call Ana") << "left in place at " << fireAt;
  }

  // `stale` was a copy, so `reminder` still fires at kNowMs + 60'000 and this call replaces the
  // first request under the same id.
  reminder.title = "Call Ana at noon";
  reminder.note.reset();
  test::runTask(scheduler.schedule(reminder));
  ASSERT_EQ(facility.pending.size(), 1u);
  EXPECT_EQ(facility.pending[id].second.body, std::nullopt);
  EXPECT_EQ(
      LocalNotificationScheduler::decodePayload(facility.pending[id].second.payload.toStdString()),
      reminder);
  // Four schedule calls, two entries: the two accepted ones withdrew the id first, the two stale
  // ones withdrew nothing.
  EXPECT_EQ(facility.cancelled, (std::vector<int>{id, id})) << "withdrawn before each";
}

TEST_F(SchedulerTest, PendingListingKeepsOnlyPayloadsWithATextReminderId) {
  test::runTask(scheduler.schedule(test::sampleReminder("mine", kNowMs + 1000)));
  // In turn: not JSON, an array instead of an object, a numeric id, no id at all, and an empty
  // payload. The request added after the loop has no payload.
  const char* foreign[] = {"not json", "[1,2]", R"({"reminderId":42})", R"({"other":"x"})", ""};
  for (const char* payload : foreign) facility.foreign.push_back({900, "t", {}, QString(payload)});
  facility.foreign.push_back({901, "t", {}, std::nullopt});
  // Names a reminder without embedding it, so it counts among the ids but cannot be turned back
  // into a Reminder.
  facility.foreign.push_back({902, "t", {}, QString(R"({"reminderId":"push-only"})")});

  EXPECT_EQ(test::runTask(scheduler.pendingReminderIds()),
            (std::set<std::string>{"mine", "push-only"}));
  const std::vector<Reminder> reminders = test::runTask(scheduler.pendingReminders());
  ASSERT_EQ(reminders.size(), 1u) << "only payloads that embed a reminder";
  EXPECT_EQ(reminders[0].id, "mine");
  EXPECT_TRUE(logs.at(LogLevel::warning).isEmpty()) << "other origins are ignored quietly";

  // A failed listing is logged and read as nothing scheduled; the caller gets an empty set, not
  // the exception.
  facility.failListing = true;
  EXPECT_TRUE(test::runTask(scheduler.pendingReminderIds()).empty());
  EXPECT_TRUE(logs.contains("Failed to read pending notifications; treating as none scheduled"));
}

TEST_F(SchedulerTest, TapsCarryTheEmbeddedReminderOnALaterTurn) {
  QSignalSpy taps(&scheduler, &LocalNotificationScheduler::taps);
  const Reminder reminder = test::sampleReminder("r2", kNowMs + 1000);
  test::runTask(scheduler.showNow(
      {.body = "soon", .reminder = reminder, .reminderId = "r2", .title = "Call Ana"}));
  // Without an embedded reminder the payload carries only the id, which is what makes the later
  // click on it unusable as a tap.
  test::runTask(scheduler.showNow({.reminderId = "bare", .title = "Push"}));
  EXPECT_EQ(facility.shown[LocalNotificationScheduler::notificationIdFor("bare")].payload,
            R"({"reminderId":"bare"})");

  facility.click(LocalNotificationScheduler::notificationIdFor("r2"));
  // The click has returned but the signal is still to come; wait() runs the event loop that
  // delivers it.
  EXPECT_EQ(taps.size(), 0) << "delivered asynchronously";
  ASSERT_TRUE(taps.wait(1000));
  EXPECT_EQ(taps[0][0].value<Reminder>(), reminder);

  const int bare = LocalNotificationScheduler::notificationIdFor("bare");
  facility.click(bare);
  // Gives a queued tap the chance to arrive, so the count staying at 1 shows that the bare payload
  // raised none.
  QCoreApplication::processEvents();
  EXPECT_EQ(taps.size(), 1);
  EXPECT_TRUE(logs.contains("Tapped notification carried no usable reminder payload"));
  EXPECT_EQ(logs.dataOf("Tapped notification carried no usable reminder payload"),
            QStringList{QString(R"({"id":%1})").arg(bare)});
}

TEST_F(SchedulerTest, DecodingLogsUnreadablePayloads) {
  EXPECT_EQ(LocalNotificationScheduler::decodePayload(std::nullopt), std::nullopt);
  // A payload that merely names an id is a valid one without a reminder, so it decodes to none and
  // logs nothing. A reminder with a numeric id and broken JSON, below, each log once.
  EXPECT_EQ(LocalNotificationScheduler::decodePayload(R"({"reminderId":"x"})"), std::nullopt);
  EXPECT_TRUE(logs.messages().isEmpty());
  EXPECT_EQ(LocalNotificationScheduler::decodePayload(R"({"reminder":{"id":1}})"), std::nullopt);
  EXPECT_EQ(LocalNotificationScheduler::decodePayload("{broken"), std::nullopt);
  EXPECT_EQ(logs.messages(), QStringList(2, "Could not decode reminder notification payload"));
}

TEST_F(SchedulerTest, AFailedInitReachesEveryCallerAndIsRetried) {
  facility.failInitializations = 1;
  // The first use initialises the facility, and the scripted failure reaches the caller. The next
  // call tries again and succeeds, which makes two initialisations; cancel then adds no third.
  EXPECT_NE(test::failureOf(scheduler.pendingReminderIds()), nullptr);
  EXPECT_TRUE(test::runTask(scheduler.pendingReminderIds()).empty());
  EXPECT_EQ(facility.initializations, 2);
  test::runTask(scheduler.cancel("r"));
  EXPECT_EQ(facility.initializations, 2) << "initialised once it worked";

  // Unlike a failed initialisation, a failed cancel is only logged, so runTask returns normally.
  facility.failCancel = true;
  test::runTask(scheduler.cancel("r"));
  EXPECT_TRUE(logs.contains("Failed to cancel local notification"));
  EXPECT_EQ(test::runTask(scheduler.takeLaunchReminder()), std::nullopt);

  // Fires exactly at the present moment, which schedule would turn down, yet a launch still hands
  // it back.
  const Reminder launched = test::sampleReminder("l", kNowMs);
  facility.launch = NotificationLaunchDetails{
      true, NotificationResponse{
                5, QString::fromStdString(LocalNotificationScheduler::encodePayload(launched))}};
  EXPECT_EQ(test::runTask(scheduler.takeLaunchReminder()), launched);
}

// The fixture builds its scheduler without prompts, so ensurePermission can only report what the
// facility already holds. It reads that afresh on each call: refused while not asked, granted once
// the test sets it to allowed.
TEST_F(SchedulerTest, WithoutPromptsOnlyAnEarlierPermissionCounts) {
  QWidget context;
  context.show();
  facility.setPermission(NotificationPermission::notAsked);
  EXPECT_FALSE(test::runTask(scheduler.ensurePermission(&context)));
  EXPECT_EQ(facility.requests, 0) << "the system is never asked unexplained";
  EXPECT_TRUE(logs.contains("Notifications are not allowed and nothing can ask for them."));
  facility.setPermission(NotificationPermission::allowed);
  EXPECT_TRUE(test::runTask(scheduler.ensurePermission(&context)));
}

}  // namespace
}  // namespace meridale
