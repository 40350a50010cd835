#include "server/idle_threads.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace meridale {
namespace {

// A flood of sign-ins keeps the hashing busy: it runs only on CPU no other thread wants,
// never on the caller's thread, whose priority stays.
TEST(IdleThreadsTest, RunsTheWorkOnIdleCpuAndWaitsForIt) {
  IdleThreads idle(2);
  int policy = -1;
  std::thread::id ranOn;
  idle.run([&] {
    policy = ::sched_getscheduler(0);
    ranOn = std::this_thread::get_id();
  });
  EXPECT_EQ(policy, SCHED_IDLE);
  EXPECT_NE(ranOn, std::this_thread::get_id());
  EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);

  EXPECT_THROW(idle.run([] { throw std::runtime_error("hash failed"); }), std::runtime_error);
}

// More callers than threads: each waits its turn, none is lost.
TEST(IdleThreadsTest, EveryCallerGetsItsWorkDone) {
  IdleThreads idle(2);
  std::atomic<int> done = 0;
  std::vector<std::thread> callers;
  for (int i = 0; i < 16; ++i)
    callers.emplace_back([&] {
      for (int j = 0; j < 50; ++j) idle.run([&] { ++done; });
    });
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(done.load(), 16 * 50);
}

}  // namespace
}  // namespace meridale
