/*
 * Checks that JSON parsing refuses texts nested beyond a limit, 64 unless the caller passes
 * another. Excess depth and bad syntax raise different exceptions, while the non-throwing variant
 * turns both into a discarded value.
 */
#include "packages/tamsel/bounded_json.h"

#include <gtest/gtest.h>

#include <string>

namespace meridale {
namespace {

std::string nestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(BoundedJson, TakesTreesUpToTheLimitAndRefusesDeeperOnes) {
  EXPECT_EQ(jsonDepth(parseBoundedJson(nestedArrays(64))), 64);
  EXPECT_THROW(parseBoundedJson(nestedArrays(65)), JsonTooDeepError);
  // Two objects and one array are open around the 1, which adds no level itself, so limit 3
  // accepts the text and limit 2 refuses it.
  EXPECT_EQ(jsonDepth(parseBoundedJson(R"({"a":{"b":[1]}})", 3)), 3);
  EXPECT_THROW(parseBoundedJson(R"({"a":{"b":[1]}})", 2), JsonTooDeepError);
}

TEST(BoundedJson, RefusesAHugelyDeepTextWithoutBuildingIt) {
  // A hundred thousand levels would overflow the stack of any recursive copy or dump.
  EXPECT_THROW(parseBoundedJson(nestedArrays(100000)), JsonTooDeepError);
  EXPECT_TRUE(parseBoundedJsonOrDiscarded(nestedArrays(100000)).is_discarded());
}

TEST(BoundedJson, SyntaxErrorsStayParseErrors) {
  EXPECT_THROW(parseBoundedJson("{\"a\":"), nlohmann::json::parse_error);
  EXPECT_TRUE(parseBoundedJsonOrDiscarded("{\"a\":").is_discarded());
  EXPECT_EQ(parseBoundedJsonOrDiscarded(R"({"k":[1,2]})")["k"][1], 2);
}

TEST(BoundedJson, DepthOfScalarsAndFlatContainers) {
  EXPECT_EQ(jsonDepth(nlohmann::ordered_json(3)), 0);
  EXPECT_EQ(jsonDepth(nlohmann::ordered_json::object()), 1);
  // The deepest branch decides: the outer array, [[1]] and [1] make 3.
  EXPECT_EQ(jsonDepth(parseBoundedJson(R"([[],[[1]],2])")), 3);
}

}  // namespace
}  // namespace meridale
