/*
 * Checks how an account is read from JSON, written back, copied, compared and queried for tags.
 * Most tests start from one full JSON text and change a single aspect of it, so a failure points
 * at that aspect. Reading is strict about the type of a field but lenient about single identifiers
 * inside a list, and both sides are covered.
 */
#include "packages/core/account.h"

#include <gtest/gtest.h>

#include "packages/tamsel/json_read_error.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;
using Texts = std::vector<std::string>;

// The tag slots cover three cases: "e2" is a listed entity with a tag, "gone" is not in entityIds,
// and "e1" is listed but has an empty slot. The booleans are the opposite of their defaults, so a
// field that was not read would show.
const char* const kFull =
    R"({"id":"u1","name":"Ann","email":"ann@x","entityIds":["e1","e2"],"favorites":["e2"],)"
    R"("receivePromotionalMedia":false,"isEarlyAccessUser":false,)"
    R"("tags":{"e2":["work"],"gone":["old"],"e1":[]},"debugUser":true})";

TEST(AccountTest, RoundTripsAllNineKeysInOrder) {
  const Json json = Json::parse(kFull);
  const Account account = Account::fromJson(json);
  // Comparing the dumped text makes key order count.
  EXPECT_EQ(account.toJson().dump(), json.dump());
  EXPECT_EQ(Account::fromJson(account.toJson()), account);
}

TEST(AccountTest, OnlyAnIdReadsWithTheDefaults) {
  // The explicit null for "name" must read the same as the missing "email".
  const Account account = Account::fromJson(Json::parse(R"({"id":"u1","name":null})"));
  EXPECT_EQ(account.name(), std::nullopt);
  EXPECT_EQ(account.email(), std::nullopt);
  EXPECT_TRUE(account.entityIds().empty());
  EXPECT_TRUE(account.favorites().empty());
  EXPECT_TRUE(account.tags().empty());
  EXPECT_TRUE(account.receivePromotionalMedia());
  EXPECT_TRUE(account.isEarlyAccessUser());
  EXPECT_FALSE(account.debugUser());
  EXPECT_EQ(account.toJson().dump(),
            R"({"id":"u1","name":null,"email":null,"entityIds":[],"favorites":[],)"
            R"("receivePromotionalMedia":true,"isEarlyAccessUser":true,"tags":{},)"
            R"("debugUser":false})");
}

TEST(AccountTest, AnIdOfAnotherTypeIsLeftOutAndCounted) {
  const Json json =
      Json::parse(R"({"id":"u","entityIds":["e1",5,"e2",null],"favorites":[{"a":1},"e2"]})");
  const Account account = Account::fromJson(json);
  EXPECT_EQ(account.entityIds(), (Texts{"e1", "e2"}));
  EXPECT_EQ(account.favorites(), Texts{"e2"});
  // The three are 5 and null in entityIds and the object in favorites.
  EXPECT_EQ(Account::unreadableIds(json), 3u);
  EXPECT_EQ(Account::unreadableIds(Json::parse(kFull)), 0u);
}

TEST(AccountTest, ReportsTheFirstFailingKey) {
  // Rows with two bad keys pin the order of reading: "email" wins over "tags", and "tags" over
  // "debugUser".
  const std::pair<const char*, const char*> cases[] = {
      {R"({"name":3})", "id"},
      {R"({"id":"u","email":1,"tags":3})", "email"},
      {R"({"id":"u","entityIds":"e1"})", "entityIds"},
      {R"({"id":"u","receivePromotionalMedia":"no"})", "receivePromotionalMedia"},
      {R"({"id":"u","tags":{"e1":null}})", "tags"},
      {R"({"id":"u","tags":{"e1":[1]}})", "tags"},
      {R"({"id":"u","tags":[],"debugUser":1})", "tags"},
      {R"({"id":"u","debugUser":1})", "debugUser"},
  };
  for (const auto& [text, key] : cases) {
    try {
      Account::fromJson(Json::parse(text));
      // Reached only when the read succeeds, which is itself a failure for these rows.
      ADD_FAILURE() << text;
    } catch (const JsonReadError& e) {
      EXPECT_EQ(e.record(), "Account");
      EXPECT_EQ(e.key(), key) << text;
    }
  }
}

TEST(AccountTest, FindsOrphanedAndEmptyTagSlots) {
  const Account account = Account::fromJson(Json::parse(kFull));
  EXPECT_EQ(account.orphanedTagSlots(), Texts{"gone"});
  EXPECT_TRUE(account.entityHasTags("e2"));
  EXPECT_FALSE(account.entityHasTags("e1"));
  EXPECT_FALSE(account.entityHasTags("e3"));
  // Once "gone" is listed as an entity, its slot is no longer orphaned, though the tags are
  // unchanged.
  EXPECT_TRUE(
      account.copyWith({.entityIds = Texts{"gone", "e1", "e2"}}).orphanedTagSlots().empty());
}

TEST(AccountTest, FindsEachSlotInCopiesAndNewTags) {
  const Account account = Account::fromJson(Json::parse(kFull));
  const Account copy = account;
  // Given tags replace the whole set, so "gone" disappears, and "e2" keeps a slot but has no tags.
  const Account retagged = account.copyWith({.tags = TagSlots{{"e3", {"home"}}, {"e2", {}}}});
  // Stops the test on null, because the next line dereferences the pointer.
  ASSERT_NE(copy.tagsOf("gone"), nullptr);
  EXPECT_EQ(*copy.tagsOf("gone"), Texts{"old"});
  EXPECT_EQ(copy.tagsOf("e3"), nullptr);
  ASSERT_NE(retagged.tagsOf("e3"), nullptr);
  EXPECT_EQ(*retagged.tagsOf("e3"), Texts{"home"});
  EXPECT_EQ(retagged.tagsOf("gone"), nullptr);
  EXPECT_FALSE(retagged.entityHasTags("e2"));
}

TEST(AccountTest, CopyWithReplacesOnlyWhatIsGiven) {
  const Account account = Account::fromJson(Json::parse(kFull));
  const Account copy = account.copyWith({.entityIds = Texts{"e3"}});
  EXPECT_EQ(copy.entityIds(), Texts{"e3"});
  EXPECT_EQ(copy.name(), "Ann");
  EXPECT_EQ(copy.favorites(), Texts{"e2"});
  EXPECT_FALSE(copy.receivePromotionalMedia());
  EXPECT_TRUE(copy.debugUser());
  // An empty optional means "keep", so passing one does not clear the name.
  EXPECT_EQ(account.copyWith({.name = std::nullopt}).name(), "Ann");
  EXPECT_EQ(account.copyWith({.email = "new@x"}).email(), "new@x");
}

TEST(AccountTest, EqualityKeepsCardOrderButNotSlotOrder) {
  Json json = Json::parse(kFull);
  const Account account = Account::fromJson(json);
  // The same slots in another order must give equal accounts and equal hashes.
  json["tags"] = Json::parse(R"({"e1":[],"gone":["old"],"e2":["work"]})");
  EXPECT_EQ(Account::fromJson(json), account);
  EXPECT_EQ(Account::fromJson(json).hash(), account.hash());
  json["tags"]["e1"] = {"work"};
  EXPECT_FALSE(Account::fromJson(json) == account);
  // Starts again from the full text, so that the order of entityIds is the only difference.
  json = Json::parse(kFull);
  json["entityIds"] = {"e2", "e1"};
  EXPECT_FALSE(Account::fromJson(json) == account);
}

}  // namespace
}  // namespace meridale
