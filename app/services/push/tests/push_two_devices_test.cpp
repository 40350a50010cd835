// Two devices of one user: this process (A) with the application server, and a peer process
// (B) over the same cloud folder whose notifications go to a notification server of this test.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include "app/services/reminders/tests/two_devices_fixture.h"
#include "platform/notifications/notification_store.h"
#include "platform/notifications/tests/fake_notification_server.h"
#include "platform/notifications/tests/private_session_bus.h"
#include "tests/support/run_task.h"
#include "tests/support/test_time_scale.h"
#include "tests/support/zone_fixtures.h"

namespace meridale {
namespace {

using ordered_json = nlohmann::ordered_json;

// Waits of the peer; a push crosses in well under one of them.
constexpr int kPushPeerWaitMs = 3000;

// Device B: the lines it printed, its token and its notifications' store.
class PushPeer {
 public:
  // Gives the peer its own data and configuration folders, so that its notification store stays
  // apart from this process, and points it at the test's bus. It then blocks until the peer
  // reports itself started. Without a ready line of exactly three parts, token and storePath stay
  // empty.
  PushPeer(const QString& cloud, const QString& data, const char* mode, const QString& bus) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", data + "/share");
    env.insert("XDG_CONFIG_HOME", data + "/config");
    env.insert("DBUS_SESSION_BUS_ADDRESS", bus);
    m_process.setProcessEnvironment(env);
    m_process.start(MERIDALE_PUSH_PEER, {cloud, data, mode, "ann@example.org", "secret1"});
    EXPECT_TRUE(m_process.waitForStarted());
    const QList<QByteArray> ready = awaitLine("ready ", 10000 * test::kTimeScale).split(' ');
    if (ready.size() == 3) {
      token = ready[1].toStdString();
      storePath = QString::fromUtf8(ready[2]);
    }
  }
  ~PushPeer() {
    // The peer quits when its stdin closes, so this asks it to end by itself; it is killed only if
    // it has not done so after five seconds.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) m_process.kill();
  }
  // The next line starting with `prefix`; other lines are kept for later.
  QByteArray awaitLine(const QByteArray& prefix, int timeoutMs = kPushPeerWaitMs) {
    // Lines already kept are searched before more are read, and the text may stand anywhere in a
    // line, so other output in front of it does no harm. A found line is removed, so waiting twice
    // for the same text needs two such lines. On timeout the result is empty.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
        if (!it->contains(prefix)) continue;
        QByteArray line = *it;
        m_lines.erase(it);
        return line;
      }
      if (waited.elapsed() > timeoutMs) return {};
      pump();
    }
  }
  // Reads what B printed and lets this thread's notification server answer B.
  void pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    m_process.waitForReadyRead(20);
    while (m_process.canReadLine()) {
      QByteArray line = m_process.readLine().trimmed();
      // The ready line carries the token by design. Leaving it out of m_printed lets a test check
      // that the token appears nowhere else in the output.
      if (!line.startsWith("ready ")) m_printed += line + '\n';
      m_lines.push_back(std::move(line));
    }
  }
  ordered_json listed() {
    // The peer answers any input with its list. The first seven characters, "listed ", are cut off
    // before parsing, and with exceptions turned off a missing answer gives a discarded value.
    m_process.write("listed\n");
    return ordered_json::parse(awaitLine("listed ").mid(7).toStdString(), nullptr, false);
  }
  const QByteArray& printed() const { return m_printed; }

  std::string token;
  QString storePath;

 private:
  QProcess m_process;
  std::vector<QByteArray> m_lines;
  QByteArray m_printed;
};

struct PushTwoDevicesTest : test::TwoDevicesFixture {
  PushTwoDevicesTest() : TwoDevicesFixture("push-devices") {}

