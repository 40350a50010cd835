#include "tests/support/run_task.h"

#include <gtest/gtest.h>
#include <QCoro/QCoroTimer>
#include <stdexcept>

using namespace std::chrono_literals;
using namespace meridale::test;

namespace {

// Ends only after it has suspended: a failure then is the one QCoro::waitFor cannot return from.
QCoro::Task<int> afterSleep(int value, bool fail) {
  co_await QCoro::sleepFor(5ms);
  if (fail) throw std::invalid_argument("late");
  co_return value;
}

}  // namespace

TEST(RunTask, GivesTheValueOrTheFailureOfATaskThatSuspended) {
  EXPECT_EQ(runTask(afterSleep(7, false)), 7);
  EXPECT_THROW(runTask(afterSleep(7, true)), std::invalid_argument);

  const auto outcome = outcomeOf(afterSleep(7, false));
  EXPECT_EQ(outcome.value, 7);
  EXPECT_FALSE(outcome.failure);
  EXPECT_FALSE(failureOf(afterSleep(7, false)));
  EXPECT_EQ(whatOf(failureOf(afterSleep(7, true))), "late");
  EXPECT_EQ(whatOf(std::make_exception_ptr(42)), "?");
}

TEST(RunTask, FailureAsPassesOnAFailureOfAnotherKind) {
  const auto failure = failureOf(afterSleep(7, true));
  ASSERT_TRUE(failureAs<std::invalid_argument>(failure));
  EXPECT_STREQ(failureAs<std::invalid_argument>(failure)->what(), "late");
  EXPECT_FALSE(failureAs<std::invalid_argument>(nullptr));
  // Read as "no failure", another kind would let a test expecting success pass.
  EXPECT_THROW(failureAs<std::out_of_range>(failure), std::invalid_argument);
}

// A failure that never reaches the awaited task (here: a timer far beyond the deadline) fails
// the helper at its deadline instead of the whole binary at its time-out.
TEST(RunTask, ATaskThatNeverEndsFailsAtTheDeadline) {
  const auto failure = failureOf(QCoro::sleepFor(1h), 20ms);
  EXPECT_NE(whatOf(failure).find("did not finish"), std::string::npos) << whatOf(failure);
}

// Thrown from an event handler while the helper waits: it reaches the test, and the task that
// ends later finds no loop of a helper that has returned.
TEST(RunTask, AnExceptionFromAnEventHandlerLeavesTheHelperSound) {
  QTimer::singleShot(0, [] { throw std::logic_error("handler"); });
  EXPECT_THROW(runTask(afterSleep(7, false)), std::logic_error);
  QCoro::waitFor(QCoro::sleepFor(20ms));  // the first task ends in here
  EXPECT_EQ(runTask(afterSleep(8, false)), 8);
}
