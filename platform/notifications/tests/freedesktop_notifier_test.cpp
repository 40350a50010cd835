/*
 * Runs the notifier against a fake desktop server on a private D-Bus daemon, and checks how the
 * store recovers from a damaged file. Notifiers come from makeNotifier(), which gives them the
 * fixture's database file, virtual clock and list of taps. Two notifiers in one test therefore
 * share their state, which is how restarts and background workers are played. Notification time
 * moves only through advance(), while D-Bus traffic needs the real event loop, so tests alternate
 * between moving the clock and waiting.
 */
#include "platform/notifications/freedesktop_notifier.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "platform/notifications/notification_store.h"
#include "platform/notifications/tests/fake_notification_server.h"
#include "platform/notifications/tests/private_session_bus.h"
#include "tests/support/log_capture.h"
#include "tests/support/rewritten_file.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

// A fixed start, so the tests can write moments as offsets from it.
constexpr qint64 kStartMs = 1'800'000'000'000;

// The notifier's clock and timer on virtual time: the armed call runs when the test moves past it.
struct VirtualWallClock {
  // All timers of one clock share its single slot: arming one replaces whatever was armed before,
  // and isPending() reports the slot.
  struct Timer : WallClockTimer {
    explicit Timer(VirtualWallClock* clock) : clock(clock) {}
    ~Timer() override {
      // Only the timer that armed the slot clears it here. Otherwise destroying one notifier would
      // disarm the call of another still running.
      if (clock->armedBy == this) cancel();
    }
    void arm(std::chrono::milliseconds delay, std::function<void()> onFire) override {
      // Stored as an absolute moment: a delay of 500 armed at kStartMs is due at kStartMs + 500,
      // however the clock gets there.
      clock->dueAt = clock->nowMs + delay.count();
      clock->onFire = std::move(onFire);
      clock->armedBy = this;
    }
    void cancel() override {
      clock->dueAt.reset();
      clock->onFire = nullptr;
      clock->armedBy = nullptr;
    }
    bool isPending() const override { return clock->dueAt.has_value(); }
    VirtualWallClock* clock;
  };

  // Jumps straight to the new time and runs at most one call. If that call arms another moment
  // already past, it waits for the next advance().
  void advance(qint64 ms) {
    nowMs += ms;
    if (dueAt && *dueAt <= nowMs) {
      // The slot is emptied before the call runs, because the call may arm the timer again;
      // clearing it afterwards would lose the new moment.
      dueAt.reset();
      std::exchange(onFire, nullptr)();
    }
  }

  qint64 nowMs = kStartMs;
  std::optional<qint64> dueAt;
  std::function<void()> onFire;
  const Timer* armedBy = nullptr;
};

struct FreedesktopNotifierTest : ::testing::Test {
  FreedesktopNotifierTest() {
    // With no daemon the server stays null; the tests assert isRunning() first, so they stop
    // before using it.
    if (!bus.isRunning()) return;
    server = std::make_unique<test::FakeNotificationServer>(bus.connect());
  }

  // Each notifier gets its own bus connection, as a separate client would. The clock is captured
  // through the fixture, so a notifier must not outlive the test.
  std::unique_ptr<FreedesktopNotifier> makeNotifier(bool resident = true,
                                                    LocalNotifications::LateMarker late = {}) {
    auto notifier = std::make_unique<FreedesktopNotifier>(FreedesktopNotifier::Options{
        .databasePath = dir.path() + "/notifications.sqlite",
        .bus = bus.connect(),
        .resident = resident,
        .nowMs = [this] { return clock.nowMs; },
        .makeTimer = [this] { return std::make_unique<VirtualWallClock::Timer>(&clock); }});
    // Set before initialize(), because overdue requests are shown at start and have to find the
    // marker in place.
    notifier->setLateMarker(std::move(late));
    test::runTask(
        notifier->initialize([this](const NotificationResponse& r) { taps.push_back(r); }));
    return notifier;
  }
  // D-Bus replies and signals arrive through the event loop.
  bool waitFor(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }
  // For checking that nothing happened, or for letting traffic finish when there is no condition
  // to wait on.
  static void settle() { QTest::qWait(50); }

