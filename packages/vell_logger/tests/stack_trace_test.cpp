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

TEST(StackTraceTest, CapturesTheCurrentStack) {
  const StackTrace trace = StackTrace::current();
  EXPECT_FALSE(trace.empty());
}

}  // namespace
}  // namespace meridale
