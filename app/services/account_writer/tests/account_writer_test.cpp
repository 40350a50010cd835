/*
 * Checks the account writer against an embedded document store in a temporary folder, and its
 * order merge as a plain function. The fixture writes one account for "u1"; the tests then change
 * it through the writer and read it back from the store's server side.
 */
#include "app/services/account_writer/account_writer.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/document_store/embedded_document_store.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;
using Ids = std::vector<std::string>;
using test::runTask;

TEST(MergeEntityIdsOrderTest, WantedFirstThenTheRestDroppingStaleAndRepeats) {
  struct Case {
    Ids current, wanted, merged;
  };
  // In turn: a stale id is dropped and an unwanted one appended, a repeat counts once, an empty
  // wish keeps the current order, and an empty current list stays empty.
  const Case cases[] = {
      {{"a", "b", "c"}, {"c", "x", "a"}, {"c", "a", "b"}},
      {{"a", "b"}, {"b", "b"}, {"b", "a"}},
      {{"a", "b"}, {}, {"a", "b"}},
      {{}, {"x"}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AccountWriter::mergeEntityIdsOrder(c.current, c.wanted), c.merged);
}

class AccountWriterTest : public ::testing::Test {
 protected:
  AccountWriterTest()
      : documents({.databasePath = dir.path() + "/documents.sqlite",
                   .currentUid = [] { return std::optional<std::string>("u1"); }}),
        writer(documents) {
    // "b.c" sits beside "b" so that a path split at the dot would hit the wrong slot.
    runTask(documents.set(
        "accounts", "u1",
        Json{{"entityIds", {"a", "b"}}, {"tags", {{"a", {"t"}}, {"b.c", {"u"}}, {"b", {"v"}}}}}));
  }

  Json server() {
    return runTask(documents.get("accounts", "u1", DocumentStore::Source::server)).data;
  }

  // Members are built in this order: the store needs the folder's path and the writer needs the
  // store.
  QTemporaryDir dir;
  EmbeddedDocumentStore documents;
  AccountWriter writer;
};

TEST_F(AccountWriterTest, ChangesOnlyTheNamedFieldsBySegmentPath) {
  runTask(writer.addEntityId("b.c", "u1"));
  // "a" is already listed, so the union must leave the list as it is.
  runTask(writer.addEntityId("a", "u1"));
  EXPECT_EQ(server()["entityIds"], Json({"a", "b", "b.c"}));

  runTask(writer.setTagsForEntity("b.c", {"x", "y", "x"}, "u1"));
  EXPECT_EQ(server()["tags"]["b.c"], Json({"x", "y"}));

  runTask(writer.removeEntityId("b.c", "u1"));
  EXPECT_EQ(server()["entityIds"], Json({"a", "b"}));
  EXPECT_FALSE(server()["tags"].contains("b.c"));
  EXPECT_TRUE(server()["tags"].contains("b"));

  runTask(writer.setTagsForEntity("a", {}, "u1"));
  EXPECT_FALSE(server()["tags"].contains("a"));

  runTask(writer.setEntityIdsOrder({"a", "b"}, {"b", "gone"}, "u1"));
  EXPECT_EQ(server()["entityIds"], Json({"b", "a"}));

  // "never" has no slot and must not make the update fail. "b" was the last slot left, so "tags"
  // ends as an empty object.
  runTask(writer.deleteTagSlots({"b", "never"}, "u1"));
  EXPECT_EQ(server()["tags"], Json::object());
}

TEST_F(AccountWriterTest, RefusalAndAMissingDocumentFail) {
  documents.refusePath("accounts/u1");
  EXPECT_THROW(runTask(writer.addEntityId("c", "u1")), DocumentStoreError);
  documents.clearRefusals();
  // No document was written for "u2", and an update does not create one.
  EXPECT_THROW(runTask(writer.addEntityId("c", "u2")), DocumentStoreError);
}

}  // namespace
}  // namespace meridale
