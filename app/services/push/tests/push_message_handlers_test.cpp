/*
 * Drives the push handlers through a reminders service whose cloud, messaging and notification
 * facility are fakes. A test delivers documents or emits a messaging signal, lets the event loop
 * run briefly so that the asynchronous handlers can finish, then looks at the pending and shown
 * notifications, the presented ids and the log. The handlers log what they refuse, so the log is
 * what tells a refused message from an ignored one.
 */
#include "app/services/push/push_message_handlers.h"

#include <gtest/gtest.h>

#include <QTest>

#include "app/services/push/tests/push_fixture.h"
#include "app/services/reminders/tests/reminders_fixture.h"

namespace meridale {
namespace {

using ordered_json = nlohmann::ordered_json;

// The service as start-up makes it: the push handlers over the auth layer, a shown window.
struct PushMessageHandlersTest : ::testing::Test, test::PushFixture {
  PushMessageHandlersTest() {
    view.show();
    auth.user = AuthUser{.uid = "user-1"};
    RemindersPushHandlers handlers = pushMessageHandlers(auth);
    service = std::make_unique<RemindersService>(RemindersService::Dependencies{
        .auth = &auth,
        .documents = &cloud,
        .messaging = &messaging,
        .notifications = &facility,
        .onForegroundMessage = std::move(handlers.onForegroundMessage),
        .onMessageOpenedApp = std::move(handlers.onMessageOpenedApp),
        .presentDetails = [this](QWidget*,
                                 const Reminder& shown) { presented.push_back(shown.id); },
        .currentView = [this] { return &view; },
        .nowMs = [] { return test::kPushNowMs; }});
    test::runTask(service->init());
  }
  // The service holds raw pointers to the fakes and callbacks that capture this fixture, so it is
  // released before any member is destroyed.
  ~PushMessageHandlersTest() override { service.reset(); }

  // The id travels as the document's key in deliver(), so the stored fields leave it out.
  static ordered_json document(const Reminder& reminder) {
    ordered_json data = reminder.toJson();
    data.erase("id");
    return data;
  }
  // Looks under the hashed id the scheduler uses; the first of the stored pair is the fire time.
  // An empty result means that nothing is pending.
  std::optional<qint64> pendingFireAt(const std::string& id) const {
    const auto it = facility.pending.find(LocalNotificationScheduler::notificationIdFor(id));
    if (it == facility.pending.end()) return std::nullopt;
    return it->second.first;
  }
  bool listed(const std::string& id) const {
    for (const Reminder& r : *service->reminders())
      if (r.id == id) return true;
    return false;
  }
  // The signal can return before an asynchronous handler has finished, so the wait lets the event
  // loop complete it before results are checked.
  void receive(const ordered_json& payload) {
    emit messaging.foregroundMessage(test::pushMessage(payload));
    QTest::qWait(20);
  }

  QWidget view;
  std::vector<std::string> presented;
  test::FakeReminderCloud cloud;
  test::FakeTokenMessaging messaging;
  std::unique_ptr<RemindersService> service;
  const Reminder reminder = test::sampleReminder("r1", test::kPushNowMs + 30 * test::kPushMinuteMs);
};

TEST_F(PushMessageHandlersTest, AnEditElsewhereWithdrawsThenSchedulesAtTheNewTime) {
  ASSERT_TRUE(cloud.deliver({{"r1", document(reminder)}}));
  QTest::qWait(20);
  ASSERT_EQ(pendingFireAt("r1"), reminder.fireAtMs);

  // The edited document may arrive before the push that withdraws the old notification.
  const Reminder edited =
      reminder.copyWith({.fireAtMs = reminder.fireAtMs + 60 * test::kPushMinuteMs});
  ASSERT_TRUE(cloud.deliver({{"r1", document(edited)}}));
  QTest::qWait(20);
  // Withdrawing removes the pending notification, so the last check holds only if the listed
  // reminder is scheduled again. Its time was 30 minutes from now and is 90 after the edit.
  receive(test::cancelPayload("r1", "user-1"));
  EXPECT_TRUE(logs.contains("Cancelled a local reminder on request from another device."));
  EXPECT_TRUE(listed("r1")) << "an edit is no cancellation";
  EXPECT_EQ(pendingFireAt("r1"), edited.fireAtMs);
}

TEST_F(PushMessageHandlersTest, AfterTheBackgroundWorkerTheListedRemindersAreScheduledAgain) {
  reconcileAfterBackgroundPushes(messaging, *service);
  ASSERT_TRUE(cloud.deliver({{"r1", document(reminder)}}));
  QTest::qWait(20);
  // What the worker does for an edit that reached this device's cloud listener first.
  test::runTask(service->scheduler().withdraw("r1"));
  // No document arrives after the withdrawal, so this signal alone must bring the listed reminder
  // back into the schedule.
  emit messaging.backgroundMessageHandled();
  QTest::qWait(20);
  EXPECT_EQ(pendingFireAt("r1"), reminder.fireAtMs);
}

TEST_F(PushMessageHandlersTest, ForeignOrUnreadablePushesChangeNothing) {
  receive(test::reminderPayload("r2", "someone-else"));
  EXPECT_TRUE(logs.contains("Dropped a push addressed to a different user"));
  // A push that names no user is dropped too, even though user-1 is signed in.
  receive(test::reminderPayload("r2", {}));
  EXPECT_TRUE(facility.shown.empty());

  // A number is neither JSON text nor an object, so reading the payload throws and the handler
  // logs it.
  emit messaging.foregroundMessage(RemoteMessage{.data = {{"data", 42}}});
  QTest::qWait(20);
  EXPECT_TRUE(logs.contains("Failed to handle foreground reminder push"));

  logs.clear();
  emit messaging.foregroundMessage(RemoteMessage{.data = {{"other", "x"}}});
  QTest::qWait(20);
  EXPECT_TRUE(logs.entries.empty()) << "a message without a payload is ignored";

  // The same reminder addressed to user-1 is shown, which proves that the addressee was what
  // stopped the earlier pushes.
  receive(test::reminderPayload("r2", "user-1"));
  EXPECT_TRUE(facility.shown.contains(LocalNotificationScheduler::notificationIdFor("r2")));
}

TEST_F(PushMessageHandlersTest, AnOpenedPushShowsItsReminderOnTheRootView) {
  Reminder annsReminder = reminder;
  // The payload itself names no user, so the embedded reminder's user is what matches the push to
  // user-1.
  annsReminder.userId = "user-1";
  emit messaging.messageOpenedApp(test::pushMessage(test::reminderPayload("r1", {}, annsReminder)));
  QTest::qWait(20);
  EXPECT_EQ(presented, std::vector<std::string>{"r1"});

  // This push is addressed correctly but embeds no reminder, so there is nothing to present and
  // the log gets only the id.
  emit messaging.messageOpenedApp(test::pushMessage(test::reminderPayload("gone", "user-1")));
  QTest::qWait(20);
  EXPECT_EQ(logs.dataOf("Tapped reminder push had no usable reminder"),
            QStringList{R"({"reminderId":"gone"})"});

  emit messaging.messageOpenedApp(RemoteMessage{.data = {{"data", "{"}}});
  QTest::qWait(20);
  EXPECT_TRUE(logs.contains("Failed to parse reminder notification data"));
}

}  // namespace
}  // namespace meridale
