/*
 * Tests document writes from their JSON form to the verdict on them. Malformed input must be
 * refused while decoding, valid writes must survive the round trip, and judgeWrite must turn a
 * user, a write and the stored document into a result or an error. The stored argument has three
 * states that the tests keep apart: none for a missing document, a discarded JSON value for an
 * unreadable one, and the content otherwise.
 */
#include "platform/cloud_rules/document_write.h"

#include <gtest/gtest.h>

namespace meridale {
namespace {

using nlohmann::ordered_json;

struct BadWrite {
  // Becomes part of the test's name, where GoogleTest takes only letters, digits and underscores.
  const char* name;
  const char* json;
};

class DocumentWriteDecodeTest : public testing::TestWithParam<BadWrite> {};

TEST_P(DocumentWriteDecodeTest, RefusesWithInvalidArgument) {
  // Stands outside the try, as the cases are valid JSON and only fromJson is meant to refuse them.
  const auto json = ordered_json::parse(GetParam().json);
  try {
    DocumentWrite::fromJson(json);
    FAIL() << "accepted " << GetParam().json;
  } catch (const DocumentStoreError& error) {
    EXPECT_EQ(error.code(), DocumentStoreError::kInvalidArgument);
  }
}

// The rows go from the outside in: the whole value, the kind, the names, the data, then single
// updates. The lambda puts each row's name into the test name in place of a number.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentWriteDecodeTest,
    testing::Values(
        BadWrite{"NotAMap", R"([1])"},
        BadWrite{"UnknownKind", R"({"kind":"upsert","collection":"a","id":"b","data":{}})"},
        BadWrite{"SlashInId", R"({"kind":"set","collection":"a","id":"b/c","data":{}})"},
        BadWrite{"DotDotCollection", R"({"kind":"remove","collection":"..","id":"b"})"},
        BadWrite{"SetWithoutMap", R"({"kind":"set","collection":"a","id":"b","data":[1]})"},
        BadWrite{
            "UnknownOp",
            R"({"kind":"update","collection":"a","id":"b","updates":[{"path":["x"],"op":"inc"}]})"},
        BadWrite{
            "EmptyPath",
            R"({"kind":"update","collection":"a","id":"b","updates":[{"path":[],"op":"set"}]})"},
        BadWrite{
            "EmptySegment",
            R"({"kind":"update","collection":"a","id":"b","updates":[{"path":[""],"op":"set"}]})"},
        BadWrite{
            "NumberSegment",
            R"({"kind":"update","collection":"a","id":"b","updates":[{"path":[1],"op":"set"}]})"},
        BadWrite{
            "UnionWithoutList",
            R"({"kind":"update","collection":"a","id":"b","updates":[{"path":["x"],"op":"arrayUnion","value":3}]})"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DocumentWriteTest, RoundTripsThroughJson) {
  DocumentWrite write;
  write.kind = DocumentWrite::Kind::update;
  write.collection = "entities";
  // A single dot inside an id is allowed, unlike the name ".." that a case above has refused.
  write.id = "e.1";
  // A path is a list of segments, so "a.b" is one field name with a dot in it and must not be
  // split on the way.
  write.updates = {FieldUpdate::arrayUnion({"users"}, {"u2"}), FieldUpdate::remove({"a.b", "c"})};
  const auto back = DocumentWrite::fromJson(write.toJson());
  EXPECT_EQ(back.toJson(), write.toJson());
  ASSERT_EQ(back.updates.size(), 2u);
  EXPECT_EQ(back.updates[1].path, (std::vector<std::string>{"a.b", "c"}));
}

// Builds a write of the document "alice" in "accounts", so in the tests below the user "alice" is
// its owner and "bob" a stranger.
DocumentWrite writeOf(DocumentWrite::Kind kind, ordered_json data = nullptr,
                      std::vector<FieldUpdate> updates = {}) {
  DocumentWrite write;
  write.kind = kind;
  write.collection = "accounts";
  write.id = "alice";
  write.data = std::move(data);
  write.updates = std::move(updates);
  return write;
}

TEST(JudgeWriteTest, GivesTheResultOrTheRefusal) {
  const ordered_json stored = {{"name", "A"}, {"tags", {"x"}}};
  // A merge adds "age" and keeps the stored "name" and "tags".
  auto merged = judgeWrite("alice", writeOf(DocumentWrite::Kind::merge, {{"age", 3}}), stored);
  ASSERT_FALSE(merged.error);
  EXPECT_EQ(*merged.result, (ordered_json{{"name", "A"}, {"tags", {"x"}}, {"age", 3}}));

  // Neither an error nor a result means that the write is allowed and leaves no document behind.
  const auto removed = judgeWrite("alice", writeOf(DocumentWrite::Kind::remove), stored);
  EXPECT_FALSE(removed.error);
  EXPECT_FALSE(removed.result);

  const auto foreign = judgeWrite("bob", writeOf(DocumentWrite::Kind::set, {{"a", 1}}), stored);
  ASSERT_TRUE(foreign.error);
  EXPECT_EQ(foreign.error->code(), DocumentStoreError::kPermissionDenied);

  // An update needs a stored document: with none it is refused as not found and does not make one.
  const auto missing = judgeWrite(
      "alice", writeOf(DocumentWrite::Kind::update, nullptr, {FieldUpdate::set({"a"}, 1)}),
      std::nullopt);
  ASSERT_TRUE(missing.error);
  EXPECT_EQ(missing.error->code(), DocumentStoreError::kNotFound);
}

// A create makes only a missing document; a present one, even an empty or unreadable one,
// stays as it is, and another user's is refused as any write of it would be.
TEST(JudgeWriteTest, ACreateNeverReplacesAStoredDocument) {
  const ordered_json fresh = {{"id", "alice"}, {"entityIds", ordered_json::array()}};
  const auto create = writeOf(DocumentWrite::Kind::create, fresh);
  // The kind has to survive the round trip, since a create read back as a set would replace stored
  // documents.
  EXPECT_EQ(DocumentWrite::fromJson(create.toJson()).toJson(), create.toJson());
  // In the last row nothing is stored, so the owner's create would succeed there; bob's is refused
  // only because the document is not his.
  const struct {
    const char* name;
    const char* uid;
    std::optional<ordered_json> stored;
    const char* code;  // empty: made
  } cases[] = {
      {"missing", "alice", std::nullopt, ""},
      {"present", "alice", ordered_json{{"entityIds", {"e1"}}}, "already-exists"},
      {"empty", "alice", ordered_json::object(), "already-exists"},
      {"unreadable", "alice", ordered_json(ordered_json::value_t::discarded), "data-loss"},
      {"another's", "bob", std::nullopt, "permission-denied"},
  };
  for (const auto& c : cases) {
    const auto verdict = judgeWrite(std::string(c.uid), create, c.stored);
    EXPECT_EQ(verdict.error ? verdict.error->code() : "", c.code) << c.name;
    if (!*c.code) EXPECT_EQ(verdict.result, fresh) << c.name;
    // A refusal must come without a result, so no caller can store one by mistake.
    if (*c.code) EXPECT_FALSE(verdict.result) << c.name;
  }
  // Shown before the server answers: over a known document it changes nothing.
  bool exists = true;
  ordered_json shown = {{"entityIds", {"e1"}}};
  // Changes both arguments in place: over a present document a create leaves them alone, over a
  // missing one it sets exists and fills in the content.
  create.applyTo(exists, shown);
  EXPECT_EQ(shown, (ordered_json{{"entityIds", {"e1"}}}));
  exists = false;
  shown = nullptr;
  create.applyTo(exists, shown);
  EXPECT_TRUE(exists);
  EXPECT_EQ(shown, fresh);
}

TEST(JudgeWriteTest, UnreadableRowTakesOnlyWritesThatNeedNoContent) {
  const ordered_json broken(ordered_json::value_t::discarded);
  // A merge needs the old content, which cannot be read here, so it ends in data loss. The set
  // below replaces the whole document and goes through.
  const auto merged = judgeWrite("alice", writeOf(DocumentWrite::Kind::merge, {{"a", 1}}), broken);
  ASSERT_TRUE(merged.error);
  EXPECT_EQ(merged.error->code(), DocumentStoreError::kDataLoss);
  const auto replaced = judgeWrite("alice", writeOf(DocumentWrite::Kind::set, {{"a", 1}}), broken);
  EXPECT_FALSE(replaced.error);
}

}  // namespace
}  // namespace meridale
