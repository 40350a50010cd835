/*
 * Exercises a registry that holds one instance per type: lookup, refusal of missing and duplicate
 * types, and an asynchronous reset. The dispose callbacks append to a log owned by the test, and
 * the order of its entries shows how reset ran them. Reset gives a task, so a helper must run it
 * to its end before the log is read.
 */
#include "packages/tamsel/service_locator.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QTimer>
#include <stdexcept>

#include "tests/support/run_task.h"

namespace meridale {
namespace {

struct First {
  int value = 1;
};
struct Second {};
struct Third {};

// Each dispose step waits on the event loop, so reset must await one before the next starts.
template <class T>
ServiceLocator::Dispose<T> recording(std::vector<std::string>& log, const char* name) {
  // The captures live in the lambda object and not in the coroutine frame, so the callback, the
  // log and the name's characters must all stay alive until the task ends.
  return [&log, name](T&) -> QCoro::Task<> {
    log.push_back(std::string(name) + " start");
    QTimer timer;
    timer.start(1);
    co_await timer;
    log.push_back(std::string(name) + " end");
  };
}

TEST(ServiceLocatorTest, GetsRegisteredInstancesAndRefusesMissingOrDuplicateTypes) {
  ServiceLocator locator;
  auto& first = locator.registerSingleton(std::make_unique<First>());
  EXPECT_EQ(&locator.get<First>(), &first);
  EXPECT_TRUE(locator.isRegistered<First>());
  EXPECT_FALSE(locator.isRegistered<Second>());
  try {
    locator.get<Second>();
    FAIL() << "get of a missing type returned";
  } catch (const BadStateError& error) {
    EXPECT_NE(std::string(error.what()).find("Second"), std::string::npos) << error.what();
  }
  EXPECT_THROW(locator.registerSingleton(std::make_unique<First>()), BadStateError);
  EXPECT_EQ(locator.get<First>().value, 1);
}

TEST(ServiceLocatorTest, ResetDisposesInReverseOrderAwaitingEach) {
  ServiceLocator locator;
  std::vector<std::string> log;
  locator.registerSingleton(std::make_unique<First>(), recording<First>(log, "first"));
  locator.registerSingleton(std::make_unique<Second>());
  locator.registerSingleton(std::make_unique<Third>(), recording<Third>(log, "third"));
  EXPECT_EQ(locator.registeredTypeNames(), (std::vector<std::string>{"First", "Second", "Third"}));

  test::runTask(locator.reset());
  // Without the wait between steps, "first start" would come before "third end". Second was
  // registered without a dispose callback, so it leaves no entry.
  EXPECT_EQ(log,
            (std::vector<std::string>{"third start", "third end", "first start", "first end"}));
  EXPECT_TRUE(locator.registeredTypeNames().empty());
  // Registering again after a reset is the re-initialisation path.
  locator.registerSingleton(std::make_unique<First>());
  EXPECT_TRUE(locator.isRegistered<First>());
}

TEST(ServiceLocatorTest, FailingDisposeStillDisposesTheRestThenFails) {
  ServiceLocator locator;
  std::vector<std::string> log;
  locator.registerSingleton(std::make_unique<First>(), recording<First>(log, "first"));
  // With no co_await or co_return this lambda is not a coroutine: it throws from the call itself,
  // before any task exists. Reverse order puts this failure ahead of First's dispose.
  locator.registerSingleton(std::make_unique<Second>(),
                            [](Second&) -> QCoro::Task<> { throw std::runtime_error("boom"); });
  EXPECT_EQ(test::whatOf(test::failureOf(locator.reset())), "boom");
  EXPECT_EQ(log, (std::vector<std::string>{"first start", "first end"}));
  EXPECT_FALSE(locator.isRegistered<Second>());
}

}  // namespace
}  // namespace meridale
