/*
 * Checks Entity as the record that travels as JSON: reading current and legacy forms, writing,
 * copying, comparing and choosing what to display. Most tests parse kFullEntity, change a few
 * keys, and read the result with Entity::fromJson, so that a difference can be traced to those
 * keys. Two comparisons are kept apart: == leaves out some fields and orderings, while sameJsonAs
 * must follow the written JSON exactly. Reading failures surface as a JsonReadError whose record
 * may be the entity or the nested model that failed.
 */
#include "packages/core/entity.h"

#include <gtest/gtest.h>

#include <type_traits>

#include "packages/core/contact_link.h"
#include "packages/core/geo_name_model.h"
#include "packages/core/slack_link.h"
#include "packages/core/timezone_model.h"
#include "packages/tamsel/json_read_error.h"
#include "packages/zones/zone_database.h"
#include "tests/support/read_error.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;

// Holds the fifteen keys in the order toJson writes them, because the round trip compares dumped
// text. Its photoSource is "contact", and the link's photo differs from the entity's own, so a
// mix-up of the two shows.
const char* const kFullEntity =
    R"({"owner":"u1","users":["u1","u2"],"roles":{"u1":"owner","u2":"editor"},"teams":["t"],)"
    R"("public":true,"invitations":{"u3":"viewer"},"id":"e1","name":"Ann","colorKey":"red",)"
    R"("iconKey":"cat","photoUrl":"http://p","associations":[{"id":"c","type":"contactInfo",)"
    R"("name":"Contact Ann","photoUrl":"http://c","platformOrigin":"iOS","emails":[],)"
    R"("phoneNumbers":[]}],"userLocation":{"type":"timezone","latitude":null,"longitude":null,)"
    R"("timezone":"Europe/Paris"},"photoSource":"contact","nameSource":"custom"})";

const char* const kCity =
    R"({"geoname_id":2988507,"name":"Paris","country_code":"FR","country":"France",)"
    R"("latitude":48.85,"longitude":2.35,"timezone":"Europe/Paris"})";

class EntityTest : public ::testing::Test {
 protected:
  // Loaded once for the suite, since location() needs the zone database to resolve names such as
  // Europe/Paris.
  static void SetUpTestSuite() { ZoneDatabase::load(); }

  // Sets just the id, the owner, one role and a location, so the display tests see the default
  // sources unless the options override them.
  static Entity minimal(EntityOptions options = {}) {
    return Entity("e1", "u1", {{"u1", Role::admin}},
                  std::make_shared<TimezoneModel>("Europe/Paris"), std::move(options));
  }
};

using test::readError;

// The cache and the home list hold thousands: a vector that grows must move them, not copy.
static_assert(std::is_nothrow_move_constructible_v<Entity>);

TEST_F(EntityTest, RoundTripsAllFifteenKeysInOrder) {
  const Json json = Json::parse(kFullEntity);
  const Entity entity = Entity::fromJson(json);
  EXPECT_EQ(entity.toJson().dump(), json.dump());
  EXPECT_EQ(Entity::fromJson(entity.toJson()), entity);
  EXPECT_EQ(Entity::fromJson(entity.toJson()).hash(), entity.hash());
  EXPECT_EQ(entity.displayPhotoUrl(), "http://c");
  EXPECT_EQ(entity.location()->name(), "Europe/Paris");
}

TEST_F(EntityTest, WritesAbsentFieldsAsNullAndDefaultsWhenKeysAreMissing) {
  const Entity entity = Entity::fromJson(Json::parse(
      R"({"id":"e1","owner":"u1","roles":{"u1":"admin"},"userLocation":{"type":"timezone",)"
      R"("timezone":"UTC"}})"));
  const Json json = entity.toJson();
  // Keys that were missing from the input are written too, so readers of the output can rely on a
  // fixed set.
  ASSERT_EQ(json.size(), 15u);
  for (const char* key : {"name", "colorKey", "iconKey", "photoUrl"}) {
    EXPECT_TRUE(json[key].is_null()) << key;
  }
  EXPECT_EQ(json["users"], Json::array());
  EXPECT_EQ(json["invitations"], Json::object());
  EXPECT_EQ(json["public"], false);
  EXPECT_EQ(json["photoSource"], "icon");
  EXPECT_EQ(json["nameSource"], "custom");
  // The input said "admin". Both words are read as Role::admin, which is written as "owner".
  EXPECT_EQ(json["roles"]["u1"], "owner");
}

