/*
 * Covers the links of an entity in two parts: reading and writing each kind through the common
 * Association type, and the helpers that find, remove or replace a link by its type in a list. The
 * "type" key selects the kind, after which errors carry that kind's record name. The list tests
 * mix kinds and repeat one of them, so that both the type match and the position are checked.
 */
#include "packages/core/association.h"

#include <gtest/gtest.h>

#include "packages/core/associations_ext.h"
#include "packages/core/contact_link.h"
#include "packages/core/discord_link.h"
#include "packages/core/github_link.h"
#include "packages/core/slack_link.h"
#include "packages/tamsel/json_read_error.h"
#include "tests/support/read_error.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;

using test::readError;

TEST(AssociationTest, EveryKindRoundTripsWithItsKeyOrder) {
  // One text for each kind, with its keys in the order it writes them. Among them are both null
  // and filled photo URLs.
  const char* const cases[] = {
      R"({"id":"c1","type":"contactInfo","name":"Ann","photoUrl":"p","platformOrigin":"iOS",)"
      R"("emails":["a@x"],"phoneNumbers":["1","2"]})",
      R"({"id":"s1","type":"slack","name":"Bo","photoUrl":null,"teamId":"T","teamName":"Team",)"
      R"("timeZone":"Europe/Paris"})",
      R"({"id":"d1","type":"discord","name":"Cy","photoUrl":null,"serverId":"srv"})",
      R"({"id":"g1","type":"github","name":"Di","photoUrl":"q","username":"di"})",
  };
  for (const char* text : cases) {
    const Json json = Json::parse(text);
    const AssociationPtr link = Association::fromJson(json);
    EXPECT_EQ(link->toJson().dump(), json.dump());
    const AssociationPtr again = Association::fromJson(link->toJson());
    // Dereferences to compare the links themselves; comparing the pointers would fail for two
    // separate objects.
    EXPECT_EQ(*again, *link);
    EXPECT_EQ(again->hash(), link->hash());
  }
}

TEST(AssociationTest, MissingOptionalKeysReadAsDefaultsAndAreWrittenAsNull) {
  const auto contact = Association::fromJson(
      Json::parse(R"({"type":"contactInfo","id":"c","name":"n","platformOrigin":"android"})"));
  // A cast to a reference throws when the kind is wrong, so the test fails here instead of reading
  // a null pointer.
  const auto& c = dynamic_cast<const ContactLink&>(*contact);
  EXPECT_TRUE(c.emails().empty());
  EXPECT_TRUE(c.phoneNumbers().empty());
  EXPECT_EQ(c.platformOrigin(), ContactPlatformOrigin::android);

  const auto slack = Association::fromJson(Json::parse(R"({"type":"slack","id":"s","name":"n"})"));
  EXPECT_EQ(slack->toJson().dump(),
            R"({"id":"s","type":"slack","name":"n","photoUrl":null,"teamId":null,)"
            R"("teamName":null,"timeZone":null})");
}

TEST(AssociationTest, TypeMustNameAKindExactly) {
  // In turn: no type, a type that is not a string, wrong letter case, and an unknown name.
  for (const char* text :
       {R"({"id":"c"})", R"({"type":3})", R"({"type":"ContactInfo"})", R"({"type":"twitter"})"}) {
    EXPECT_THROW(Association::fromJson(Json::parse(text)), std::invalid_argument) << text;
  }
}

