/*
 * Tests embedded messaging end to end over real SQLite files in a temporary folder. The fixture
 * builds devices that share one hub but keep their own device file, so making one again under the
 * same name stands for a restart. Messages enter through the static send and are observed through
 * signal spies, a background handler or the output of a second process. Delivery needs the event
 * loop, so the tests wait on spies or conditions instead of checking straight after a send.
 */
#include "platform/messaging/embedded_messaging.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <atomic>

#include "packages/vell_logger/vell_logger.h"
#include "platform/messaging/tests/permission_only_notifications.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

struct EmbeddedMessagingTest : ::testing::Test {
  // active is fixed for the device's life: true sends messages to the foreground signal, false to
  // the background handler if one is set.
  std::unique_ptr<EmbeddedMessaging> device(const QString& name, bool active = true,
                                            bool withholdApns = false) {
    return std::make_unique<EmbeddedMessaging>(
        EmbeddedMessaging::Options{.hubPath = hubPath(),
                                   .devicePath = dir.path() + "/" + name + ".sqlite",
                                   .notifications = &permission,
                                   .pollIntervalMs = 20,
                                   .withholdApnsToken = withholdApns,
                                   .isActive = [active] { return active; }});
  }
  QString hubPath() const { return dir.path() + "/cloud/push_hub.sqlite"; }

  QTemporaryDir dir{test::tempRoot() + "/messaging-XXXXXX"};
  // Devices keep a pointer to this, so it must outlive them; they are locals of the test bodies,
  // which end before the fixture does.
  test::PermissionOnlyNotifications permission;
};

TEST_F(EmbeddedMessagingTest, TheDeviceTokenIsKeptUntilDeletedThenRenewed) {
  auto messaging = device("a");
  const auto token = test::runTask(messaging->getToken());
  ASSERT_TRUE(token);
  EXPECT_EQ(token->size(), 20u);
  const auto apns = test::runTask(messaging->getAPNSToken());
  // The new object is built before the old one is destroyed, so for a moment both have the same
  // files open.
  messaging = device("a");
  EXPECT_EQ(test::runTask(messaging->getToken()), token) << "kept across restarts";
  EXPECT_EQ(test::runTask(messaging->getAPNSToken()), apns);

  QSignalSpy refreshes(messaging.get(), &MessagingService::tokenRefreshed);
  test::runTask(messaging->deleteToken());
  EXPECT_FALSE(EmbeddedMessaging::send(hubPath(), *token, {{"data", "x"}})) << "mailbox gone";
  ASSERT_TRUE(refreshes.wait(2000));
  EXPECT_NE(refreshes[0][0].toString().toStdString(), *token);
  EXPECT_EQ(test::runTask(messaging->getToken()), refreshes[0][0].toString().toStdString());
}

// The hub only holds messages on their way: a damaged one is set aside, once.
TEST_F(EmbeddedMessagingTest, ADamagedHubIsSetAsideAndMessagesFlowAgain) {
  QDir().mkpath(dir.path() + "/cloud");
  QFile file(hubPath());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // 8192 bytes of 'x' lack the SQLite file header, so the hub cannot be opened as a database.
  file.write(QByteArray(8192, 'x'));
  file.close();
  test::LogCapture log(false);
  auto messaging = device("a");
  const auto token = test::runTask(messaging->getToken());
  ASSERT_TRUE(token);
  QSignalSpy received(messaging.get(), &MessagingService::foregroundMessage);
  EXPECT_TRUE(EmbeddedMessaging::send(hubPath(), *token, {{"data", "x"}}));
  EXPECT_TRUE(received.wait(2000));
  // A second start finds the renewed hub intact, so the count below stays at 1.
  messaging = device("a");
  EXPECT_TRUE(QFile::exists(hubPath() + ".corrupt-1"));
  EXPECT_EQ(
      log.at(LogLevel::warning).count("Set aside a damaged push hub database; starting a new one."),
      1);
}

TEST_F(EmbeddedMessagingTest, WithoutAnAppleTokenTheTokenIsNotSet) {
  auto messaging = device("a", true, true);
  EXPECT_EQ(test::runTask(messaging->getAPNSToken()), std::nullopt);
  const auto failure = test::failureAs<MessagingError>(test::failureOf(messaging->getToken()));
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code(), "apns-token-not-set");
}