TEST_F(EntityTest, ReadsLegacyCityWithoutChangingTheCallersObject) {
  Json json = Json::parse(R"({"id":"e1","owner":"u1","roles":{}})");
  json["city"] = Json::parse(kCity);
  json["city"]["type"] = "geoname";
  // Copied before reading, to show that the legacy conversion works on its own data and does not
  // add or remove keys in the caller's object.
  const Json before = json;
  const Entity entity = Entity::fromJson(json);
  EXPECT_EQ(json, before);
  ASSERT_NE(dynamic_cast<const GeoNameModel*>(entity.userLocation().get()), nullptr);
  EXPECT_EQ(entity.userLocation()->name(), "Paris");
}

TEST_F(EntityTest, ReadsLegacyZoneNameAsAZoneWithoutCoordinates) {
  // A "city" that is not an object falls through to "timeZoneName".
  const Entity entity = Entity::fromJson(Json::parse(
      R"({"id":"e1","owner":"u1","roles":{},"city":"Paris","timeZoneName":"Asia/Tokyo"})"));
  const auto* zone = dynamic_cast<const TimezoneModel*>(entity.userLocation().get());
  ASSERT_NE(zone, nullptr);
  EXPECT_EQ(zone->timezone(), "Asia/Tokyo");
  EXPECT_FALSE(zone->latitude());
}

TEST_F(EntityTest, LegacyPathIsTakenOnlyWithoutUserLocation) {
  // The presence of the userLocation key decides, not its value: a null there is an error even
  // though a usable timeZoneName stands beside it.
  const auto e = readError([] {
    Entity::fromJson(Json::parse(
        R"({"id":"e1","owner":"u1","roles":{},"userLocation":null,"timeZoneName":"UTC"})"));
  });
  EXPECT_EQ(e.record(), "Entity");
  EXPECT_EQ(e.key(), "userLocation");
  EXPECT_THROW(
      Entity::fromJson(Json::parse(R"({"id":"e1","owner":"u1","roles":{},"timeZoneName":5})")),
      std::invalid_argument);
}

TEST_F(EntityTest, ReadsRolesByTheRoleRule) {
  // "owner" and "admin" both give admin and "editor" must match in lower case. Anything else, such
  // as "Editor" or "boss", falls back to viewer, the role for unknown words, and does not fail.
  const Entity entity = Entity::fromJson(
      Json::parse(R"({"id":"e","owner":"u","userLocation":{"type":"timezone","timezone":"UTC"},)"
                  R"("roles":{"a":"owner","b":"admin","c":"editor","d":"Editor","e":"boss"}})"));
  const RoleMap expected = {{"a", Role::admin},
                            {"b", Role::admin},
                            {"c", Role::editor},
                            {"d", Role::viewer},
                            {"e", Role::viewer}};
  EXPECT_TRUE(sameMap(entity.roles(), expected));
  EXPECT_EQ(entity.toJson()["roles"].dump(),
            R"({"a":"owner","b":"owner","c":"editor","d":"viewer","e":"viewer"})");
}

TEST_F(EntityTest, ReportsTheFirstFailingKeyInReadingOrder) {
  struct Case {
    const char* change;  // merged into the full entity
    const char* record;
    const char* key;
  };
  // Many cases break two keys at once, and the expected one is the key read first. That order is
  // not the written one: id, name and userLocation come early, while owner, written first, is read
  // after nameSource. A nested model that fails keeps its own record name, as with TimezoneModel
  // and ContactLink, but an unknown association type is reported by Entity under associations.
  const Case cases[] = {
      {R"({"id":null,"name":3})", "Entity", "id"},
      {R"({"name":3,"userLocation":null})", "Entity", "name"},
      {R"({"userLocation":{"type":"planet"},"colorKey":1})", "Entity", "userLocation"},
      {R"({"userLocation":{"type":"timezone"}})", "TimezoneModel", "timezone"},
      {R"({"associations":[{"type":"contactInfo","id":"c"}]})", "ContactLink", "platformOrigin"},
      {R"({"associations":[{"type":"myspace"}]})", "Entity", "associations"},
      {R"({"associations":["x"]})", "Entity", "associations"},
      {R"({"photoSource":"Icon","nameSource":"x"})", "Entity", "photoSource"},
      {R"({"nameSource":"Custom","owner":null})", "Entity", "nameSource"},
      {R"({"owner":null,"teams":3})", "Entity", "owner"},
      {R"({"teams":[1],"users":3})", "Entity", "teams"},
      {R"({"users":"u","roles":null})", "Entity", "users"},
      {R"({"roles":null})", "Entity", "roles"},
      {R"({"roles":{"u1":null}})", "Entity", "roles"},
      {R"({"public":"yes","invitations":[]})", "Entity", "public"},
      {R"({"invitations":{"u":1}})", "Entity", "invitations"},
  };
  for (const auto& c : cases) {
    Json json = Json::parse(kFullEntity);
    // update replaces whole top-level values and does not merge nested objects. The change
    // {"userLocation":{"type":"timezone"}} therefore drops the original "timezone" key, which is
    // what makes that case fail.
    json.update(Json::parse(c.change));
    const auto e = readError([&] { Entity::fromJson(json); });
    EXPECT_EQ(e.record(), c.record) << c.change;
    EXPECT_EQ(e.key(), c.key) << c.change;
  }
}