TEST(AssociationTest, ReportsTheFirstFailingKeyInTheKindsOrder) {
  struct Case {
    const char* json;
    const char* record;
    const char* key;
  };
  // The row with neither "name" nor valid "emails" shows that the shared keys are read before the
  // kind's own. The "ios" row shows that the platform name is case-sensitive.
  const Case cases[] = {
      {R"({"type":"discord","id":"d"})", "DiscordLink", "name"},
      {R"({"type":"slack"})", "SlackLink", "id"},
      {R"({"type":"github","id":"g","name":"n"})", "GithubLink", "username"},
      {R"({"type":"contactInfo","id":"c","name":"n"})", "ContactLink", "platformOrigin"},
      {R"({"type":"contactInfo","id":"c","name":"n","platformOrigin":"ios"})", "ContactLink",
       "platformOrigin"},
      {R"({"type":"contactInfo","id":"c","platformOrigin":"iOS","emails":[1]})", "ContactLink",
       "name"},
      {R"({"type":"contactInfo","id":"c","name":"n","platformOrigin":"iOS","emails":[1]})",
       "ContactLink", "emails"},
  };
  for (const auto& c : cases) {
    const auto e = readError([&] { Association::fromJson(Json::parse(c.json)); });
    EXPECT_EQ(e.record(), c.record) << c.json;
    EXPECT_EQ(e.key(), c.key) << c.json;
  }
  const auto missing = readError(
      [] { Association::fromJson(Json::parse(R"({"type":"contactInfo","id":"c","name":"n"})")); });
  // The cause of a missing platform lists the accepted names, which helps whoever has to correct
  // the JSON.
  EXPECT_NE(missing.cause().find("android, iOS"), std::string::npos);
}

TEST(AssociationTest, KindsNeverEqualEachOther) {
  // Both links have the same id, name and last value, so only their kind can make them unequal.
  const DiscordLink discord("x", "n", std::nullopt, "v");
  const GithubLink github("x", "n", std::nullopt, "v");
  // The cast selects the comparison of the base type, which has to tell the kinds apart at run
  // time.
  EXPECT_FALSE(static_cast<const Association&>(discord) == github);
  EXPECT_FALSE(discord == DiscordLink("x", "n", std::nullopt, "w"));
}

class AssociationsExtTest : public ::testing::Test {
 protected:
  AssociationPtr contact(const char* id) {
    return std::make_shared<ContactLink>(id, "n", std::nullopt, ContactPlatformOrigin::iOS);
  }
  // Each test gets its own fixture object, and comparing with this pointer checks for the very
  // same link, not an equal one.
  AssociationPtr slack = std::make_shared<SlackLink>("s", "n");
};

TEST_F(AssociationsExtTest, FindsTheFirstOfAKind) {
  // The Slack link comes first, so a search for contacts has to skip it, and "c1" must win over
  // "c2".
  const Associations list = {slack, contact("c1"), contact("c2")};
  EXPECT_EQ(findTyped<ContactLink>(list)->id(), "c1");
  // Every link is an Association, so the first element matches.
  EXPECT_EQ(findTyped<Association>(list), slack);
  // Without a type argument the search is for a contact.
  EXPECT_EQ(findWithType(list)->id(), "c1");
  EXPECT_EQ(findTyped<GithubLink>(list), nullptr);
  EXPECT_EQ(findWithType({}), nullptr);
}

TEST_F(AssociationsExtTest, RemovesOnlyTheFirstOfAKind) {
  // Removing "c1" leaves the Slack link and "c2", which moves to index 1.
  Associations list = {contact("c1"), slack, contact("c2")};
  EXPECT_EQ(removeTyped<ContactLink>(list)->id(), "c1");
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1]->id(), "c2");
  // With no match the result is null and the list keeps its size.
  EXPECT_EQ(removeTyped<GithubLink>(list), nullptr);
  EXPECT_EQ(list.size(), 2u);
}

TEST_F(AssociationsExtTest, ReplacesInPlaceOrAppends) {
  Associations list = {slack, contact("c1")};
  auto fresh =
      std::make_shared<const ContactLink>("c9", "n", std::nullopt, ContactPlatformOrigin::iOS);
  EXPECT_TRUE(replaceOrAddTyped<ContactLink>(list, fresh));
  ASSERT_EQ(list.size(), 2u);
  // The new contact takes the old one's index, and its neighbour stays where it was.
  EXPECT_EQ(list[0], slack);
  EXPECT_EQ(list[1]->id(), "c9");

  Associations onlySlack = {slack};
  replaceOrAddTyped<ContactLink>(onlySlack, fresh);
  ASSERT_EQ(onlySlack.size(), 2u);
  EXPECT_EQ(onlySlack[1]->id(), "c9");
}

}  // namespace
}  // namespace meridale