  QTemporaryDir dir{test::tempRoot() + "/notifier-XXXXXX"};
  // Declared before the server, so it is destroyed after it: the server can still unregister while
  // the daemon runs.
  test::PrivateSessionBus bus;
  std::unique_ptr<test::FakeNotificationServer> server;
  VirtualWallClock clock;
  std::vector<NotificationResponse> taps;
};

// The reminders schedule their notifications again: a damaged file is set aside, once, rather
// than refusing every request.
TEST(NotificationStoreTest, ADamagedFileIsSetAsideOnceAndANewOneTakesRequests) {
  QTemporaryDir dir{test::tempRoot() + "/notification-store-XXXXXX"};
  const QString path = dir.path() + "/notifications.sqlite";
  const NotificationStore::Request request{.request = {.id = 1, .title = "Soon"}, .fireAtMs = 5};
  // The temporary store is gone at the end of this statement, so its connection is closed before
  // the file is rewritten.
  NotificationStore(path).putRequest(request);
  // A write-ahead log left beside the file could supply good pages in place of the damaged one.
  QFile::remove(path + "-wal");
  test::rewriteFile(path, test::junkFirstPage);

  test::LogCapture log(false);
  NotificationStore store(path);
  EXPECT_TRUE(store.requests().empty());
  store.putRequest(request);
  // This third open finds a sound file, so the warning count below stays at one.
  EXPECT_EQ(NotificationStore(path).requests().size(), 1u) << "another thread's view";
  EXPECT_TRUE(QFile::exists(path + ".corrupt-1"));
  EXPECT_EQ(log.at(LogLevel::warning)
                .count("Set aside a damaged notification database; starting a new one."),
            1);
}

