/*
 * Checks the plain functions that work on document content without a store: merging one document
 * into another, applying a single field update, matching a query's filters, and ordering and
 * limiting results. Each test builds its input in memory and compares the whole outcome, including
 * what must stay untouched.
 */
#include "platform/document_store/document_data.h"

#include <gtest/gtest.h>

namespace meridale {
namespace {

using nlohmann::ordered_json;

TEST(DocumentDataTest, MergeKeepsSiblingMapKeysAndReplacesListsAndScalars) {
  ordered_json target = {
      {"name", "a"}, {"tags", {{"e1", {"x"}}, {"e2", {"y"}}}}, {"entityIds", {"e1", "e2"}}};
  // Maps are merged key by key, so e1 keeps its list, while a list is replaced as a whole: e2 goes
  // from y to z and entityIds from e1, e2 to e3.
  mergeDocumentData(target, {{"tags", {{"e2", {"z"}}}}, {"entityIds", {"e3"}}, {"name", "b"}});
  EXPECT_EQ(target["tags"]["e1"], ordered_json({"x"}));
  EXPECT_EQ(target["tags"]["e2"], ordered_json({"z"}));
  EXPECT_EQ(target["entityIds"], ordered_json({"e3"}));
  EXPECT_EQ(target["name"], "b");
}

TEST(DocumentDataTest, FieldUpdates) {
  struct Case {
    const char* name;
    FieldUpdate update;
    ordered_json expected;
  };
  const ordered_json start = {{"ids", {"a", "b", "a"}}, {"tags", {{"e1", {"x"}}, {"e2", {}}}}};
  // The union row adds b, c, c to a, b, a and expects a, b, a, c: the duplicate already stored
  // stays, and c goes in once. Removing a missing nested path must not create the maps leading to
  // it.
  const Case cases[] = {
      {"removal drops every occurrence",
       FieldUpdate::arrayRemove({"ids"}, {"a"}),
       {{"ids", {"b"}}, {"tags", {{"e1", {"x"}}, {"e2", {}}}}}},
      {"union adds only what is missing",
       FieldUpdate::arrayUnion({"ids"}, {"b", "c", "c"}),
       {{"ids", {"a", "b", "a", "c"}}, {"tags", {{"e1", {"x"}}, {"e2", {}}}}}},
      {"delete of a nested key",
       FieldUpdate::remove({"tags", "e1"}),
       {{"ids", {"a", "b", "a"}}, {"tags", {{"e2", {}}}}}},
      {"delete of a missing field", FieldUpdate::remove({"nope", "deeper"}), start},
      {"set creates the maps on the way",
       FieldUpdate::set({"a", "b"}, 1),
       {{"ids", {"a", "b", "a"}}, {"tags", {{"e1", {"x"}}, {"e2", {}}}}, {"a", {{"b", 1}}}}},
      {"union on a missing field",
       FieldUpdate::arrayUnion({"new"}, {"t"}),
       {{"ids", {"a", "b", "a"}}, {"tags", {{"e1", {"x"}}, {"e2", {}}}}, {"new", {"t"}}}},
  };
  for (const auto& c : cases) {
    // A fresh copy for each row, because applyFieldUpdate changes the document in place.
    ordered_json data = start;
    applyFieldUpdate(data, c.update);
    EXPECT_TRUE(sameDocumentData(data, c.expected)) << c.name << ": " << data.dump();
  }
}

TEST(DocumentDataTest, QueryFilters) {
  const auto query =
      DocumentQuery{"entities"}.whereArrayContains("users", "u1").whereNotEqual("id", "u1");
  EXPECT_TRUE(matchesQuery({{"id", "e1"}, {"users", {"u1", "u2"}}}, query));
  EXPECT_FALSE(matchesQuery({{"id", "u1"}, {"users", {"u1"}}}, query));
  EXPECT_FALSE(matchesQuery({{"users", {"u1"}}}, query)) << "lacks the not-equal field";
  // A null id is not equal to u1, yet it does not match: the not-equal filter needs a value that
  // is present and not null.
  EXPECT_FALSE(matchesQuery({{"id", nullptr}, {"users", {"u1"}}}, query));
  EXPECT_FALSE(matchesQuery({{"id", "e2"}, {"users", {"u2"}}}, query));
  EXPECT_FALSE(matchesQuery({{"id", "e2"}, {"users", "u1"}}, query)) << "not a list";
}

TEST(DocumentDataTest, OrderAndLimit) {
  std::vector<DocumentSnapshot> docs;
  // b and d share rank 1, so the cut at three falls between two equal documents.
  for (const auto& [id, rank] : {std::pair{"a", 3}, {"b", 1}, {"c", 2}, {"d", 1}})
    docs.push_back({"c", id, true, {{"rank", rank}}, {}});
  // Descending gives a with 3, c with 2, then the tie at 1. b comes before d, and the limit drops
  // d.
  orderAndLimit(docs, DocumentQuery{"c"}.orderedBy("rank", true).limitedTo(3));
  ASSERT_EQ(docs.size(), 3u);
  EXPECT_EQ(docs[0].id, "a");
  EXPECT_EQ(docs[1].id, "c");
  EXPECT_EQ(docs[2].id, "b");
}

}  // namespace
}  // namespace meridale
