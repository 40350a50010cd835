#include "packages/vell_storage_shared_preferences/preferences_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using meridale::parsePreferences;
using ::testing::ElementsAreArray;

namespace {

std::vector<std::string> keysOf(const nlohmann::ordered_json& entries) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : entries.items()) keys.push_back(key);
  return keys;
}

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

constexpr const char* kGood = R"("good": {"type": "bool", "value": true})";

TEST(PreferencesParser, AWholeFileReadsAsItIs) {
  const auto parsed =
      parsePreferences(R"({"a": {"type": "int", "value": 1}, )" + std::string(kGood) + "}");
  EXPECT_FALSE(parsed.damaged);
  EXPECT_THAT(keysOf(parsed.entries), ElementsAreArray({"a", "good"}));
  EXPECT_FALSE(parsePreferences("").damaged);
  EXPECT_TRUE(parsePreferences("").entries.empty());
}

// Each damaged file loses only what cannot be read.
TEST(PreferencesParser, ADamagedFileKeepsEveryEntryThatReads) {
  const std::string good = kGood;
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> keys;
  } cases[] = {
      {"lone surrogate",
       R"({"bad": {"type": "string", "value": "\ud800"}, )" + good + "}",
       {"good"}},
      {"lone surrogate in a key",
       R"({"\udc00": {"type": "bool", "value": true}, )" + good + "}",
       {"good"}},
      {"overflowing number",
       R"({"bad": {"type": "double", "value": 1e400}, )" + good + "}",
       {"good"}},
      {"torn tail", "{" + good + R"(, "cut": {"type": "str)", {"good"}},
      {"missing comma", R"({"a": 1 )" + good + R"(, "b": 2})", {"a", "b"}},
      {"stray text", R"({"a": 1, oops, )" + good + "}", {"a", "good"}},
      {"nested too deep", R"({"deep": )" + nested(100000) + ", " + good + "}", {"good"}},
      {"braces inside strings", R"({"a": "}{][", "bad": 1e400, "b": "\"}"})", {"a", "b"}},
      {"not an object", "[1, 2]", {}},
      {"not JSON", "\x01\xff garbage", {}},
  };
  for (const auto& c : cases) {
    const auto parsed = parsePreferences(c.text);
    EXPECT_TRUE(parsed.damaged) << c.name;
    EXPECT_THAT(keysOf(parsed.entries), ElementsAreArray(c.keys)) << c.name;
  }
}

// The limit counts the file's own object: an entry may nest one level less than the limit.
TEST(PreferencesParser, TheDepthLimitHoldsForTheWholeFile) {
  const auto atLimit = parsePreferences(R"({"k": )" + nested(63) + "}");
  EXPECT_FALSE(atLimit.damaged);
  const auto past = parsePreferences(R"({"k": )" + nested(64) + ", " + kGood + "}");
  EXPECT_TRUE(past.damaged);
  EXPECT_THAT(keysOf(past.entries), ElementsAreArray({"good"}));
}

}  // namespace
