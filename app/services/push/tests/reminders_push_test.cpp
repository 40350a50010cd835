/*
 * Tests what a reminder push does to local notifications, using a scheduler over the fake facility
 * and a fixed clock. Local and pushed notifications of a reminder share one id, so the tests can
 * follow both through the facility's pending and shown entries. A push is shown only where no
 * other notification stands for it, and a cancellation removes the local one.
 */
#include "app/services/push/reminders_push.h"

#include <gtest/gtest.h>

#include "app/services/push/tests/push_fixture.h"
#include "app/services/reminders/local_notification_scheduler.h"

namespace meridale {
namespace {

using ordered_json = nlohmann::ordered_json;

struct RemindersPushTest : ::testing::Test, test::PushFixture {
  // The fixed clock keeps the reminder exactly 30 minutes ahead, so schedule() does not skip it as
  // past.
  LocalNotificationScheduler scheduler{facility, [] { return test::kPushNowMs; }};
  const Reminder reminder = test::sampleReminder("r1", test::kPushNowMs + 30 * test::kPushMinuteMs);
  const int notificationId = LocalNotificationScheduler::notificationIdFor("r1");
};

TEST_F(RemindersPushTest, APushIsShownOnlyWhenNoLocalNotificationStandsForIt) {
  // An alerting push is not shown here, pending or not. Otherwise the pending local notification
  // wins, and if its state cannot be read the push is shown, since a double is better than a
  // missed reminder.
  const struct Case {
    const char* name;
    bool alerting;
    bool pendingHere;
    bool unreadable;
    bool shown;
    const char* line;
  } cases[] = {
      {"alerting, pending", true, true, false, false, nullptr},
      {"alerting, not pending", true, false, false, false, nullptr},
      {"pending here", false, true, false, false,
       "Swallowed reminder push in favour of the local notification."},
      {"not pending here", false, false, false, true, nullptr},
      {"pending state unreadable", false, true, true, true,
       "Could not determine local reminder state; rendering push"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    logs.clear();
    facility.pending.clear();
    facility.shown.clear();
    if (c.pendingHere) test::runTask(scheduler.schedule(reminder));
    // Set after scheduling, so that the failure strikes only while the push is being handled.
    facility.failListing = c.unreadable;
    test::runTask(
        RemindersPush::handlePush(ReminderNotificationData::fromJson(
                                      test::reminderPayload("r1", "user-1", reminder, c.alerting)),
                                  &scheduler));
    ASSERT_EQ(facility.shown.contains(notificationId), c.shown);
    if (c.line) EXPECT_TRUE(logs.contains(c.line));
    // The remaining checks need a shown notification, which these rows do not have.
    if (!c.shown) continue;
    const NotificationContent& shown = facility.shown.at(notificationId);
    EXPECT_EQ(shown.title, "Call Ana");
    EXPECT_EQ(shown.body, "About lunch");
    EXPECT_EQ(LocalNotificationScheduler::decodePayload(shown.payload.toStdString()), reminder)
        << "a tap opens the embedded reminder";
  }
}

TEST_F(RemindersPushTest, APushOfAMomentLongPastIsMarkedAsMissed) {
  // The marker ignores the time it is given, so whether the prefix appears depends on the facility
  // alone: ten minutes late gets it, half a minute does not.
  facility.setLateMarker([](NotificationContent content, qint64) {
    content.title = "Missed: " + content.title;
    return content;
  });
  for (const auto& [ago, title] : {std::pair{10 * test::kPushMinuteMs, "Missed: Call Ana"},
                                   std::pair{test::kPushMinuteMs / 2, "Call Ana"}}) {
    SCOPED_TRACE(title);
    // Both rounds use the same id, so a leftover from the first could pass for the second.
    facility.shown.clear();
    const Reminder passed = test::sampleReminder("r1", test::kPushNowMs - ago);
    test::runTask(RemindersPush::handlePush(
        ReminderNotificationData::fromJson(test::reminderPayload("r1", "user-1", passed, false)),
        &scheduler));
    ASSERT_TRUE(facility.shown.contains(notificationId));
    EXPECT_EQ(facility.shown.at(notificationId).title, title);
  }
}

TEST_F(RemindersPushTest, ACancellationWithdrawsTheLocalNotificationOrSaysWhyNot) {
  test::runTask(scheduler.schedule(reminder));
  // The message names only the reminder, and the local notification is found by hashing that id.
  const auto cancel = ReminderCancelNotificationData::fromJson(test::cancelPayload("r1", "user-1"));
  test::runTask(RemindersPush::handleCancelPush(cancel, &scheduler));
  EXPECT_FALSE(facility.pending.contains(notificationId));
  EXPECT_EQ(logs.dataOf("Cancelled a local reminder on request from another device."),
            QStringList{R"({"reminderId":"r1"})"});

  // Clearing removes the success line of the first cancellation, which would otherwise break the
  // last check.
  logs.clear();
  // The failure must reach the push handler, which then reports it instead of claiming success.
  facility.failCancel = true;
  test::runTask(RemindersPush::handleCancelPush(cancel, &scheduler));
  EXPECT_TRUE(logs.contains("Failed to cancel a local reminder from a cancellation push"));
  EXPECT_FALSE(logs.contains("Cancelled a local reminder on request from another device."));
}

}  // namespace
}  // namespace meridale
