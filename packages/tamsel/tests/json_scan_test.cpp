#include "packages/tamsel/json_scan.h"

#include <gtest/gtest.h>

#include <string>

#include "packages/tamsel/bounded_json.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;

// The value with the type of every node spelled out: equal numbers of another type differ.
std::string typed(const Json& value) {
  std::string out = std::to_string(int(value.type())) + ":";
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) out += key + "=" + typed(item) + ",";
  } else if (value.is_array()) {
    for (const auto& item : value) out += typed(item) + ",";
  } else {
    out += value.dump();
  }
  return out;
}

// The checker and the builder stand in for nlohmann's parser: the same verdict on each text,
// and the same tree, number types included.
TEST(JsonScan, ChecksAndBuildsAsTheParserDoes) {
  const std::string texts[] = {
      R"({"id":"e1","name":null,"public":false,"users":["u1","u2"],"n":{"a":[1,-2,3.5]}})",
      R"({"a":1,"b":2,"a":3})",
      R"( [ 1 , {"k" : [ ] } , { } ] )",
      R"("\u00e9\uD83D\uDE00\/\n")",
      "\"\xC3\xA9\xE2\x82\xAC\"",
      "0",
      "-0",
      "-0.0",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-9223372036854775809",
      "1e-400",
      "1.5E+3",
      "2.2250738585072014e-308",
      "true",
      "null",
      R"({"a":})",
      "1e400",
      "[1,]",
      R"("\ud800")",
      "\"\xED\xA0\x80\"",
      "01",
      "[] x",
      "",
  };
  for (const std::string& text : texts) {
    const Json parsed = Json::parse(text, nullptr, false);
    ASSERT_EQ(json_scan::isValue(text, kMaxJsonDepth), !parsed.is_discarded()) << text;
    if (parsed.is_discarded()) continue;
    EXPECT_EQ(typed(json_scan::build(text)), typed(parsed)) << text;
    EXPECT_EQ(typed(parseBoundedJson(text)), typed(parsed)) << text;
  }
}

TEST(JsonScan, TheDepthLimitCountsEveryOpenContainer) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  EXPECT_TRUE(json_scan::isValue(nested(3), 3));
  EXPECT_FALSE(json_scan::isValue(nested(4), 3));
  EXPECT_FALSE(json_scan::isValue(nested(100000), kMaxJsonDepth));
  EXPECT_TRUE(json_scan::isValue("1", 0));
  EXPECT_FALSE(json_scan::isValue("[]", 0));
}

}  // namespace
}  // namespace meridale
