#include "host/quit_signals.h"

#include <gtest/gtest.h>

#include <QTest>
#include <vector>

namespace meridale {
namespace {

using Handler = void (*)(int);

Handler handlerOf(int signal) {
  struct sigaction now {};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

class QuitSignalsTest : public ::testing::TestWithParam<int> {};

// Each signal reaches the action on the event loop, once; caught, its handler is back to the
// default, and the one before comes back when the catcher goes.
TEST_P(QuitSignalsTest, RunsTheActionOnTheEventLoop) {
  const int signal = GetParam();
  const Handler before = handlerOf(signal);
  {
    std::vector<int> caught;
    const QuitSignals catcher([&](int received) { caught.push_back(received); });
    ASSERT_TRUE(catcher.installed());
    EXPECT_NE(handlerOf(signal), before);

    ASSERT_EQ(::raise(signal), 0);
    EXPECT_TRUE(caught.empty()) << "ran inside the signal handler";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !caught.empty(); }, 5000));
    QTest::qWait(20);
    EXPECT_EQ(caught, std::vector<int>{signal});
    EXPECT_EQ(handlerOf(signal), SIG_DFL);
  }
  EXPECT_EQ(handlerOf(signal), before);
}

INSTANTIATE_TEST_SUITE_P(TerminationSignals, QuitSignalsTest,
                         ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(sigabbrev_np(info.param));
                         });

}  // namespace
}  // namespace meridale
