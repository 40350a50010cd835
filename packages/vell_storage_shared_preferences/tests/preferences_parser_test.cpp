/*
 * Checks how parsePreferences splits a preferences file into members and when it calls the file
 * damaged. The tests compare the damaged flag and the keys, or the raw text, of the members that
 * were kept. A known good member is placed beside the faults, so one that spills over into its
 * neighbour shows as a lost key. For single values, nlohmann's own parser is the judge of what is
 * valid.
 */
#include "packages/vell_storage_shared_preferences/preferences_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using meridale::parsePreferences;
using ::testing::ElementsAreArray;

namespace {

std::vector<std::string> keysOf(const std::vector<meridale::PreferencesMember>& members) {
  std::vector<std::string> keys;
  for (const auto& member : members) keys.push_back(member.key);
  return keys;
}

// Builds arrays inside each other, for example [[[]]] for depth 3. The text is valid JSON at any
// depth, so only the depth limit can reject it.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// A member without outer braces or comma, so that a test can place it anywhere in an object.
constexpr const char* kGood = R"("good": {"type": "bool", "value": true})";

TEST(PreferencesParser, AWholeFileReadsAsItIs) {
  const auto parsed =
      parsePreferences(R"({"a": {"type": "int", "value": 1}, )" + std::string(kGood) + "}");
  EXPECT_FALSE(parsed.damaged);
  EXPECT_THAT(keysOf(parsed.members), ElementsAreArray({"a", "good"}));
  // An empty text is a whole file with no members, unlike one holding only blanks, which the last
  // test expects to be damaged.
  EXPECT_FALSE(parsePreferences("").damaged);
  EXPECT_TRUE(parsePreferences("").members.empty());
}

// Each damaged file loses only what cannot be read.
TEST(PreferencesParser, ADamagedFileKeepsEveryEntryThatReads) {
  const std::string good = kGood;
  const struct {
    const char* name;
    std::string text;
    // The keys that must survive, in file order. After a missing comma the member that follows is
    // lost although it is well formed: of a, good and b only a and b remain.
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
    EXPECT_THAT(keysOf(parsed.members), ElementsAreArray(c.keys)) << c.name;
  }
}

// The limit counts the file's own object: an entry may nest one level less than the limit.
TEST(PreferencesParser, TheDepthLimitHoldsForTheWholeFile) {
  // The object is level 1 and the 63 arrays are levels 2 to 64, which is still allowed; 64 arrays
  // reach level 65 and cost the entry.
  const auto atLimit = parsePreferences(R"({"k": )" + nested(63) + "}");
  EXPECT_FALSE(atLimit.damaged);
  const auto past = parsePreferences(R"({"k": )" + nested(64) + ", " + kGood + "}");
  EXPECT_TRUE(past.damaged);
  EXPECT_THAT(keysOf(past.members), ElementsAreArray({"good"}));
}

// Members are checked, not parsed: the check reads what nlohmann's parser reads, no more.
TEST(PreferencesParser, AMemberReadsExactlyWhenTheParserWouldReadIt) {
  const std::string values[] = {
      R"("plain")",
      R"("\"\\\/\b\f\n\r\t")",
      R"("\u00e9\uD83D\uDE00")",
      "\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"",
      R"("\ud800")",
      R"("\ud800\u0041")",
      R"("\udc00")",
      R"("\x")",
      R"("\u12")",
      "\"\x01\"",
      "\"\xC0\xAF\"",
      "\"\xED\xA0\x80\"",
      "\"\xF4\x90\x80\x80\"",
      "\"\xE2\x82\"",
      "\"\xFF\"",
      "0",
      "-0",
      "01",
      "1.",
      ".5",
      "-",
      "1e",
      "1e+5",
      "1.5E-3",
      "99999999999999999999",
      "1e400",
      "-1e400",
      "1e-400",
      "true",
      "tru",
      "null",
      "nul",
      "[]",
      "{}",
      "[1,]",
      "[1 2]",
      R"({"a":1,})",
      R"({"a" 1})",
      R"({1:2})",
      R"([{"a":[true,false,null]},-1.5])",
      "\"open",
      R"({"a":})",
  };
  for (const std::string& value : values) {
    const std::string text = R"({"k": )" + value + ", " + kGood + "}";
    // With exceptions turned off the parser returns a discarded value for bad input. So 1e400
    // counts as unreadable, while 1e-400, which only rounds to zero, reads.
    const bool reads = !nlohmann::ordered_json::parse(value, nullptr, false).is_discarded();
    const auto parsed = parsePreferences(text);
    EXPECT_EQ(parsed.damaged, !reads) << value;
    EXPECT_EQ(parsed.members.size(), reads ? 2u : 1u) << value;
    // A kept member carries its source text, so 1e+5 must come back as those four characters, not
    // as a reprinted number.
    if (reads && !parsed.members.empty()) EXPECT_EQ(parsed.members[0].text, value);
  }
}

// Damage between the members: each loses nothing that reads but marks the file.
TEST(PreferencesParser, AFileIsWholeOnlyWhenItIsOneObject) {
  const std::string good = kGood;
  const struct {
    // One text has a NUL after the closing brace and is built with an explicit length of 4, as a
    // plain literal would end at the NUL. What follows the NUL does not count as damage.
    std::string text;
    bool damaged;
  } cases[] = {
      {"{" + good + "}", false},
      {"\xEF\xBB\xBF{" + good + "}", false},
      {" \n{" + good + "}\n", false},
      {"{" + good + ",}", true},
      {"{" + good, true},
      {"{" + good + "} x", true},
      {"{" + good + "}}", true},
      {"{" + good + std::string("}\0 x", 4), false},
      {"  ", true},
  };
  for (const auto& c : cases) {
    const auto parsed = parsePreferences(c.text);
    EXPECT_EQ(parsed.damaged, c.damaged) << c.text;
    EXPECT_THAT(keysOf(parsed.members), ElementsAreArray(c.text.find('{') == std::string::npos
                                                             ? std::vector<std::string>{}
                                                             : std::vector<std::string>{"good"}))
        << c.text;
  }
}

}  // namespace
