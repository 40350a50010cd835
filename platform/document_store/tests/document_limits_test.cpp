/*
 * Checks the limits on nesting depth, encoded size and field paths that DocumentLimits sets for
 * documents and writes. The tests build values that just fit and the same values one step larger,
 * so a limit that moves by one in either direction fails. checkDocument and checkWrite return an
 * error when a limit is broken and nothing when the input fits.
 */
#include "platform/document_store/document_limits.h"

#include <gtest/gtest.h>

namespace meridale {
namespace {

using nlohmann::ordered_json;

// A document whose maps nest `levels` deep, its own map included.
ordered_json nestedMaps(int levels) {
  // The empty map is already one level, so the loop wraps it levels - 1 times: for 3 the result is
  // {"m":{"m":{}}}.
  ordered_json document = ordered_json::object();
  for (int i = 1; i < levels; ++i) document = ordered_json{{"m", std::move(document)}};
  return document;
}

bool fits(const ordered_json& document) { return !DocumentLimits::checkDocument(document); }

TEST(DocumentLimitsTest, DocumentsNestAtMostTwentyLevels) {
  EXPECT_TRUE(fits(nestedMaps(DocumentLimits::kMaxDepth)));
  EXPECT_FALSE(fits(nestedMaps(DocumentLimits::kMaxDepth + 1)));
  // Lists count as levels too.
  ordered_json lists = ordered_json::array();
  // The starting list is one level and the loop adds 18, which makes 19. The document's own map is
  // the twentieth, so one more list goes over the limit.
  for (int i = 2; i < DocumentLimits::kMaxDepth; ++i) lists = ordered_json::array({lists});
  EXPECT_TRUE(fits({{"l", lists}}));
  EXPECT_FALSE(fits({{"l", ordered_json::array({lists})}}));
  // A tree far deeper than any stack is measured without recursion.
  ordered_json deep = ordered_json::object();
  for (int i = 0; i < 200000; ++i) {
    ordered_json outer = ordered_json::array();
    // Moved at each step; copying the tree built so far would make the loop quadratic and recurse
    // through its depth.
    outer.push_back(std::move(deep));
    deep = std::move(outer);
  }
  const auto error = DocumentLimits::checkDocument(deep);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), "invalid-argument");
}

TEST(DocumentLimitsTest, TheSizeIsTheCompactEncoding) {
  // {"f":"…"} takes 8 bytes around the text; escapes count as encoded.
  const std::size_t room = DocumentLimits::kMaxEncodedBytes - 8;
  EXPECT_TRUE(fits({{"f", std::string(room, 'x')}}));
  EXPECT_FALSE(fits({{"f", std::string(room + 1, 'x')}}));
  EXPECT_FALSE(fits({{"f", std::string(room / 2 + 1, '\n')}}));
  EXPECT_FALSE(fits({{"f", std::string(room / 6 + 1, '\x01')}}));

  // Many small members of every kind add up the same way.
  const ordered_json member = {{"k\"", {1.5, 2.0, -2, 7u, true, false, nullptr, "t\u00e9"}}};
  // The extra byte is the comma that separates one member from the next.
  const std::size_t each = member.dump().size() + 1;
  // An empty {"many":[]} takes 11 bytes, and n members take n * each - 1, as the last has no
  // comma. Solving for the largest n that fits gives this count.
  const std::size_t count = (DocumentLimits::kMaxEncodedBytes - 11 + 1) / each;
  ordered_json document = {{"many", ordered_json::array()}};
  for (std::size_t i = 0; i < count; ++i) document["many"].push_back(member);
  // These two asserts prove that the document sits right at the limit: it fits as it is, and one
  // more member would not. Without them the checks below could pass far from the edge.
  ASSERT_LE(document.dump().size(), DocumentLimits::kMaxEncodedBytes);
  ASSERT_GT(document.dump().size() + each, DocumentLimits::kMaxEncodedBytes);
  EXPECT_TRUE(fits(document));
  document["many"].push_back(member);
  EXPECT_FALSE(fits(document));
}

TEST(DocumentLimitsTest, WritesBringBoundedPathsAndValues) {
  const std::vector<std::string> longest(DocumentLimits::kMaxFieldPathSegments, "p");
  std::vector<std::string> tooLong = longest;
  tooLong.push_back("p");
  struct Case {
    const char* what;
    FieldUpdate update;
    bool fits;
  };
  // Path and value count together. A path of 19 names puts its value at level 20, so a list still
  // fits there, while a map or list below the longest path does not. In the last row the value has
  // the full depth by itself and the document around it adds one more.
  const Case cases[] = {
      {"longest path, scalar", FieldUpdate::set(longest, 1), true},
      {"path of too many fields", FieldUpdate::set(tooLong, 1), false},
      {"path of too many fields, removed", FieldUpdate::remove(tooLong), false},
      {"path of too many bytes", FieldUpdate::set({std::string(1501, 'p')}, 1), false},
      {"map below the longest path", FieldUpdate::set(longest, ordered_json::object()), false},
      {"list at the deepest level",
       FieldUpdate::arrayUnion({std::vector<std::string>(19, "p")}, {1}), true},
      {"list below the deepest level", FieldUpdate::arrayUnion(longest, {1}), false},
      {"deep value", FieldUpdate::set({"a"}, nestedMaps(DocumentLimits::kMaxDepth)), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(!DocumentLimits::checkWrite(nullptr, {c.update}), c.fits) << c.what;

  const ordered_json longName = {{std::string(1501, 'k'), 1}};
  // True means an error came back here, the reverse of fits(). The whole-document form of a write
  // is held to the same limits on names and depth as field updates.
  EXPECT_TRUE(DocumentLimits::checkWrite(&longName, {}));
  const ordered_json deep = nestedMaps(DocumentLimits::kMaxDepth + 1);
  EXPECT_TRUE(DocumentLimits::checkWrite(&deep, {}));
}

}  // namespace
}  // namespace meridale
