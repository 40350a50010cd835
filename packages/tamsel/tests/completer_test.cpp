/*
 * Exercises a one-shot result that tasks can await before or after it is set, with a value or an
 * exception. The last tests cover the helper that hands such an object to a callback and returns
 * its future.
 */
#include "packages/tamsel/completer.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include "tests/support/run_task.h"

using namespace meridale;
using meridale::test::failureOf;
using meridale::test::whatOf;

TEST(Completer, FutureFinishesWhenCompletedLater) {
  Completer<int> completer;
  std::optional<int> seen;
  // The lambda outlives its coroutine: the frame reads the captures through it.
  auto awaitIt = [&]() -> QCoro::Task<void> { seen = co_await completer.future(); };
  auto waiting = awaitIt();
  EXPECT_FALSE(seen);
  completer.complete(7);
  // No event loop runs in between, so complete itself must have resumed the waiting coroutine.
  EXPECT_EQ(seen, 7);
  EXPECT_TRUE(completer.isCompleted());
}

TEST(Completer, FutureOfAnAlreadyFinishedCompleterIsReady) {
  Completer<QString> completer;
  completer.complete("done");
  EXPECT_EQ(test::runTask(completer.future()), "done");
  EXPECT_THROW(completer.complete("again"), BadStateError);
}

TEST(Completer, ErrorReachesEveryAwaiter) {
  Completer<void> completer;
  auto first = completer.future();
  auto second = completer.future();
  completer.completeError(std::make_exception_ptr(std::runtime_error("lost")));
  EXPECT_EQ(whatOf(failureOf(std::move(first))), "lost");
  EXPECT_EQ(whatOf(failureOf(std::move(second))), "lost");
}

TEST(Complete, HandsTheCompleterToTheCallbackAtOnce) {
  std::optional<Completer<int>> kept;
  // The copy taken out of the callback shares its state with the returned future: completing the
  // copy finishes that future.
  auto future = complete<int>([&](Completer<int> c) { kept = c; });
  ASSERT_TRUE(kept);
  kept->complete(3);
  EXPECT_EQ(test::runTask(std::move(future)), 3);
}

TEST(Complete, CallbackThatThrowsAtOnceFailsTheFuture) {
  // The exception ends up in the future; the call to complete still returns normally.
  auto future = complete<int>([](Completer<int>) { throw std::invalid_argument("bad"); });
  EXPECT_EQ(whatOf(failureOf(std::move(future))), "bad");
}
