// Two devices of one user: this process (A) and a peer process (B), each with its own data
// folder over one cloud folder, with A's application server between them.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTest>

#include "app/services/reminders/tests/two_devices_fixture.h"
#include "tests/support/run_task.h"
#include "tests/support/test_time_scale.h"
#include "tests/support/zone_fixtures.h"

namespace meridale {
namespace {

// Stretched by the time scale so that slow machines get longer; the 2 s named in the messages hold
// for a scale of 1.
constexpr int kPeerWaitMs = 2000 * test::kTimeScale;

// Device B: lines it printed, and its pending notifications on request.
class RemindersPeer {
 public:
  // Starts B over the shared cloud folder with a data folder of its own, signing in to the account
  // the fixture has created. Its "ready " line carries its device token, and without that line the
  // token stays empty.
  RemindersPeer(const QString& cloud, const QString& data) {
    m_process.start(MERIDALE_REMINDERS_PEER, {cloud, data, "ann@example.org", "secret1"});
    EXPECT_TRUE(m_process.waitForStarted());
    const QByteArray ready = awaitLine("ready ", 10000 * test::kTimeScale);
    token = ready.mid(6).toStdString();
  }
  ~RemindersPeer() {
    // The end of its input is the peer's signal to finish; it is killed only if it has not done so
    // within 5 s.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) m_process.kill();
  }
  // The next line starting with `prefix`; earlier lines of other kinds are kept.
  QByteArray awaitLine(const QByteArray& prefix, int timeoutMs = kPeerWaitMs) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
      // Kept lines are searched before the time is checked, so a line read in the last round still
      // counts. On a timeout the result is empty.
      for (auto it = m_lines.begin(); it != m_lines.end(); ++it) {
        if (!it->startsWith(prefix)) continue;
        QByteArray line = *it;
        m_lines.erase(it);
        return line;
      }
      if (waited.elapsed() > timeoutMs) return {};
      // Waits at most 50 ms at a time, so that the loop gets back to the events below.
      if (m_process.canReadLine() || m_process.waitForReadyRead(50)) {
        while (m_process.canReadLine()) m_lines.push_back(m_process.readLine().trimmed());
      }
      // Device A's service and its application server live in this process. Without this they
      // would stand still during the wait, and B could be waiting for them.
      QCoreApplication::processEvents();
    }
  }
  // Parses without exceptions, so an unanswered request gives a discarded value instead of
  // throwing.
  nlohmann::ordered_json pending() {
    m_process.write("pending\n");
    const QByteArray line = awaitLine("pending ");
    return nlohmann::ordered_json::parse(line.mid(8).toStdString(), nullptr, false);
  }
  // Asks until `test` holds for the pending list, for up to 2 s.
  template <class Test>
  bool pendingSoon(Test test) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < kPeerWaitMs) {
      if (test(pending())) return true;
      // Waits with the event loop running, so A's side moves on between two questions.
      QTest::qWait(50);
    }
    return false;
  }

  std::string token;

 private:
  QProcess m_process;
  // Lines read but not yet asked for, such as a "push " line that arrives while a "pending "
  // answer is awaited.
  std::vector<QByteArray> m_lines;
};

struct RemindersTwoDevicesTest : test::TwoDevicesFixture {
  RemindersTwoDevicesTest() : TwoDevicesFixture("reminders-devices") {}

  // Counts from the real clock, because both processes run on it.
  ReminderRequest request(std::int64_t inMinutes) const {
    return {.displayTimeZone = "Europe/Lisbon",
            .target = {QDateTime::currentMSecsSinceEpoch() + inMinutes * 60'000,
                       test::zone("Europe/Lisbon")},
            .title = "Call Ana"};
  }
  bool listedWithBothDevices(const std::string& id) {
    for (const Reminder& r : *service->reminders())
      if (r.id == id && r.scheduledLocallyBy.size() == 2) return true;
    return false;
  }
};

TEST_F(RemindersTwoDevicesTest, CreateEditAndCancelReachTheOtherDevice) {
  RemindersPeer b(cloud(), dir.path() + "/b");
  ASSERT_EQ(b.token.size(), 20u);
  // Both tokens are registered before the first reminder, so the server can reach either device
  // when the edit is sent.
  bind(b.token);
  bind(*test::runTask(messaging->getToken()));

  const Reminder created =
      test::runTask(service->createReminder(request(60), std::nullopt))->reminder;
  EXPECT_TRUE(b.pendingSoon([&](const nlohmann::ordered_json& pending) {
    return pending.size() == 1 && pending[0]["id"] == created.id;
  })) << "listed and pending on B within 2 s";
  // The edit below must not start earlier: A asks the server to tell others only once another
  // device is listed on the reminder.
  ASSERT_TRUE(QTest::qWaitFor([&] { return listedWithBothDevices(created.id); }, kPeerWaitMs))
      << "B recorded that it scheduled it";

  // Takes the reminder from the current list, because `created` was returned before B had added
  // itself.
  const Reminder edited =
      test::runTask(service->updateReminder(
                        *std::find_if(service->reminders()->begin(), service->reminders()->end(),
                                      [&](const Reminder& r) { return r.id == created.id; }),
                        request(90)))
          ->reminder;
  EXPECT_FALSE(b.awaitLine("push ").isEmpty()) << "B was told to withdraw its notification";
  EXPECT_TRUE(b.pendingSoon([&](const nlohmann::ordered_json& pending) {
    return pending.size() == 1 && pending[0]["fireAtMs"] == edited.fireAtMs;
  })) << "exactly one request, at the new time";
  // One for the edit: creating the reminder asked the server for nothing.
  EXPECT_EQ(cancelRequests, 1);

  test::runTask(service->cancelReminder(created.id));
  EXPECT_TRUE(b.pendingSoon([](const nlohmann::ordered_json& pending) { return pending.empty(); }))
      << "withdrawn at B's next snapshot";
}

}  // namespace
}  // namespace meridale