TEST_F(EntityTest, CopyWithAppliesTheForceFlags) {
  const Entity entity = Entity::fromJson(Json::parse(kFullEntity));
  // A colorKey or iconKey passed without its force flag leaves the existing value in place. With
  // the flag the passed value is taken as it is, so the flag alone clears the field.
  EXPECT_EQ(entity.copyWith({.colorKey = "blue"}).colorKey(), "red");
  EXPECT_EQ(entity.copyWith({.colorKey = "blue", .forceColorKey = true}).colorKey(), "blue");
  EXPECT_EQ(entity.copyWith({.forceColorKey = true}).colorKey(), std::nullopt);
  EXPECT_EQ(entity.copyWith({.iconKey = "dog"}).iconKey(), "cat");
  EXPECT_EQ(entity.copyWith({.forceIconKey = true}).iconKey(), std::nullopt);
  EXPECT_EQ(entity.copyWith({}).name(), "Ann");
  // The name differs from the keys above: a given name is taken without a flag, and forceName is
  // needed only to remove it.
  EXPECT_EQ(entity.copyWith({.name = "Bea"}).name(), "Bea");
  EXPECT_EQ(entity.copyWith({.forceName = true}).name(), std::nullopt);
  EXPECT_EQ(entity.copyWith({}).photoUrl(), "http://p");

  const Entity copy = entity.copyWith({.name = "Bea"});
  EXPECT_EQ(copy.id(), entity.id());
  EXPECT_EQ(copy.owner(), "u1");
  EXPECT_EQ(copy.invitations().size(), 1u);
  EXPECT_EQ(copy.associations().size(), 1u);

  // Called without a URL it removes the photo and also moves photoSource from contact to icon, so
  // the source no longer points at a picture.
  const Entity bare = entity.copyWithPhotoUrl();
  EXPECT_EQ(bare.photoUrl(), std::nullopt);
  EXPECT_EQ(bare.photoSource(), PhotoSource::icon);
  EXPECT_EQ(bare.name(), "Ann");
  EXPECT_EQ(bare.owner(), "u1");
}

TEST_F(EntityTest, EqualityIgnoresOwnerInvitationsAndSetOrder) {
  const Entity a = Entity::fromJson(Json::parse(kFullEntity));
  Json json = Json::parse(kFullEntity);
  json["owner"] = "someone else";
  json["invitations"] = Json::object();
  // The repeated "u2" collapses, which leaves two users, and the order does not count.
  json["users"] = {"u2", "u1", "u2"};
  // Swaps the order and says "admin" for "owner"; both read as the same role, so the maps are
  // equal.
  json["roles"] = Json::parse(R"({"u2":"editor","u1":"admin"})");
  const Entity b = Entity::fromJson(json);
  EXPECT_EQ(a, b);
  // Equal entities must have equal hashes, so the hash has to leave out the same fields and
  // orderings as ==.
  EXPECT_EQ(a.hash(), b.hash());
  EXPECT_EQ(b.users().size(), 2u);

  // Teams and location do count, which shows that the equality above is not simply lenient about
  // everything.
  json["teams"] = Json::array();
  EXPECT_FALSE(a == Entity::fromJson(json));
  EXPECT_FALSE(a == a.copyWith({.userLocation = std::make_shared<TimezoneModel>("UTC")}));
}

