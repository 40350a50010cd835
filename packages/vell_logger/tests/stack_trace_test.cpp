#include <gtest/gtest.h>

#include "packages/vell_logger/stack_trace.h"

namespace meridale {
namespace {

TEST(StackTraceTest, MemberNamesFromDemangledSymbols) {
  const std::pair<const char*, const char*> cases[] = {
      {"meridale::AppManager::start(int) const", "AppManager.start"},
      {"meridale::(anonymous namespace)::helper()", "helper"},
      {"meridale::AppManager::start()::{lambda(int)#1}::operator()(int) const",
       "AppManager.start.{lambda#1}.operator()"},
      {"void meridale::Box<int>::write<char>(char const*)", "Box.write"},
      {"QCoreApplication::exec()", "QCoreApplication.exec"},
      {"main", "main"},
      {"std::vector<int, std::allocator<int> >::operator[](unsigned long)",
       "std.vector.operator[]"},
  };
  for (const auto& [symbol, member] : cases) EXPECT_EQ(memberNameFromSymbol(symbol), member);
}

TEST(StackTraceTest, TextFormNumbersFramesAcrossSegments) {
  const StackTrace trace{{{{"app/a.cpp", "A.run", 12, 3}}, {{"app/b.cpp", std::nullopt, 4, 0}}}};
  EXPECT_EQ(trace.toString(),
            "#0 A.run (app/a.cpp:12:3)\n<asynchronous suspension>\n#1 <anonymous> (app/b.cpp:4:0)");
}

[[gnu::noinline]] StackTrace traceFromHere() {
  StackTrace trace = StackTrace::current();
  // Keeps the call from becoming a tail call that would drop this frame.
  asm volatile("");
  return trace;
}

// The innermost frames are the capture's own callers, in order, by member name and place.
TEST(StackTraceTest, CapturesTheCurrentStack) {
  const StackTrace trace = traceFromHere();
  ASSERT_EQ(trace.segments.size(), 1u);
  const StackSegment& frames = trace.segments.front();
  const auto at = [&](const char* member) {
    for (std::size_t i = 0; i < frames.size(); ++i)
      if (frames[i].member == member) return i;
    return frames.size();
  };
  const std::size_t here = at("traceFromHere");
  const std::size_t body = at("StackTraceTest_CapturesTheCurrentStack_Test.TestBody");
  ASSERT_LT(here, frames.size()) << trace.toString();
  ASSERT_LT(body, frames.size()) << trace.toString();
  EXPECT_EQ(body, here + 1) << trace.toString();
  // By its source file and line where the build has debug information, else by its object.
  if (frames[here].line > 0)
    EXPECT_EQ(frames[here].library, "packages/vell_logger/tests/stack_trace_test.cpp");
  else
    EXPECT_EQ(frames[here].library, "vell_logger_tests");
}

}  // namespace
}  // namespace meridale
