/*
 * Exercises a delay that runs only the last of several calls made in quick succession. Each call
 * returns a future, and the tests check that it completes however the call ends: run, superseded,
 * cancelled, failed or released by the destructor. Real timers are used, so the Qt event loop must
 * turn for an action to run.
 */
#include "packages/tamsel/de_bouncer.h"

#include <gtest/gtest.h>
#include <QTest>
#include <stdexcept>
#include <vector>

#include "tests/support/run_task.h"

using namespace meridale;
using meridale::test::failureOf;
using meridale::test::whatOf;
using namespace std::chrono_literals;

TEST(DeBouncer, RunsOnlyTheTrailingCallAndCompletesEveryFuture) {
  DeBouncer deBouncer(200ms);
  std::vector<int> ran;
  auto action = [&](int n) {
    // Copies n, because the parameter is gone by the time the delayed action runs.
    return [&ran, n] {
      ran.push_back(n);
      return n;
    };
  };
  auto first = deBouncer.run(action(1));
  // At 50 ms, well below the 200 ms delay, the next call arrives while this one is still pending
  // and supersedes it.
  QTest::qWait(50);
  auto second = deBouncer.run(action(2));
  QTest::qWait(50);
  auto third = deBouncer.run(action(3));
  EXPECT_TRUE(ran.empty()) << "never on the leading edge";

  EXPECT_EQ(test::runTask(std::move(third)), 3);
  EXPECT_EQ(test::runTask(std::move(first)), std::nullopt);
  EXPECT_EQ(test::runTask(std::move(second)), std::nullopt);
  EXPECT_EQ(ran, std::vector<int>{3});
}

TEST(DeBouncer, CancelRunsNothingAndALaterRunWorks) {
  DeBouncer deBouncer(10ms);
  bool cancelledRan = false;
  auto cancelled = deBouncer.run([&] { cancelledRan = true; });
  deBouncer.cancel();
  // An action without a result yields a bool future, false when the action did not run.
  EXPECT_FALSE(test::runTask(std::move(cancelled)));
  auto later = deBouncer.run([]() -> QCoro::Task<QString> { co_return "later"; });
  EXPECT_EQ(test::runTask(std::move(later)), "later");
  EXPECT_FALSE(cancelledRan);
}

TEST(DeBouncer, ActionFailuresFailTheFuture) {
  DeBouncer deBouncer(1ms);
  auto atOnce = deBouncer.run([]() -> int { throw std::runtime_error("at once"); });
  EXPECT_EQ(whatOf(failureOf(std::move(atOnce))), "at once");
  auto later = deBouncer.run([]() -> QCoro::Task<int> {
    throw std::runtime_error("through the future");
    // Never reached, but it makes the lambda a coroutine, so the exception is stored in the task
    // instead of leaving the call directly.
    co_return 0;
  });
  EXPECT_EQ(whatOf(failureOf(std::move(later))), "through the future");
}

TEST(DeBouncer, DestroyingItReleasesTheWaitingCall) {
  std::optional<QCoro::Task<bool>> waiting;
  {
    // An hour cannot pass during the test, so only the destructor can release the call.
    DeBouncer deBouncer(1h);
    waiting = deBouncer.run([] {});
  }
  EXPECT_FALSE(test::runTask(std::move(*waiting)));
}

// A caller released by the destructor that calls run() again (a retry on "superseded") must
// still get a future that completes, not one dropped with the debouncer.
TEST(DeBouncer, ARunMadeWhileItIsDestroyedStillCompletes) {
  std::optional<QCoro::Task<bool>> retried;
  bool retriedDone = false;
  {
    auto deBouncer = std::make_unique<DeBouncer>(1h);
    // The pointers are parameters, which the coroutine frame copies, so the frame does not depend
    // on the lambda object.
    auto caller = [](DeBouncer* d, std::optional<QCoro::Task<bool>>* retry,
                     bool* done) -> QCoro::Task<> {
      if (!co_await d->run([] {})) {
        *retry = d->run([] {});
        // Awaited in place rather than moved out, so the test can still ask the stored task
        // whether it is ready.
        co_await **retry;
        *done = true;
      }
    };
    auto running = caller(deBouncer.get(), &retried, &retriedDone);
    deBouncer.reset();
  }
  QTest::qWait(20);
  ASSERT_TRUE(retried.has_value());
  EXPECT_TRUE(retried->isReady()) << "the retried call's future is left hanging";
  EXPECT_TRUE(retriedDone);
}
