#include "packages/tamsel/with_timeout.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTest>
#include <stdexcept>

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
