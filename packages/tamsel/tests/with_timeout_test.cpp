#include "packages/tamsel/with_timeout.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTest>
#include <optional>
#include <stdexcept>
#include <vector>

#include "tests/support/run_task.h"

using namespace meridale;
using namespace std::chrono_literals;
using meridale::test::failureOf;
using meridale::test::outcomeOf;
using meridale::test::runTask;
using meridale::test::whatOf;

namespace {

// Ends after `delay` with `value`, or fails with "broken" when `value` is negative; sets
// `finished` at its end, so a test sees whether it ran on past a time-out.
QCoro::Task<int> slow(std::chrono::milliseconds delay, int value, std::shared_ptr<bool> finished) {
  QTimer timer;
  timer.start(delay);
  co_await timer;
  *finished = true;
  if (value < 0) throw std::runtime_error("broken");
  co_return value;
}

}  // namespace

TEST(WithTimeout, GivesTheResultOrFailureOfATaskThatEndsFirst) {
  auto finished = std::make_shared<bool>(false);
  EXPECT_EQ(runTask(withTimeout(slow(5ms, 7, finished), 2s)), 7);
  EXPECT_EQ(whatOf(failureOf(withTimeout(slow(5ms, -1, finished), 2s))), "broken");

  bool ran = false;
  runTask(withTimeout(
      [&]() -> QCoro::Task<> {
        ran = true;
        co_return;
      }(),
      1s));
  EXPECT_TRUE(ran);
}

TEST(WithTimeout, FailsAtTheDeadlineAndLeavesTheTaskRunning) {
  auto finished = std::make_shared<bool>(false);
  QElapsedTimer clock;
  clock.start();
  auto outcome = outcomeOf(withTimeout(slow(300ms, 7, finished), 30ms));
  EXPECT_LT(clock.elapsed(), 250);
  const auto timeout = test::failureAs<TimeoutError>(outcome.failure);
  ASSERT_TRUE(timeout);
  EXPECT_EQ(timeout->timeout(), 30ms);
  EXPECT_FALSE(*finished);

  EXPECT_TRUE(QTest::qWaitFor([&] { return *finished; }, 2000));
}

TEST(WithTimeout, EndsOnVirtualTimeAndLeavesTheTaskRunning) {
  VirtualTimerSource timers;
  Completer<int> answer;
  std::optional<int> seen;
  bool timedOut = false;
  auto body = [&]() -> QCoro::Task<> {
    try {
      seen = co_await withTimeout(answer.future(), 10s, timers);
    } catch (const TimeoutError&) {
      timedOut = true;
    }
  };
  auto race = body();

  timers.advance(9999ms);
  EXPECT_FALSE(timedOut);
  timers.advance(1ms);
  EXPECT_TRUE(timedOut);
  // The raced work still ends, and its late result goes nowhere.
  answer.complete(3);
  EXPECT_FALSE(seen.has_value());
  EXPECT_EQ(timers.pendingCount(), 0);
}

TEST(VirtualTimerSource, RunsDueCallbacksInTimeOrderAndSkipsCancelledOnes) {
  VirtualTimerSource timers;
  std::vector<int> order;
  auto late = timers.start(30ms, [&] { order.push_back(30); });
  auto early = timers.start(10ms, [&] {
    order.push_back(10);
    // Scheduled while advancing, still inside the step.
    timers.start(5ms, [&] { order.push_back(15); });
  });
  auto cancelled = timers.start(20ms, [&] { order.push_back(20); });
  cancelled->cancel();
  timers.advance(25ms);
  EXPECT_EQ(order, (std::vector<int>{10}));  // the nested handle was dropped at once
  EXPECT_EQ(timers.now(), 25ms);
  timers.advance(5ms);
  EXPECT_EQ(order, (std::vector<int>{10, 30}));
}