// The cache compares received entities with this instead of their JSON: it must never call two
// entities the same when their JSON differs, and must call copies the same.
TEST_F(EntityTest, SameJsonAsHoldsExactlyForTheSameJson) {
  const Entity a = Entity::fromJson(Json::parse(kFullEntity));
  EXPECT_TRUE(a.sameJsonAs(Entity::fromJson(Json::parse(kFullEntity))));
  EXPECT_TRUE(a.sameJsonAs(a));
  // One edit for each of the fifteen keys. Some change nothing that == would notice, such as the
  // owner, or the users and roles that are only reordered.
  const std::pair<const char*, Json> edits[] = {
      {"owner", "u2"},
      {"users", {"u2", "u1"}},
      {"roles", Json::parse(R"({"u2":"editor","u1":"owner"})")},
      {"teams", Json::array()},
      {"public", false},
      {"invitations", Json::object()},
      {"id", "e2"},
      {"name", nullptr},
      {"colorKey", "blue"},
      {"iconKey", nullptr},
      {"photoUrl", "http://q"},
      {"associations", Json::array()},
      {"userLocation", Json::parse(R"({"type":"timezone","timezone":"UTC"})")},
      {"photoSource", "icon"},
      {"nameSource", "contact"},
  };
  for (const auto& [key, value] : edits) {
    Json json = Json::parse(kFullEntity);
    json[key] = value;
    const Entity b = Entity::fromJson(json);
    // Guards the case itself: if an edit left the JSON unchanged, the two checks below would
    // demand a wrong answer. The ordered_json comparison sees reordered keys as different.
    ASSERT_NE(a.toJson(), b.toJson()) << key;
    EXPECT_FALSE(a.sameJsonAs(b)) << key;
    EXPECT_FALSE(b.sameJsonAs(a)) << key;
  }
  // The link keeps its id and type and only its name changes, so comparing the number or the ids
  // of the links would not be enough.
  Json renamedLink = Json::parse(kFullEntity);
  renamedLink["associations"][0]["name"] = "Contact Bo";
  EXPECT_FALSE(a.sameJsonAs(Entity::fromJson(renamedLink)));
}

TEST_F(EntityTest, DisplayNameAndPictureFollowTheirSources) {
  // An empty name counts as no name.
  EXPECT_EQ(minimal({.name = ""}).displayName(), std::nullopt);
  EXPECT_EQ(minimal({.name = "Ann"}).displayName(), "Ann");
  // The source is followed strictly: with no contact linked there is no name, and the entity's own
  // "Ann" is not used in its place.
  EXPECT_EQ(minimal({.name = "Ann", .nameSource = NameSource::contact}).displayName(),
            std::nullopt);
  // The default photoSource is icon, so a stored photoUrl stays hidden until the source is set to
  // custom.
  EXPECT_EQ(minimal({.photoUrl = "http://p"}).displayPhotoUrl(), std::nullopt);
  EXPECT_EQ(minimal({.photoUrl = "http://p", .photoSource = PhotoSource::custom}).displayPhotoUrl(),
            "http://p");

  // The contact link has no photo while the Slack link has one, so borrowing a picture from the
  // wrong link would show in the last check.
  const Associations links = {
      std::make_shared<SlackLink>("s", "Slack Ann", "http://s"),
      std::make_shared<ContactLink>("c", "Contact Ann", std::nullopt, ContactPlatformOrigin::iOS)};
  const Entity linked = minimal({.associations = links});
  EXPECT_EQ(linked.getNameForSource(NameSource::contact), "Contact Ann");
  EXPECT_EQ(linked.getNameForSource(NameSource::slack), "Slack Ann");
  EXPECT_EQ(linked.getNameForSource(NameSource::github), std::nullopt);
  EXPECT_EQ(linked.getPhotoUrlForSource(PhotoSource::slack), "http://s");
  // A linked contact without a photo gives nothing; the Slack photo does not stand in for it.
  EXPECT_EQ(linked.getPhotoUrlForSource(PhotoSource::contact), std::nullopt);
}

TEST_F(EntityTest, CreateIdMakesABlankEntityWithAFreshId) {
  const Entity entity = Entity::createId("red", "cat", "u1", {{"u1", Role::admin}}, {"u1"}, {}, {},
                                         std::make_shared<TimezoneModel>("UTC"));
  EXPECT_EQ(entity.id().size(), 20u);
  EXPECT_EQ(entity.colorKey(), "red");
  EXPECT_EQ(entity.name(), std::nullopt);
  EXPECT_FALSE(entity.isPublic());
  // The same look and owner must still give a different id, because the id is generated on each
  // call.
  EXPECT_NE(entity.id(), Entity::createId("red", "cat", "u1", {}, {}, {}, {},
                                          std::make_shared<TimezoneModel>("UTC"))
                             .id());
}

}  // namespace
}  // namespace meridale