TEST_F(FreedesktopNotifierTest, FiresOnceAtItsMomentAndAClickIsATap) {
  ASSERT_TRUE(bus.isRunning());
  auto notifier = makeNotifier();
  test::runTask(notifier->scheduleAt(7, kStartMs + 60'000, {"Call Ana", "Lunch", "{\"p\":1}"}));
  settle();
  // One millisecond short of the moment: nothing may be shown and the request must still be
  // pending. The next step of 1 lands exactly on it.
  clock.advance(59'999);
  settle();
  EXPECT_TRUE(server->history.empty());
  EXPECT_EQ(test::runTask(notifier->pendingRequests()).size(), 1u);

  clock.advance(1);
  ASSERT_TRUE(waitFor([&] { return server->history.size() == 1; }));
  const auto& shown = server->history.front();
  EXPECT_EQ(shown.appName, "Meridale");
  EXPECT_EQ(shown.icon, "meridale");
  EXPECT_EQ(shown.summary, "Call Ana");
  EXPECT_EQ(shown.body, "Lunch");
  ASSERT_FALSE(shown.actions.isEmpty());
  EXPECT_EQ(shown.actions.front(), "default");
  EXPECT_EQ(shown.hints.value("urgency").toInt(), 1);
  EXPECT_FALSE(shown.hints.contains("suppress-sound")) << "the server's own sound plays";
  EXPECT_TRUE(test::runTask(notifier->pendingRequests()).empty());
  clock.advance(3'600'000);
  settle();
  EXPECT_EQ(server->history.size(), 1u) << "fires once";

  // The click names the server's id, 1 for the first notification. The tap must come back with the
  // app's own id, 7, so the notifier has to map one to the other.
  server->click(server->open.begin()->first);
  ASSERT_TRUE(waitFor([&] { return taps.size() == 1; }));
  EXPECT_EQ(taps[0].id, 7);
  EXPECT_EQ(taps[0].payload, "{\"p\":1}");
}

TEST_F(FreedesktopNotifierTest, ReplacesBySameIdAndCancelClosesAShownOne) {
  ASSERT_TRUE(bus.isRunning());
  auto notifier = makeNotifier();
  test::runTask(notifier->scheduleAt(3, kStartMs + 1000, {"First", {}, "a"}));
  // The same id again: the request for the earlier moment has to go, leaving only payload "b".
  test::runTask(notifier->scheduleAt(3, kStartMs + 2000, {"Second", {}, "b"}));
  const auto pending = test::runTask(notifier->pendingRequests());
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].payload, "b");

  test::runTask(notifier->show(3, {"Now", {}, "c"}));
  EXPECT_TRUE(test::runTask(notifier->pendingRequests()).empty()) << "showing replaces the request";
  test::runTask(notifier->show(3, {"Again", {}, "d"}));
  ASSERT_EQ(server->history.size(), 2u);
  // The second call names the server id of the first, so the history grows to two while one
  // notification stays open.
  EXPECT_NE(server->history[1].replacesId, 0u) << "shown again in place";
  EXPECT_EQ(server->open.size(), 1u);

  test::runTask(notifier->cancel(3));
  EXPECT_EQ(server->closed.size(), 1u);
  EXPECT_TRUE(server->open.empty());
  test::runTask(notifier->cancel(99));  // unknown: nothing to do
  EXPECT_EQ(server->closed.size(), 1u);
}

TEST_F(FreedesktopNotifierTest, RequestsOutliveTheProcessAndOverdueOnesShowOnceAtStart) {
  ASSERT_TRUE(bus.isRunning());
  {
    // Leaving this block destroys the notifier, as the end of a process would; what remains of the
    // requests is in the database file.
    auto notifier = makeNotifier();
    test::runTask(notifier->scheduleAt(1, kStartMs + 10'000, {"Due while closed", {}, "x"}));
    test::runTask(notifier->scheduleAt(2, kStartMs + 90'000, {"Later", {}, "y"}));
    settle();
  }
  // Passes the first moment with no notifier alive: request 1 is now 20 s overdue and request 2
  // has 60 s left.
  clock.advance(30'000);
  auto restarted = makeNotifier();
  ASSERT_TRUE(waitFor([&] { return server->history.size() == 1; }));
  EXPECT_EQ(server->history[0].summary, "Due while closed");
  const auto pending = test::runTask(restarted->pendingRequests());
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].id, 2);
  // A second restart shows whether the overdue request really left the file, rather than just the
  // first notifier's memory.
  restarted.reset();
  auto again = makeNotifier();
  settle();
  EXPECT_EQ(server->history.size(), 1u) << "shown once, then dropped";
  // 30 s and 60 s add up to the 90 s of request 2.
  clock.advance(60'000);
  ASSERT_TRUE(waitFor([&] { return server->history.size() == 2; }));
}

TEST_F(FreedesktopNotifierTest, OneShownMoreThanAMinuteLateIsMarkedAsMissed) {
  ASSERT_TRUE(bus.isRunning());
  std::vector<qint64> markedMoments;
  // Records each moment it is handed, so the test can tell which requests were passed to it and
  // not just how they look.
  const auto missed = [&](NotificationContent content, qint64 fireAtMs) {
    markedMoments.push_back(fireAtMs);
    content.title = "Missed: " + content.title;
    return content;
  };
  {
    auto notifier = makeNotifier();
    test::runTask(notifier->scheduleAt(1, kStartMs + 10'000, {"Long gone", "Note", "x"}));
    test::runTask(notifier->scheduleAt(2, kStartMs + 100'000, {"Just gone", {}, "y"}));
    test::runTask(notifier->scheduleAt(3, kStartMs + 300'000, {"On time", {}, "z"}));
    settle();
  }
  // Closed for two minutes: the first is 110 s late, the second 10 s, within the minute.
  clock.advance(110'000);
  auto restarted = makeNotifier(true, missed);
  ASSERT_TRUE(waitFor([&] { return server->history.size() == 2; }));
  EXPECT_EQ(server->history[0].summary, "Missed: Long gone");
  EXPECT_EQ(server->history[0].body, "Note");
  EXPECT_EQ(server->history[1].summary, "Just gone");
  // The clock stands at 110 s: request 1 was due at 10 s and is 100 s late, request 2 was due at
  // 100 s and is 10 s late. Only the first goes through the marker.
  EXPECT_EQ(markedMoments, std::vector<qint64>{kStartMs + 10'000});
  settle();  // the notifier sleeps until the next moment once the replies are in
  // 110 s and 190 s make 300 s, the exact moment of request 3, so its title stays unmarked.
  clock.advance(190'000);
  ASSERT_TRUE(waitFor([&] { return server->history.size() == 3; }));
  EXPECT_EQ(server->history[2].summary, "On time");
}

TEST_F(FreedesktopNotifierTest, AWorkersRequestWakesTheResidentNotifier) {
  ASSERT_TRUE(bus.isRunning());
  auto resident = makeNotifier();
  // Not resident, but on the same file and clock as the resident one.
  auto worker = makeNotifier(false);
  test::runTask(worker->scheduleAt(5, kStartMs + 500, {"From a push", {}, "w"}));
  // Word of the request may reach the resident after scheduleAt() has finished. Advancing before
  // the timer is armed would fire nothing.
  ASSERT_TRUE(waitFor([&] { return clock.dueAt.has_value(); }));
  EXPECT_EQ(*clock.dueAt, kStartMs + 500);
  clock.advance(500);
  ASSERT_TRUE(waitFor([&] { return server->history.size() == 1; }));
}

TEST_F(FreedesktopNotifierTest, WithoutAServerTheWindowShowsANoticeAndNothingIsAllowed) {
  ASSERT_TRUE(bus.isRunning());
  // Gives up the service name while the daemon keeps running, so the bus works but nobody answers
  // for notifications.
  server.reset();
  auto notifier = makeNotifier();
  QSignalSpy notices(notifier.get(), &LocalNotifications::inAppNoticeRequested);
  test::runTask(notifier->scheduleAt(4, kStartMs + 100, {"Stand-up", "in 5 min", "z"}));
  clock.advance(100);
  ASSERT_TRUE(waitFor([&] { return notices.size() == 1; }));
  EXPECT_EQ(notices[0][0].toString(), "Stand-up");
  EXPECT_EQ(notices[0][1].toString(), "in 5 min");
  EXPECT_FALSE(test::runTask(notifier->hasNotificationServer()));
  EXPECT_FALSE(test::runTask(notifier->requestPermission()));
  // Failing for lack of a server stores no answer, so this stays distinct from turnedOff.
  EXPECT_EQ(notifier->permission(), NotificationPermission::notAsked);
}

TEST_F(FreedesktopNotifierTest, TheDeviceKeepsItsOwnAnswer) {
  ASSERT_TRUE(bus.isRunning());
  auto notifier = makeNotifier();
  QSignalSpy changes(notifier.get(), &LocalNotifications::permissionChanged);
  EXPECT_EQ(test::runTask(notifier->areEnabled()), false);
  EXPECT_TRUE(test::runTask(notifier->requestPermission()));
  EXPECT_EQ(test::runTask(notifier->areEnabled()), true);

  notifier->setPermission(NotificationPermission::turnedOff);
  EXPECT_FALSE(test::runTask(notifier->requestPermission())) << "only the settings undo it";
  test::runTask(notifier->show(8, {"Silenced", {}, ""}));
  EXPECT_TRUE(server->history.empty());
  // One change to allowed and one to turnedOff; the refused request in between adds none.
  EXPECT_EQ(changes.size(), 2);
  // A new notifier reads the answer from the shared file, so it outlasts the object that set it.
  EXPECT_EQ(makeNotifier()->permission(), NotificationPermission::turnedOff);
  EXPECT_FALSE(test::runTask(notifier->launchDetails()));
}

}  // namespace
}  // namespace meridale
