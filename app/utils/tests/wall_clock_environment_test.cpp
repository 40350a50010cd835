#include "app/utils/wall_clock_environment.h"

#include <gtest/gtest.h>
#include <QTest>
#include <thread>

using namespace meridale;
using namespace std::chrono_literals;

namespace {

// Real waits: the timer under test runs on the system clock. The limits are generous and no
// test asserts how late a call comes.
constexpr int kFireLimitMs = 5000;

std::unique_ptr<WallClockTimer> makeRealTimer() {
  return WallClockEnvironment::qtDefault().makeTimer();
}

}  // namespace

TEST(DefaultWallClockTimer, FiresOnceForTheLastArming) {
  auto timer = makeRealTimer();
  int first = 0;
  int second = 0;
  timer->arm(1h, [&] { ++first; });
  timer->arm(30ms, [&] { ++second; });
  EXPECT_TRUE(timer->isPending());
  ASSERT_TRUE(QTest::qWaitFor([&] { return second > 0; }, kFireLimitMs));
  EXPECT_FALSE(timer->isPending());
  QTest::qWait(100);  // a one-shot must not fire again
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
}

TEST(DefaultWallClockTimer, CanBeReArmedFromItsOwnCall) {
  auto timer = makeRealTimer();
  int calls = 0;
  std::function<void()> onFire = [&] {
    if (++calls < 2) timer->arm(20ms, onFire);
  };
  timer->arm(20ms, onFire);
  ASSERT_TRUE(QTest::qWaitFor([&] { return calls == 2; }, kFireLimitMs));
  EXPECT_FALSE(timer->isPending());
}

// The expiry has passed but the event loop has not seen it yet: whatever replaces or drops
// the arming, the old expiry must not call anything.
TEST(DefaultWallClockTimer, ExpiryDueButUnreadNeverFiresStale) {
  enum class Then { reArm, cancel, destroy };
  for (Then then : {Then::reArm, Then::cancel, Then::destroy}) {
    SCOPED_TRACE(int(then));
    auto timer = makeRealTimer();
    int stale = 0;
    int fresh = 0;
    timer->arm(1ms, [&] { ++stale; });
    std::this_thread::sleep_for(50ms);  // due, with no event loop running
    switch (then) {
      case Then::reArm:
        timer->arm(1h, [&] { ++fresh; });
        break;
      case Then::cancel:
        timer->cancel();
        break;
      case Then::destroy:
        timer.reset();
        break;
    }
    QTest::qWait(100);
    EXPECT_EQ(stale, 0);
    EXPECT_EQ(fresh, 0);
    if (timer) {
      EXPECT_EQ(timer->isPending(), then == Then::reArm);
    }
  }
}
