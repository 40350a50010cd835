#include "platform/messaging/embedded_messaging.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

// The device's answer and whether a notification server answers, as the test sets them.
class PermissionOnly : public LocalNotifications {
 public:
  QCoro::Task<> initialize(TapCallback) override { co_return; }
  QCoro::Task<> scheduleAt(int, qint64, NotificationContent) override { co_return; }
  QCoro::Task<> show(int, NotificationContent) override { co_return; }
  QCoro::Task<> cancel(int) override { co_return; }
  QCoro::Task<std::vector<PendingNotificationRequest>> pendingRequests() override { co_return {}; }
  QCoro::Task<std::optional<NotificationLaunchDetails>> launchDetails() override {
    co_return std::nullopt;
  }
  QCoro::Task<std::optional<bool>> areEnabled() override {
    co_return answer == NotificationPermission::allowed;
  }
  QCoro::Task<bool> requestPermission() override {
    if (server && answer == NotificationPermission::notAsked)
      answer = NotificationPermission::allowed;
    co_return answer == NotificationPermission::allowed;
  }
  NotificationPermission permission() override { return answer; }
  void setPermission(NotificationPermission p) override { answer = p; }
  QCoro::Task<bool> hasNotificationServer() override { co_return server; }

  NotificationPermission answer = NotificationPermission::notAsked;
  bool server = true;
};

struct EmbeddedMessagingTest : ::testing::Test {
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
  PermissionOnly permission;
};

TEST_F(EmbeddedMessagingTest, TheDeviceTokenIsKeptUntilDeletedThenRenewed) {
  auto messaging = device("a");
  const auto token = test::runTask(messaging->getToken());
  ASSERT_TRUE(token);
  EXPECT_EQ(token->size(), 20u);
  const auto apns = test::runTask(messaging->getAPNSToken());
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
  ASSERT_TRUE(EmbeddedMessaging::send(hubPath(), tokenA, {{"data", "while closed"}}));
  a = device("a");
  QSignalSpy afterStart(a.get(), &MessagingService::foregroundMessage);
  ASSERT_TRUE(afterStart.wait(500));
  EXPECT_EQ(afterStart[0][0].value<RemoteMessage>().data["data"], "while closed");
  QTest::qWait(100);
  EXPECT_EQ(afterStart.size(), 1) << "removed once handled";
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
  for (const auto& c : cases) {
    permission.answer = c.answer;
    permission.server = c.server;
    const auto settings = test::runTask(messaging->getNotificationSettings());
    EXPECT_EQ(settings.authorizationStatus, c.status) << toString(c.status);
    EXPECT_EQ(settings.permanentlyDenied, c.permanently);
  }
  permission.answer = NotificationPermission::notAsked;
  permission.server = true;
  EXPECT_EQ(test::runTask(messaging->requestPermission()).authorizationStatus,
            AuthorizationStatus::authorized);
}

}  // namespace
}  // namespace meridale
