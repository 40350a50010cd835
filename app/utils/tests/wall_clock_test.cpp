/*
 * Checks the shared clocks, one per mode, that publish the cut time to their listeners. The first
 * listener arms a clock and the last one to go disarms it; in between it waits from boundary to
 * boundary with a timer, or from frame to frame in millisecond mode, and sleeps while the app is
 * hidden. The tests compare the moments of the calls and the number of wake-ups. Clocks outlive a
 * test, so listeners must be removed before the next environment is set.
 */
#include "app/utils/wall_clock.h"

#include <gtest/gtest.h>
#include <QTest>
#include <vector>

#include "app/utils/tests/virtual_time.h"
#include "packages/tamsel/errors.h"

using namespace meridale;
using meridale::test::VirtualTime;

namespace {

constexpr qint64 kMinuteMs = 60'000;
constexpr qint64 kHourMs = 3'600'000;
// 2026-12-15 10:00:00.000 UTC
const qint64 kTenOClock = QDateTime(QDate(2026, 12, 15), QTime(10, 0), Qt::UTC).toMSecsSinceEpoch();

class WallClockTest : public ::testing::Test {
 protected:
  void start(qint64 ms) {
    m_time = std::make_unique<VirtualTime>(ms);
    WallClock::setEnvironment(m_time->environment());
  }
  void SetUp() override { start(kTenOClock); }
  void TearDown() override {
    // Clocks left armed would make the next setEnvironment() throw and would keep callbacks into a
    // dead fixture.
    for (auto& [clock, id] : m_listeners) clock->removeListener(id);
  }

  /// Adds a listener that records the virtual time of each call and returns its id.
  WallClock::ListenerId listen(WallClock& clock, std::vector<qint64>* calls = nullptr) {
    const auto id = clock.addListener([this, calls] {
      if (calls) calls->push_back(m_time->nowMs());
    });
    m_listeners.emplace_back(&clock, id);
    return id;
  }
  void stopListening(WallClock& clock, WallClock::ListenerId id) {
    clock.removeListener(id);
    std::erase(m_listeners, std::pair{&clock, id});
  }

  std::unique_ptr<VirtualTime> m_time;
  std::vector<std::pair<WallClock*, WallClock::ListenerId>> m_listeners;
};

}  // namespace

TEST_F(WallClockTest, OfGivesOneClockPerMode) {
  EXPECT_EQ(&WallClock::of(WallClockMode::minute), &WallClock::of(WallClockMode::minute));
  EXPECT_NE(&WallClock::of(WallClockMode::minute), &WallClock::of(WallClockMode::second));
}