  // The target is counted from the real clock: 60 minutes become 3,600,000 ms from now.
  ReminderRequest request(std::int64_t inMinutes) const {
    return {.displayTimeZone = "Europe/Lisbon",
            .note = "Bring the map",
            .target = {QDateTime::currentMSecsSinceEpoch() + inMinutes * 60'000,
                       test::zone("Europe/Lisbon")},
            .title = "Call Ana"};
  }
  Reminder created(std::int64_t inMinutes) {
    return test::runTask(service->createReminder(request(inMinutes), std::nullopt))->reminder;
  }
  std::optional<Reminder> listedHere(const std::string& id) const {
    for (const Reminder& r : *service->reminders())
      if (r.id == id) return r;
    return std::nullopt;
  }
  // Judged from this device's own list, so it turns true only after the other device's entry has
  // come back through the cloud.
  bool scheduledByBoth(const std::string& id) const {
    const std::optional<Reminder> listed = listedHere(id);
    return listed && listed->scheduledLocallyBy.size() == 2;
  }
  // B scheduled `reminder` as its reminders service would: recorded in the cloud, and a
  // notification of it both waiting in B's store and shown on the desktop.
  uint scheduleOnB(PushPeer& b, const Reminder& reminder) {
    // The union adds B's token beside the entry already there, where a plain write would replace
    // it.
    test::runTask(documents->update(
        "reminders", reminder.id,
        {FieldUpdate::arrayUnion({"scheduledLocallyBy"}, ordered_json::array({b.token}))}));
    // Waits until this device lists both, so that a following cancellation or edit starts from a
    // reminder that names B.
    EXPECT_TRUE(QTest::qWaitFor([&] { return scheduledByBoth(reminder.id); }, kPushPeerWaitMs));
    const int id = LocalNotificationScheduler::notificationIdFor(reminder.id);
    const QString payload =
        QString::fromStdString(LocalNotificationScheduler::encodePayload(reminder));
    NotificationStore store(b.storePath);
    store.putRequest({.request = {.id = id, .title = "Call Ana", .payload = payload},
                      .fireAtMs = reminder.fireAtMs});
    // The returned server id is kept in B's store beside the notification id. That link lets B
    // find the right desktop notification to close.
    const uint serverId = desktop->Notify("Meridale", 0, "", "Call Ana", "", {}, {}, -1);
    store.putShown({.id = id, .serverId = serverId, .payload = payload});
    return serverId;
  }
  bool withdrawnOnB(PushPeer& b, const Reminder& reminder, uint serverId) {
    const int id = LocalNotificationScheduler::notificationIdFor(reminder.id);
    // All three traces must go: the waiting request, the record of the shown notification and the
    // desktop notification itself. The store is expected to be wholly empty of requests, so only
    // one reminder may be waiting on B at a time. A second close of the same id would make the
    // count 2 and fail the wait.
    return QTest::qWaitFor(
        [&] {
          // B's calls are answered on this thread, so without pumping in each round its close
          // request could go unanswered.
          b.pump();
          NotificationStore store(b.storePath);
          return store.requests().empty() && !store.shownById(id) &&
                 std::ranges::count(desktop->closed, serverId) == 1;
        },
        kPushPeerWaitMs);
  }

  // Declared before the server that connects to it, so the bus is destroyed after that server.
  test::PrivateSessionBus bus;
  std::unique_ptr<test::FakeNotificationServer> desktop;
};

TEST_F(PushTwoDevicesTest, CancelAndEditMakeTheBackgroundWorkerWithdrawTheNotification) {
  ASSERT_TRUE(bus.isRunning());
  desktop = std::make_unique<test::FakeNotificationServer>(bus.connect());
  PushPeer b(cloud(), dir.path() + "/b", "background", bus.address());
  // An empty token means that the peer never got ready, and nothing after this could work.
  ASSERT_EQ(b.token.size(), 20u);
  bind(b.token);
  bind(*test::runTask(messaging->getToken()));

  const Reminder cancelled = created(60);
  // In background mode the peer has no reminders service, so its schedule has to be put in place
  // by hand.
  const uint cancelledOnDesktop = scheduleOnB(b, cancelled);
  test::runTask(service->cancelReminder(cancelled.id));
  EXPECT_TRUE(withdrawnOnB(b, cancelled, cancelledOnDesktop));
  EXPECT_FALSE(b.awaitLine("Cancelled a local reminder on request from another device.").isEmpty());

  const Reminder edited = created(90);
  const uint editedOnDesktop = scheduleOnB(b, edited);
  // Uses the listed copy because the one returned at creation predates B's entry in
  // scheduledLocallyBy.
  test::runTask(service->updateReminder(*listedHere(edited.id), request(120)));
  EXPECT_TRUE(withdrawnOnB(b, edited, editedOnDesktop));
  // The first such line was removed by the earlier wait, so this one must come from the edit.
  EXPECT_FALSE(b.awaitLine("Cancelled a local reminder on request from another device.").isEmpty());

  // Title, note and token must not appear in anything B printed after its ready line.
  for (const char* text : {"Call Ana", "Bring the map", b.token.c_str()})
    EXPECT_FALSE(b.printed().contains(text)) << text;
}

TEST_F(PushTwoDevicesTest, InFrontTheForegroundHandlerKeepsAnEditedReminderAtItsNewTime) {
  ASSERT_TRUE(bus.isRunning());
  desktop = std::make_unique<test::FakeNotificationServer>(bus.connect());
  PushPeer b(cloud(), dir.path() + "/b", "active", bus.address());
  bind(b.token);
  bind(*test::runTask(messaging->getToken()));

  const Reminder reminder = created(60);
  // Here B runs its own reminders service, so it schedules the reminder without help from the
  // test.
  ASSERT_TRUE(QTest::qWaitFor([&] { return scheduledByBoth(reminder.id); }, kPushPeerWaitMs))
      << "B scheduled it and said so";
  const Reminder edited =
      test::runTask(service->updateReminder(*listedHere(reminder.id), request(120)))->reminder;
  // Seeing the withdrawal first rules out that the new time is checked before the cancellation
  // push has been handled.
  EXPECT_FALSE(b.awaitLine("Cancelled a local reminder on request from another device.").isEmpty());
  // Each round asks B afresh and reads its store. There must be exactly one request, at the edited
  // time, so neither a leftover at 60 minutes nor a lost notification passes.
  const auto atNewTime = [&] {
    NotificationStore store(b.storePath);
    const auto requests = store.requests();
    const ordered_json listed = b.listed();
    return requests.size() == 1 && requests[0].fireAtMs == edited.fireAtMs && listed.size() == 1 &&
           listed[0]["fireAtMs"] == edited.fireAtMs;
  };
  EXPECT_TRUE(QTest::qWaitFor(atNewTime, kPushPeerWaitMs));
}

}  // namespace
}  // namespace meridale
