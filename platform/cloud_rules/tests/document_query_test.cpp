/*
 * Tests the JSON form of a document query: a query with its filters, order and limit set must come
 * back the same, and malformed input must be refused with the invalid-argument code.
 */
#include "platform/cloud_rules/document_query.h"

#include <gtest/gtest.h>

#include "platform/cloud_rules/document_store_error.h"

namespace meridale {
namespace {

using nlohmann::ordered_json;

TEST(DocumentQueryWireTest, EveryPartSurvivesTheRoundTrip) {
  const auto query = DocumentQuery("entities")
                         .whereArrayContains("users", "u1")
                         .whereNotEqual("name", nullptr)
                         .whereEqual("kind", ordered_json{{"a", 1}})
                         .orderedBy("name", true)
                         .limitedTo(5);
  const auto back = DocumentQuery::fromJson(query.toJson());
  // Comparing the JSON alone would miss a part that toJson itself drops, so the fields are also
  // checked one by one below.
  EXPECT_EQ(back.toJson(), query.toJson());
  // Stops the test on a wrong count, as the lines below index into the list.
  ASSERT_EQ(back.filters.size(), 3u);
  EXPECT_EQ(back.filters[0].op, QueryFilter::Op::arrayContains);
  EXPECT_EQ(back.filters[1].op, QueryFilter::Op::notEqual);
  EXPECT_EQ(back.filters[2].value, (ordered_json{{"a", 1}}));
  EXPECT_EQ(back.orderBy, "name");
  EXPECT_TRUE(back.descending);
  EXPECT_EQ(back.limit, 5);
  // The bare form leaves the optional parts out, and reads back as it was.
  EXPECT_EQ(DocumentQuery("reminders").toJson(),
            (ordered_json{{"collection", "reminders"}, {"filters", ordered_json::array()}}));
}

TEST(DocumentQueryWireTest, RefusesWhatIsNotAQueryWithInvalidArgument) {
  // Each text is valid JSON, so the parse in the loop succeeds and the refusal has to come from
  // fromJson.
  const char* const refused[] = {
      R"([1])",
      R"({})",
      R"({"collection": ""})",
      R"({"collection": "a/b"})",
      R"({"collection": "c", "filters": {}})",
      R"({"collection": "c", "filters": [1]})",
      R"({"collection": "c", "filters": [{"field": "", "op": "=="}]})",
      R"({"collection": "c", "filters": [{"field": "f", "op": "<"}]})",
      R"({"collection": "c", "orderBy": ""})",
      R"({"collection": "c", "descending": 1})",
      R"({"collection": "c", "limit": -1})",
      R"({"collection": "c", "limit": 1.5})",
      R"({"collection": "c", "limit": 10000000})",
  };
  for (const char* json : refused) {
    try {
      DocumentQuery::fromJson(ordered_json::parse(json));
      // Records the failure and goes on, so one run shows every text wrongly accepted. An
      // exception of another type is not caught here and fails the test.
      ADD_FAILURE() << "accepted " << json;
    } catch (const DocumentStoreError& error) {
      EXPECT_EQ(error.code(), DocumentStoreError::kInvalidArgument) << json;
    }
  }
}

}  // namespace
}  // namespace meridale