TEST_F(EmbeddedMessagingTest, MessagesReachTheRightDeviceAndWaitForIt) {
  auto a = device("a");
  const std::string tokenA = *test::runTask(a->getToken());
  auto b = device("b", false);
  const std::string tokenB = *test::runTask(b->getToken());
  std::vector<RemoteMessage> background;
  b->onBackgroundMessage([&](RemoteMessage m) -> QCoro::Task<> {
    background.push_back(std::move(m));
    co_return;
  });
  QSignalSpy foregroundA(a.get(), &MessagingService::foregroundMessage);
  QSignalSpy foregroundB(b.get(), &MessagingService::foregroundMessage);

  ASSERT_TRUE(EmbeddedMessaging::send(hubPath(), tokenA, {{"data", R"({"type":"reminder"})"}}));
  ASSERT_TRUE(foregroundA.wait(500));
  EXPECT_EQ(foregroundA[0][0].value<RemoteMessage>().data["data"], R"({"type":"reminder"})");
  ASSERT_TRUE(EmbeddedMessaging::send(hubPath(), tokenB, {{"data", "for b"}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return background.size() == 1; }, 500));
  EXPECT_EQ(foregroundB.size(), 0) << "b is not in front";
  EXPECT_EQ(foregroundA.size(), 1);

  a.reset();
  // The mailbox row outlives the object, so send still finds the token and queues the message.
  ASSERT_TRUE(EmbeddedMessaging::send(hubPath(), tokenA, {{"data", "while closed"}}));
  a = device("a");
  // In time although the device already exists: its first poll is queued and runs only once wait
  // starts the event loop. The token comes from the device file, without getToken.
  QSignalSpy afterStart(a.get(), &MessagingService::foregroundMessage);
  ASSERT_TRUE(afterStart.wait(500));
  EXPECT_EQ(afterStart[0][0].value<RemoteMessage>().data["data"], "while closed");
  // Five times the 20 ms polling interval, giving a repeated delivery time to show.
  QTest::qWait(100);
  EXPECT_EQ(afterStart.size(), 1) << "removed once handled";
}

TEST_F(EmbeddedMessagingTest, InTheBackgroundAWorkerHandlesOneAtATimeAndRemovesEachAfter) {
  // Atomic, as the handler changes these on the worker's thread while the test reads them here.
  std::atomic<int> running = 0;
  std::atomic<int> overlaps = 0;
  std::atomic<int> handled = 0;
  std::atomic<bool> onMainThread = false;
  std::atomic<bool> release = false;
  QThread* const mainThread = QThread::currentThread();
  auto b = device("b", false);
  const std::string token = *test::runTask(b->getToken());
  b->onBackgroundMessage([&](RemoteMessage m) -> QCoro::Task<> {
    // The worker's failure line without a stack trace, which is slow to capture.
    VellLogger::init(LogMode::silent, false);
    if (QThread::currentThread() == mainThread) onMainThread = true;
    // Above 1 only if a second handler starts while the first is still suspended below.
    if (++running > 1) ++overlaps;
    while (!release) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    --running;
    // Counted before the throw, so the failing message is part of the 2 awaited below.
    ++handled;
    if (m.data["data"] == "fails") throw std::runtime_error("handler broke");
  });
  SqliteDatabase hub(hubPath(), [](const std::string& e) { throw std::runtime_error(e); });
  const auto waiting = [&] {
    SqliteStatement count(hub, "SELECT COUNT(*) FROM messages");
    return count.step() ? count.integer(0) : -1;
  };

  QSignalSpy finished(b.get(), &MessagingService::backgroundMessageHandled);
  ASSERT_TRUE(EmbeddedMessaging::send(hubPath(), token, {{"data", "fails"}}));
  ASSERT_TRUE(EmbeddedMessaging::send(hubPath(), token, {{"data", "second"}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return running == 1; }, 1000));
  // Time for the second message to reach the worker while release holds the first handler; if the
  // worker did not queue it, overlaps would rise here.
  QTest::qWait(100);
  EXPECT_EQ(waiting(), 2) << "kept while being handled";
  release = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return handled == 2 && waiting() == 0; }, 5000))
      << "the failing one is removed too";
  QTest::qWait(100);
  EXPECT_EQ(handled, 2) << "handed over once";
  EXPECT_EQ(finished.size(), 2);
  EXPECT_EQ(overlaps, 0);
  EXPECT_FALSE(onMainThread);
}

