/*
 * Checks that a coroutine can await a Qt timer and that the standard folders lie below the
 * temporary home.
 */
#include <QCoro/QCoroTimer>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/support/test_environment.h"

using namespace std::chrono_literals;

namespace {

QCoro::Task<int> doubledAfterTimer(int value) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(5ms);
  // The timer lives in the coroutine's frame, so it outlasts the suspension here.
  co_await timer;
  co_return value * 2;
}

}  // namespace

TEST(Toolchain, AwaitsATimerInsideATask) {
  EXPECT_EQ(QCoro::waitFor(doubledAfterTimer(21)), 42);
}

TEST(Toolchain, UserFoldersPointIntoTheTemporaryHome) {
  const QString root = meridale::test::tempRoot();
  // Any path starts with an empty string, so without a root the loop would prove nothing.
  ASSERT_FALSE(root.isEmpty());
  for (auto location : {QStandardPaths::AppDataLocation, QStandardPaths::ConfigLocation,
                        QStandardPaths::DocumentsLocation})
    EXPECT_TRUE(QStandardPaths::writableLocation(location).startsWith(root))
        << QStandardPaths::writableLocation(location).toStdString();
}
