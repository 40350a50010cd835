/*
 * Checks what happens to a task that is started and not awaited: a failure is logged once and
 * passed to the unhandled-error observer, marked as handled, and success leaves no trace. The
 * fixture collects both outputs, log entries in m_printed and observer calls in m_seen.
 */
#include "packages/tamsel/detached_task.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTimer>
#include <QTest>
#include <QTimer>
#include <stdexcept>

#include "packages/tamsel/unhandled_error.h"
#include "tests/support/log_capture.h"

namespace meridale {
namespace {

class DetachedTaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setUnhandledErrorObserver([this](const UnhandledError& error) { m_seen.push_back(error); });
  }
  // The observer captures this fixture, so it must be removed before the fixture is destroyed.
  void TearDown() override { setUnhandledErrorObserver({}); }

  test::LogCapture m_log;
  // Refers into m_log, so it must stay declared after it.
  std::vector<LogEntry>& m_printed = m_log.entries;
  std::vector<UnhandledError> m_seen;
};

QCoro::Task<int> failLater(bool* resumed) {
  QTimer timer;
  timer.start(1);
  co_await timer;
  *resumed = true;
  throw std::runtime_error("late failure");
}

QCoro::Task<> succeed(bool* ran) {
  *ran = true;
  co_return;
}

TEST_F(DetachedTaskTest, AFailureIsLoggedOnceAndReportedAsHandled) {
  bool resumed = false;
  startDetached(failLater(&resumed));
  EXPECT_TRUE(m_seen.empty());  // still waiting on its timer
  // The flag is set just before the throw in the same resumption, so once the wait sees it the
  // failure has already been reported.
  ASSERT_TRUE(QTest::qWaitFor([&] { return resumed; }));

  ASSERT_EQ(m_printed.size(), 1u);
  EXPECT_EQ(m_printed[0].message, "Unhandled async error");
  EXPECT_EQ(m_printed[0].level, LogLevel::error);
  EXPECT_EQ(m_printed[0].loggerName, "PlatformDispatcher");
  ASSERT_TRUE(m_printed[0].error);
  EXPECT_EQ(m_printed[0].error->text, "late failure");
  ASSERT_EQ(m_seen.size(), 1u);
  EXPECT_EQ(m_seen[0].type, "std::runtime_error");
  EXPECT_EQ(m_seen[0].message, "late failure");
  EXPECT_TRUE(m_seen[0].handled);
}

TEST_F(DetachedTaskTest, ASucceedingTaskRunsAtOnceAndReportsNothing) {
  bool ran = false;
  startDetached(succeed(&ran));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(m_printed.empty());
  EXPECT_TRUE(m_seen.empty());
}

TEST_F(DetachedTaskTest, AThrowingObserverDoesNotEscape) {
  // Replaces the observer installed by SetUp, so m_seen stays empty here and only the log is
  // checked.
  setUnhandledErrorObserver([](const UnhandledError&) { throw std::logic_error("observer"); });
  auto fail = []() -> QCoro::Task<> {
    // An int carries no message, hence the fallback text expected below; the unreachable co_return
    // makes the lambda a coroutine.
    throw 42;
    co_return;
  };
  EXPECT_NO_THROW(startDetached(fail()));
  ASSERT_EQ(m_printed.size(), 1u);
  EXPECT_EQ(m_printed[0].error->text, "unknown error");
}

}  // namespace
}  // namespace meridale
