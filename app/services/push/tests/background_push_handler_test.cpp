/*
 * Runs the background handler on fresh threads and checks what it leaves behind. The fixture
 * stores a current user and one scheduled notification, runOnFreshWorker feeds messages to the
 * handler and gathers log and console text, and the tests compare that text and the notification
 * store with what they expect.
 */
#include "app/services/push/background_push_handler.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QThread>

#include "app/services/push/tests/push_fixture.h"
#include "app/services/reminders/local_notification_scheduler.h"
#include "packages/vell_storage_shared_preferences/preferences_store.h"
#include "platform/notifications/notification_store.h"
#include "tests/support/stdout_capture.h"

namespace meridale {
namespace {

using ordered_json = nlohmann::ordered_json;

// Adjacent raw strings join into one JSON object, which the test parses before placing it in the
// widget payload.
const char* const kWidgetEntity =
    R"({"owner":"ann","users":["ann"],"roles":{"ann":"owner"},"teams":[],"public":false,)"
    R"("invitations":{},"id":"e1","name":"Ann","colorKey":null,"iconKey":null,"photoUrl":null,)"
    R"("associations":[],"userLocation":{"type":"timezone","latitude":null,"longitude":null,)"
    R"("timezone":"Europe/Paris"},"photoSource":"icon","nameSource":"custom"})";

// What the worker printed: its log lines (message and data) and its console output.
struct WorkerOutput {
  // Each line is the message, the dumped data and the error text, separated by spaces.
  std::vector<std::string> lines;
  std::string console;

  // Matches the start only, since data and error text follow the message on the line.
  bool has(const std::string& message) const {
    return std::ranges::any_of(lines, [&](const std::string& l) { return l.starts_with(message); });
  }
  // Looks in the console and the log alike, so a negative check covers both outputs.
  bool mentions(const std::string& text) const {
    return console.find(text) != std::string::npos ||
           std::ranges::any_of(
               lines, [&](const std::string& l) { return l.find(text) != std::string::npos; });
  }
};

// Runs the handler for each message on a thread of its own that starts with nothing set up,
// as the messaging layer's worker does.
WorkerOutput runOnFreshWorker(std::vector<RemoteMessage> messages) {
  WorkerOutput output;
  test::StdoutCapture console;
  // The lambda captures locals by reference, which holds because wait() below returns before they
  // go out of scope.
  std::unique_ptr<QThread> worker(QThread::create([&] {
    test::LogCapture logs(false);
    for (RemoteMessage& message : messages)
      test::runTask(firebaseMessagingBackgroundHandler(std::move(message)));
    // Turned into plain strings here because logs is destroyed when the thread's function returns.
    for (const LogEntry& entry : logs.entries) {
      const LogMessage* logged = entry.logMessage();
      output.lines.push_back(entry.message + " " +
                             (logged && logged->data ? logged->data->dump() : "") + " " +
                             (entry.error ? entry.error->text : ""));
    }
    // Closes this thread's storage before the thread ends.
    VellStorage::close();
  }));
  worker->start();
  worker->wait();
  output.console = console.text();
  return output;
}

// A stored world for the worker: "ann" as last user and one request for reminder "r1". The members
// are initialised before the constructor body runs, so it can use reminder and store although they
// are declared below it.
struct BackgroundPushHandlerTest : ::testing::Test {
  BackgroundPushHandlerTest() {
    // Only the data folder: the preferences file and the notifications' store.
    PreferencesStore().setValue("last_uid", StoredValue(QString("ann")));
    // The id and payload come from the scheduler's own helpers, so the test has no second copy of
    // their format.
    store.putRequest({.request = {.id = LocalNotificationScheduler::notificationIdFor("r1"),
                                  .title = "Call Ana",
                                  .payload = QString::fromStdString(
                                      LocalNotificationScheduler::encodePayload(reminder))},
                      .fireAtMs = reminder.fireAtMs});
  }
  // Clears the preferences so that "last_uid" does not carry over into another test.
  ~BackgroundPushHandlerTest() override { PreferencesStore().clear(); }

  // 3'600'000 ms is one hour, which keeps the reminder in the future while the test runs.
  const Reminder reminder =
      test::sampleReminder("r1", QDateTime::currentMSecsSinceEpoch() + 3'600'000);
  NotificationStore store{QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                          "/notifications.sqlite"};
};

TEST_F(BackgroundPushHandlerTest, AFreshWorkerWithdrawsTheNotificationAndPrintsNoText) {
  ordered_json shown = test::reminderPayload("r2", "ann", test::sampleReminder("r2", 1));
  shown["token"] = "device-token-secret";
  const WorkerOutput out = runOnFreshWorker(
      {test::pushMessage(test::cancelPayload("r1", "ann")), test::pushMessage(shown)});

  // The seeded "r1" request is gone, and showing "r2" at once left no request in its place.
  EXPECT_TRUE(store.requests().empty());
  EXPECT_TRUE(out.has("Cancelled a local reminder on request from another device."));
  EXPECT_TRUE(out.has("Done!"));
  EXPECT_NE(out.console.find("Received FCM notification in background:"), std::string::npos);
  // The first two are the title and body that reminderPayload puts in the push; the third is the
  // token added above.
  for (const char* text : {"Call Ana", "About lunch", "device-token-secret"})
    EXPECT_FALSE(out.mentions(text)) << text;
}

TEST_F(BackgroundPushHandlerTest, RefusalsAndSkipsEndInTheirOwnLines) {
  ordered_json widget{{"type", "widget-update"}, {"userId", "ann"}};
  widget["action"] = {{"action", "update-entity"}, {"entity", ordered_json::parse(kWidgetEntity)}};
  // The number 7 is neither an object nor text, so pushPayloadObject throws with the background
  // wording.
  const WorkerOutput number = runOnFreshWorker({RemoteMessage{.data = {{"data", 7}}}});
  EXPECT_TRUE(number.has("Error in background handler"));
  EXPECT_TRUE(number.mentions("Invalid data format"));

  const WorkerOutput skipped = runOnFreshWorker({test::pushMessage(widget)});
  EXPECT_TRUE(
      skipped.has("Widget update notifications are only supported on Android and iOS. Skipping."));
  // The skip must not be followed by the line that the handled messages in the test above end
  // with.
  EXPECT_FALSE(skipped.has("Done!"));
  // The one request is the "r1" seeded by the constructor.
  EXPECT_EQ(store.requests().size(), 1u) << "nothing else was touched";
}

}  // namespace
}  // namespace meridale
