#include <gtest/gtest.h>

#include "server/document_storage.h"
#include "server/pg_connection.h"
#include "server/tests/postgres_fixture.h"

namespace meridale {
namespace {

using ordered_json = nlohmann::ordered_json;

DocumentWrite accountWrite(DocumentWrite::Kind kind, const std::string& id, ordered_json data) {
  DocumentWrite write;
  write.kind = kind;
  write.collection = "accounts";
  write.id = id;
  write.data = std::move(data);
  return write;
}

class DocumentBatchTest : public testing::Test {
 protected:
  PgConnection db{PostgresFixture::instance().createDatabase()};
  DocumentStorage storage{db};
};

// One transaction must answer every write as if each had been applied alone, in order.
TEST_F(DocumentBatchTest, BatchAnswersEachWriteAsAppliedOneAfterAnother) {
  using K = DocumentWrite::Kind;
  const long long head = storage.headVersion();
  DocumentWrite missing = accountWrite(K::update, "u1", nullptr);
  missing.collection = "onboarding";
  missing.updates = {FieldUpdate::set({"n"}, 1)};
  const std::vector<DocumentStorage::PendingWrite> writes{
      {"u1", "a", 1, accountWrite(K::set, "u1", {{"n", 1}})},
      {"u1", "a", 1, accountWrite(K::set, "u1", {{"n", 9}})},
      {"u1", "a", 2, accountWrite(K::merge, "u1", {{"m", 2}})},
      {"u2", "b", 1, accountWrite(K::set, "u1", {{"n", 3}})},
      {"u1", "a", 3, missing},
      {"u1", "a", 4, accountWrite(K::set, "u1/x", {{"n", 4}})},
      {"u1", "a", 5, accountWrite(K::set, "u1", {{"bad", std::string("a\0b", 3)}})},
      {"u2", "b", 2, accountWrite(K::remove, "u2", nullptr)},
  };
  const auto answers = storage.applyAll(writes);
  ASSERT_EQ(answers.size(), writes.size());
  struct Expected {
    std::optional<std::string> error;
    bool replayed;
    long long version;
    ordered_json data;
  };
  const Expected expected[] = {
      {std::nullopt, false, head + 1, {{"n", 1}}},
      {std::nullopt, true, head + 1, {{"n", 1}}},
      {std::nullopt, false, head + 2, {{"n", 1}, {"m", 2}}},
      {DocumentStoreError::kPermissionDenied, false, 0, nullptr},
      {DocumentStoreError::kNotFound, false, 0, nullptr},
      {DocumentStoreError::kInvalidArgument, false, 0, nullptr},
      {DocumentStoreError::kInvalidArgument, false, 0, nullptr},
      {std::nullopt, false, head + 3, nullptr},
  };
  for (size_t i = 0; i < answers.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& answer = answers[i];
    EXPECT_EQ(answer.error ? std::optional<std::string>(answer.error->code()) : std::nullopt,
              expected[i].error);
    if (answer.error) continue;
    EXPECT_EQ(answer.replayed, expected[i].replayed);
    EXPECT_EQ(answer.version, expected[i].version);
    EXPECT_EQ(answer.data, expected[i].data);
  }

  // Only the applied writes reached the database and its change log.
  EXPECT_EQ(storage.read("u1", "accounts", "u1").data, (ordered_json{{"n", 1}, {"m", 2}}));
  EXPECT_EQ(storage.headVersion(), head + 3);
  const auto changes = storage.changesSince(head);
  ASSERT_TRUE(changes);
  ASSERT_EQ(changes->size(), 3u);
  EXPECT_EQ((*changes)[2].id, "u2");
  EXPECT_FALSE((*changes)[2].data.has_value());
  // The marks were saved with them.
  EXPECT_TRUE(storage.apply("u1", "a", 2, accountWrite(K::set, "u1", {{"n", 0}})).replayed);
  EXPECT_FALSE(storage.apply("u1", "a", 6, accountWrite(K::set, "u1", {{"n", 6}})).replayed);
}

TEST_F(DocumentBatchTest, TrimmedLogAnswersOnlyThoseStillComplete) {
  using K = DocumentWrite::Kind;
  const long long head = storage.headVersion();
  for (long long s = 1; s <= 5; ++s)
    ASSERT_FALSE(storage.apply("u1", "a", s, accountWrite(K::set, "u1", {{"n", s}})).error);
  storage.trimChanges(2);
  // A reader that saw head + 3 still gets the rest; one further behind must read afresh.
  const auto recent = storage.changesSince(head + 3);
  ASSERT_TRUE(recent);
  EXPECT_EQ(recent->size(), 2u);
  EXPECT_FALSE(storage.changesSince(head + 2));
  EXPECT_FALSE(storage.changesSince(head));
  const auto upToDate = storage.changesSince(head + 5);
  ASSERT_TRUE(upToDate);
  EXPECT_TRUE(upToDate->empty());
}

}  // namespace
}  // namespace meridale
