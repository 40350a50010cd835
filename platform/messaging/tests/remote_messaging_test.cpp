/*
 * Checks how received mail is handed over and confirmed, in the foreground and in the background.
 * Each test builds a device from the fixture, passes mail to `receive` by hand and watches two
 * signals: foregroundMessage for the handover and `handled` for the confirmation. Both tests send
 * one number twice, because a repeat must never be handed over a second time.
 */
#include "platform/messaging/remote_messaging.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>

#include "packages/vell_logger/vell_logger.h"
#include "platform/document_store/remote_device_connection.h"
#include "platform/messaging/tests/permission_only_notifications.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

struct RemoteMessagingTest : ::testing::Test {
  // The device keeps a pointer to the fixture's `permission`, so it must not outlive the fixture.
  // `active` is captured by value and stays fixed for the device's life.
  std::unique_ptr<RemoteMessaging> device(bool active) {
    return std::make_unique<RemoteMessaging>(
        RemoteMessaging::Options{.devicePath = dir.path() + "/device.sqlite",
                                 .notifications = &permission,
                                 .isActive = [active] { return active; }},
        connection);
  }

  // GoogleTest builds a new fixture for each test, so the device file starts out absent and no
  // mail number from another test counts as seen.
  QTemporaryDir dir{test::tempRoot() + "/remote-messaging-XXXXXX"};
  test::PermissionOnlyNotifications permission;
  // Nobody is signed in: it never connects, and the tests hand the mail over themselves.
  RemoteDeviceConnection connection{
      {.server = QUrl("http://127.0.0.1:9"),
       .currentUid = [] { return std::optional<std::string>(); },
       .idToken = [](bool) -> QCoro::Task<std::optional<std::string>> { co_return std::nullopt; },
       .clientId = "remote-messaging-test"}};
};

TEST_F(RemoteMessagingTest, MailSentAgainIsConfirmedAgainButHandedOverOnce) {
  auto messaging = device(true);
  QSignalSpy arrived(messaging.get(), &MessagingService::foregroundMessage);
  QSignalSpy handled(messaging.get(), &RemoteMessaging::handled);
  messaging->receive(7, {{"data", R"({"type":"reminder"})"}});
  messaging->receive(7, {{"data", R"({"type":"reminder"})"}});
  messaging->receive(8, {{"data", "next"}});
  // Mail 7, 7, 8 gives two handovers (7 and 8) but three confirmations. The counts are read
  // without running the event loop, so foreground mail must be handled before `receive` returns.
  ASSERT_EQ(arrived.size(), 2);
  EXPECT_EQ(arrived[0][0].value<RemoteMessage>().data["data"], R"({"type":"reminder"})");
  EXPECT_EQ(arrived[0][0].value<RemoteMessage>().messageId, "7");
  EXPECT_EQ(arrived[1][0].value<RemoteMessage>().data["data"], "next");
  ASSERT_EQ(handled.size(), 3);
  EXPECT_EQ(handled[1][0].value<qint64>(), 7) << "the repeat is confirmed, so the server drops it";
}

TEST_F(RemoteMessagingTest, InTheBackgroundMailIsConfirmedOnlyOnceHandled) {
  auto messaging = device(false);
  std::atomic<bool> release = false;
  std::atomic<int> ran = 0;
  messaging->onBackgroundMessage([&](RemoteMessage) -> QCoro::Task<> {
    // The worker's failure line without a stack trace, which is slow to capture.
    VellLogger::init(LogMode::silent, false);
    ++ran;
    while (!release) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    throw std::runtime_error("handler broke");
  });
  QSignalSpy handled(messaging.get(), &RemoteMessaging::handled);
  messaging->receive(3, {{"data", "x"}});
  // The repeat below has to arrive while the handler is still running, so wait until it has
  // started.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran == 1; }, 2000));
  messaging->receive(3, {{"data", "x"}});  // sent again while the handler runs
  // Gives a premature confirmation, or a second run of the handler, time to show up.
  QTest::qWait(50);
  EXPECT_EQ(handled.size(), 0) << "not confirmed while being handled";
  release = true;
  ASSERT_TRUE(handled.wait(2000)) << "confirmed although the handler failed";
  // Another pause, so that a late second run or second confirmation of mail 3 would be counted
  // below.
  QTest::qWait(50);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(handled.size(), 1);
}

}  // namespace
}  // namespace meridale
