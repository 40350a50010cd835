/*
 * Checks that a push reaches a device over the socket its document store already holds. The
 * fixture plays the rest of the world by HTTP: it registers the device's token, writes a reminder
 * that names that token, then cancels it, which makes the server send one push. The message comes
 * up through the store's connection to the messaging object, where the tests count it. One test
 * pushes to a connected device and then reconnects it, the other pushes while its network is
 * disabled.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/document_store/tests/document_store_backends.h"
#include "platform/messaging/remote_messaging.h"
#include "platform/messaging/tests/permission_only_notifications.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using nlohmann::ordered_json;

// Device B: its store, whose socket carries its messaging's mail.
struct PushedDevice {
  PushedDevice(test::RemoteBackend& backend, const QString& folder)
      : store(backend.makeStore(folder + "/client.sqlite")),
        messaging({.devicePath = folder + "/messaging.sqlite",
                   .notifications = &permission,
                   .isActive = [] { return true; }},
                  connection()) {}
  RemoteDeviceConnection& connection() {
    // The cast holds because RemoteBackend makes every store here as a RemoteDocumentStore.
    return static_cast<RemoteDocumentStore&>(*store).connection();
  }

  // Members are built in this order: messaging takes a pointer to permission and the connection
  // inside store, so both must come before it, and they outlive it on destruction.
  test::PermissionOnlyNotifications permission;
  std::unique_ptr<DocumentStore> store;
  RemoteMessaging messaging;
};

class RemotePushTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_backend.signIn(0);
    m_me = m_backend.account(0);
    m_idToken = m_backend.idToken(0);
  }
  int port() const { return m_backend.serverPort(); }
  // A reminder scheduled on `token`'s device, cancelled from elsewhere: one push to it.
  void cancelReminderOn(const std::string& token, const std::string& reminder) {
    // Static, so the number keeps growing across tests that share the clientId "elsewhere": the
    // first call sends 1, the next 2. A repeated number could be taken for a replay of an earlier
    // write.
    static long long sequence = 0;
    ASSERT_EQ(post(port(), "/v1/documents/write",
                   {{"clientId", "elsewhere"},
                    {"sequence", ++sequence},
                    {"write",
                     {{"kind", "set"},
                      {"collection", "reminders"},
                      {"id", reminder},
                      {"data", {{"userId", m_me}, {"scheduledLocallyBy", {token}}}}}}},
                   m_idToken)
                  .status,
              200);
    ASSERT_EQ(post(port(), "/v1/app/reminders/cancel", {{"reminderId", reminder}}, m_idToken)
                  .body["sent"],
              1);
  }
  // Makes B's token and registers it, as the notifications service does after sign-in.
  std::string registeredToken(PushedDevice& device) {
    const auto token = test::runTask(device.messaging.getToken());
    EXPECT_TRUE(token);
    EXPECT_EQ(post(port(), "/v1/app/notifications/register", {{"token", *token}}, m_idToken).status,
              200);
    return *token;
  }
  static std::string reminderOf(const QVariant& message) {
    // The payload is JSON text inside the message's "data" entry, so it is parsed a second time
    // here.
    return ordered_json::parse(message.value<RemoteMessage>().data["data"].get<std::string>())
        .value("reminderId", "");
  }

  QTemporaryDir m_folder{test::tempRoot() + "/push-XXXXXX"};
  test::RemoteBackend m_backend{test::sharedCloudServer().port()};
  std::string m_me;
  std::string m_idToken;
};

TEST_F(RemotePushTest, APushForTheDeviceReachesItsMessagingOverTheSocketOnce) {
  PushedDevice b(m_backend, m_folder.path());
  ASSERT_TRUE(m_backend.waitOnline(*b.store));
  // Both spies are set up before the token is made, so neither signal can slip by unseen.
  QSignalSpy arrived(&b.messaging, &MessagingService::foregroundMessage);
  // The token is made after the socket said hello: the socket says hello again with it.
  QSignalSpy reconnected(&b.connection(), &RemoteDeviceConnection::ready);
  const std::string token = registeredToken(b);
  ASSERT_TRUE(test::runUntil([&] { return reconnected.size() >= 1; }, test::kStoreWaitMs));

  cancelReminderOn(token, m_me + "-r1");
  ASSERT_TRUE(test::runUntil([&] { return arrived.size() == 1; }, test::kStoreWaitMs));
  EXPECT_EQ(reminderOf(arrived[0][0]), m_me + "-r1");

  // Confirmed: the server sends nothing again on a new connection.
  test::runUntil([] { return false; }, 200);
  // Counts pushes at the connection, beneath messaging, so a repeat shows even if messaging does
  // not announce it.
  QSignalSpy sentAgain(&b.connection(), &RemoteDeviceConnection::pushArrived);
  b.connection().reconnect();
  ASSERT_TRUE(m_backend.waitOnline(*b.store));
  // The condition never holds, so this just runs the event loop for 300 ms, giving a repeat time
  // to arrive.
  test::runUntil([] { return false; }, 300);
  EXPECT_EQ(sentAgain.size(), 0);
  EXPECT_EQ(arrived.size(), 1);
}

TEST_F(RemotePushTest, APushForAnOfflineDeviceWaitsForItsNextConnection) {
  PushedDevice b(m_backend, m_folder.path());
  const std::string token = registeredToken(b);
  ASSERT_TRUE(m_backend.waitOnline(*b.store));
  b.store->disableNetwork();
  QSignalSpy arrived(&b.messaging, &MessagingService::foregroundMessage);

  cancelReminderOn(token, m_me + "-r2");
  test::runUntil([] { return false; }, 200);
  EXPECT_EQ(arrived.size(), 0);
  b.store->enableNetwork();
  ASSERT_TRUE(test::runUntil([&] { return arrived.size() == 1; }, test::kStoreWaitMs));
  EXPECT_EQ(reminderOf(arrived[0][0]), m_me + "-r2");
}

}  // namespace
}  // namespace meridale
