#include "tests/support/run_task.h"

#include <QCoro/QCoroTimer>
#include <gtest/gtest.h>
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