// A device in its own process over the same hub; it prints its token, then each message.
struct MessagingPeer {
  MessagingPeer(const QString& hub, const QString& deviceFile) {
    process.start(MERIDALE_MESSAGING_PEER, {hub, deviceFile, "20"});
    EXPECT_TRUE(process.waitForStarted());
    const QByteArray ready = nextLine();
    EXPECT_TRUE(ready.startsWith("ready ")) << ready.toStdString();
    // "ready " is 6 characters long, so the token begins at index 6.
    token = ready.mid(6).toStdString();
  }
  ~MessagingPeer() {
    // The peer is expected to end when its input closes; after 5 seconds it is killed, so a stuck
    // one cannot hold up the tests.
    process.closeWriteChannel();
    if (!process.waitForFinished(5000)) process.kill();
  }
  // Waits until a whole line is buffered. The timeout applies to each wait, not to the total; when
  // it passes with no output the result is empty, which the last check of the next test relies on.
  QByteArray nextLine(int timeoutMs = 5000) {
    while (!process.canReadLine() && process.waitForReadyRead(timeoutMs)) {
    }
    return process.readLine().trimmed();
  }
  QProcess process;
  std::string token;
};

TEST_F(EmbeddedMessagingTest, ReachesADeviceInAnotherProcessAndWaitsWhileItIsClosed) {
  const QString deviceFile = dir.path() + "/peer.sqlite";
  std::string token;
  {
    MessagingPeer peer(hubPath(), deviceFile);
    token = peer.token;
    ASSERT_EQ(token.size(), 20u);
    ASSERT_TRUE(EmbeddedMessaging::send(hubPath(), token, {{"data", "first"}}));
    EXPECT_EQ(peer.nextLine(), R"(message {"data":"first"})");
  }
  ASSERT_TRUE(EmbeddedMessaging::send(hubPath(), token, {{"data", "while closed"}}));
  // Same device file, hence the same token and mailbox. The first peer ended with its scope, so
  // the message was queued while nobody was reading.
  MessagingPeer restarted(hubPath(), deviceFile);
  EXPECT_EQ(restarted.token, token);
  EXPECT_EQ(restarted.nextLine(), R"(message {"data":"while closed"})");
  EXPECT_EQ(restarted.nextLine(300), "") << "handed over once";
}

TEST_F(EmbeddedMessagingTest, SettingsFollowTheDevicesAnswer) {
  auto messaging = device("a");
  const struct {
    NotificationPermission answer;
    bool server;
    AuthorizationStatus status;
    bool permanently;
  } cases[] = {
      {NotificationPermission::notAsked, true, AuthorizationStatus::notDetermined, false},
      {NotificationPermission::allowed, true, AuthorizationStatus::authorized, false},
      {NotificationPermission::turnedOff, true, AuthorizationStatus::denied, false},
      {NotificationPermission::allowed, false, AuthorizationStatus::denied, true},
  };
  // The last case shows the order of the checks: without a server the answer is permanently
  // denied, though the permission is allowed.
  for (const auto& c : cases) {
    permission.answer = c.answer;
    permission.server = c.server;
    const auto settings = test::runTask(messaging->getNotificationSettings());
    EXPECT_EQ(settings.authorizationStatus, c.status) << toString(c.status);
    EXPECT_EQ(settings.permanentlyDenied, c.permanently);
  }
  permission.answer = NotificationPermission::notAsked;
  permission.server = true;
  // Starting from notAsked, authorized can come only from settings read after the request.
  EXPECT_EQ(test::runTask(messaging->requestPermission()).authorizationStatus,
            AuthorizationStatus::authorized);
}

}  // namespace
}  // namespace meridale