TEST_F(WallClockTest, MinuteClockPublishesExactlyAtMinuteBoundaries) {
  // Replaces the environment from SetUp, which works because no listener was added yet. At
  // 10:00:20.5 the first wait is 39.5 seconds.
  start(kTenOClock + 20'500);
  auto& clock = WallClock::of(WallClockMode::minute);
  std::vector<qint64> calls;
  listen(clock, &calls);
  EXPECT_EQ(clock.value().toMSecsSinceEpoch(), kTenOClock);
  EXPECT_TRUE(clock.isScheduled());

  m_time->advanceBy(3 * kMinuteMs);
  EXPECT_EQ(calls, (std::vector<qint64>{kTenOClock + kMinuteMs, kTenOClock + 2 * kMinuteMs,
                                        kTenOClock + 3 * kMinuteMs}));
  EXPECT_EQ(m_time->counts().timerWakes, 3);
  EXPECT_EQ(clock.value().toMSecsSinceEpoch(), kTenOClock + 3 * kMinuteMs);
}

TEST_F(WallClockTest, OnAnExactBoundaryTheWaitIsOneFullPeriod) {
  auto& clock = WallClock::of(WallClockMode::minute);
  std::vector<qint64> calls;
  listen(clock, &calls);
  // Stops at 10:00:59.999: a wait of zero at the start would have caused a wake-up by now.
  m_time->advanceBy(kMinuteMs - 1);
  EXPECT_EQ(m_time->counts().timerWakes, 0);
  m_time->advanceBy(1);
  EXPECT_EQ(calls, std::vector<qint64>{kTenOClock + kMinuteMs});
}

TEST_F(WallClockTest, FallBackHourDoesNotSpin) {
  // Offsets of New York around 2024-11-03 06:00 UTC, when 02:00 EDT becomes 01:00 EST.
  const qint64 fallBack = QDateTime(QDate(2024, 11, 3), QTime(6, 0), Qt::UTC).toMSecsSinceEpoch();
  start(fallBack - 30 * kMinuteMs);  // 01:30 EDT
  m_time->setOffsetProvider(
      [fallBack](qint64 ms) { return ms < fallBack ? -4 * 3600 : -5 * 3600; });
  auto& hourly = WallClock::of(WallClockMode::hour);
  auto& minutely = WallClock::of(WallClockMode::minute);
  std::vector<qint64> hours;
  listen(hourly, &hours);
  listen(minutely);

  // Goes from 05:30 to 08:30 UTC, across the change at 06:00. A boundary taken from the wall clock
  // alone could lie in the past and bring one wake-up after another.
  m_time->advanceBy(3 * kHourMs);
  // 01:00 EST, 02:00 EST, 03:00 EST: once an hour, never the first 01:00 again.
  EXPECT_EQ(hours, (std::vector<qint64>{fallBack, fallBack + kHourMs, fallBack + 2 * kHourMs}));
  EXPECT_EQ(hourly.value().time(), QTime(3, 0));
  // Three for the hour clock and 60 an hour for the minute clock.
  EXPECT_EQ(m_time->counts().timerWakes, 3 + 180);
}

TEST_F(WallClockTest, ListenersShareOneTimerAndTheLastOneStopsIt) {
  auto& clock = WallClock::of(WallClockMode::second);
  const auto first = listen(clock);
  const auto second = listen(clock);
  // The clock watches the lifecycle once for both listeners, and lets go of it together with the
  // timer.
  EXPECT_EQ(m_time->observers(), 1);
  EXPECT_EQ(m_time->pendingTimers(), 1);

  stopListening(clock, first);
  EXPECT_TRUE(clock.isScheduled());
  stopListening(clock, second);
  EXPECT_FALSE(clock.isScheduled());
  EXPECT_EQ(m_time->observers(), 0);
  EXPECT_EQ(m_time->pendingTimers(), 0);

  m_time->setLifecycle(AppLifecycleState::resumed);  // disarmed: nothing happens
  EXPECT_EQ(m_time->pendingFrames(), 0);
}

TEST_F(WallClockTest, HiddenClockSleepsAndResumedClockPublishesOnTheNextFrame) {
  auto& clock = WallClock::of(WallClockMode::minute);
  std::vector<qint64> calls;
  listen(clock, &calls);

  // An inactive app keeps its ticks; once it is hidden the timer is dropped.
  m_time->setLifecycle(AppLifecycleState::inactive);
  EXPECT_TRUE(clock.isScheduled());
  m_time->setLifecycle(AppLifecycleState::hidden);
  EXPECT_FALSE(clock.isScheduled());
  m_time->advanceBy(kHourMs);
  EXPECT_EQ(m_time->counts().timerWakes + m_time->counts().frameWakes, 0);

  m_time->setLifecycle(AppLifecycleState::resumed);
  // The timer runs again at once, but the missed hour is published by a frame callback.
  EXPECT_TRUE(clock.isScheduled());
  EXPECT_EQ(m_time->pendingFrames(), 1);
  EXPECT_TRUE(calls.empty());
  m_time->jumpTo(m_time->nowMs() + 2 * kMinuteMs);  // the frame comes late
  m_time->flushFrames();
  EXPECT_EQ(calls.size(), 1u);
  // The value is read when the frame runs, not at the resume: 11:02, not 11:00.
  EXPECT_EQ(clock.value().toMSecsSinceEpoch(), kTenOClock + kHourMs + 2 * kMinuteMs);

  m_time->setLifecycle(AppLifecycleState::resumed);  // same minute: nobody is told
  m_time->flushFrames();
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(WallClockTest, FirstListenerWhileHiddenStillArms) {
  // Nobody observes the lifecycle yet, so the clock doesn't hear of this state; it begins armed
  // and sleeps at the detached state below.
  m_time->setLifecycle(AppLifecycleState::paused);
  auto& clock = WallClock::of(WallClockMode::hour);
  listen(clock);
  EXPECT_TRUE(clock.isScheduled());
  m_time->setLifecycle(AppLifecycleState::detached);
  EXPECT_FALSE(clock.isScheduled());
}

TEST_F(WallClockTest, MillisecondClockFollowsTheFrames) {
  auto& clock = WallClock::of(WallClockMode::millisecond);
  std::vector<qint64> calls;
  listen(clock, &calls);
  EXPECT_TRUE(clock.isScheduled());
  EXPECT_EQ(m_time->counts().timerWakes, 0);
  for (int frame = 1; frame <= 3; ++frame) {
    m_time->jumpTo(kTenOClock + frame * 16);
    // Each flush runs the callback registered before it and that one registers the next, so there
    // is one call per frame.
    m_time->flushFrames();
  }
  EXPECT_EQ(calls, (std::vector<qint64>{kTenOClock + 16, kTenOClock + 32, kTenOClock + 48}));

  m_time->setLifecycle(AppLifecycleState::hidden);
  EXPECT_FALSE(clock.isScheduled());
  EXPECT_EQ(m_time->pendingFrames(), 0);
}

TEST_F(WallClockTest, TextFormAndEnvironmentGuard) {
  auto& clock = WallClock::of(WallClockMode::minute);
  listen(clock);
  EXPECT_EQ(clock.toString(),
            "WallClock(minute, value: 2026-12-15T10:00:00.000Z, scheduled: true)");
  // A clock with a listener holds a timer from the old environment, so swapping it now is refused.
  EXPECT_THROW(WallClock::setEnvironment(m_time->environment()), BadStateError);
  EXPECT_EQ(WallClock::nowAt(WallClockMode::hour).toMSecsSinceEpoch(), kTenOClock);
}

TEST(WallClockOnQt, SecondClockTicksOnRealSecondBoundaries) {
  WallClock::setEnvironment(WallClockEnvironment::qtDefault());
  auto& clock = WallClock::of(WallClockMode::second);
  std::vector<QDateTime> values;
  const auto id = clock.addListener([&] { values.push_back(clock.value()); });
  // The one real wait here: two second boundaries on the system clock.
  const bool ticked = QTest::qWaitFor([&] { return values.size() >= 2; }, 3000);
  // Comes before the ASSERT, which returns on failure and would leave a listener with a reference
  // to the dead values.
  clock.removeListener(id);
  ASSERT_TRUE(ticked);
  // The values are cut to the second, so a call that comes a little late still gives exact
  // boundaries.
  EXPECT_EQ(values[0].time().msec(), 0);
  EXPECT_EQ(values[0].msecsTo(values[1]), 1000);
  EXPECT_FALSE(clock.isScheduled());
}
