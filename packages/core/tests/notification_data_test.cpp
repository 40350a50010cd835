/*
 * Checks the payloads of push notifications, which NotificationData::fromJson turns into a class
 * chosen by the "type" key. Fixed types get their own class with checked fields, while other type
 * names are kept as an arbitrary payload around the caller's JSON object. A widget update nests an
 * action, which nests an entity, so the tests also follow how errors from inner levels are
 * reported. The last test covers the rule that decides whether a push belongs to the signed-in
 * user.
 */
#include "packages/core/notification_data.h"

#include <gtest/gtest.h>

#include "packages/tamsel/json_read_error.h"
#include "packages/zones/zone_database.h"
#include "tests/support/read_error.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;

const char* const kEntity =
    R"({"owner":"u1","users":["u1"],"roles":{"u1":"owner"},"teams":[],"public":false,)"
    R"("invitations":{},"id":"e1","name":"Ann","colorKey":null,"iconKey":null,"photoUrl":null,)"
    R"("associations":[],"userLocation":{"type":"timezone","latitude":null,"longitude":null,)"
    R"("timezone":"Europe/Paris"},"photoSource":"icon","nameSource":"custom"})";

const char* const kReminder =
    R"({"id":"r1","userId":"u1","title":"Call","targetAtMs":1000,"fireAtMs":1000,)"
    R"("displayTimeZone":"Europe/Paris","createdAtMs":5})";

using test::readError;

class NotificationDataTest : public ::testing::Test {
 protected:
  // The widget payload contains an entity located in Europe/Paris, so zones are loaded before the
  // tests run.
  static void SetUpTestSuite() { ZoneDatabase::load(); }
};

TEST_F(NotificationDataTest, ReadsAMinimalReminderPayload) {
  const auto payload = NotificationData::fromJson(
      Json::parse(R"({"type":"reminder","reminderId":"r1","title":"Call"})"));
  const auto* reminder = dynamic_cast<const ReminderNotificationData*>(payload.get());
  ASSERT_NE(reminder, nullptr);
  EXPECT_EQ(reminder->type(), "reminder");
  EXPECT_EQ(reminder->reminderId(), "r1");
  EXPECT_EQ(reminder->body(), std::nullopt);
  EXPECT_EQ(reminder->reminder(), std::nullopt);
  EXPECT_FALSE(reminder->alerting());
  EXPECT_EQ(reminder->userId(), std::nullopt);
  // Optional keys that were missing are written out with their defaults, null or false, in a fixed
  // order.
  EXPECT_EQ(payload->toJson().dump(),
            R"({"type":"reminder","userId":null,"reminderId":"r1","title":"Call","body":null,)"
            R"("reminder":null,"alerting":false})");
}

TEST_F(NotificationDataTest, RoundTripsEveryKind) {
  Json reminder = Json::parse(R"({"type":"reminder","userId":"u1","reminderId":"r1",)"
                              R"("title":"Call","body":"now","alerting":true})");
  reminder["reminder"] = Json::parse(kReminder);
  Json widget = Json::parse(R"({"type":"widget-update","userId":"u1"})");
  // The braces make an object, since nlohmann::json reads a list of pairs that start with strings
  // as keys and values.
  widget["action"] = {{"action", "update-entity"}, {"entity", Json::parse(kEntity)}};
  const Json payloads[] = {
      reminder,
      Json::parse(R"({"type":"reminder-cancel","userId":null,"reminderId":"r1"})"),
      widget,
  };
  for (const Json& json : payloads) {
    const auto payload = NotificationData::fromJson(json);
    EXPECT_EQ(payload->type(), json["type"]);
    const auto back = NotificationData::fromJson(payload->toJson());
    EXPECT_EQ(*back, *payload) << json.dump();
    // Compares two written forms and not the input, so optional keys filled in while writing do
    // not count as a difference.
    EXPECT_EQ(back->toJson(), payload->toJson());
  }
  const auto widgetPayload = NotificationData::fromJson(widget);
  // The static casts rely on the type and action given in the JSON above; another kind here would
  // make them undefined behaviour.
  const auto& action = static_cast<const WidgetUpdateNotificationData&>(*widgetPayload).action();
  EXPECT_EQ(static_cast<const UpdateEntityAction&>(action).entity().name(), "Ann");
}

TEST_F(NotificationDataTest, FixedTypesDispatchExactlyAndTheRestStayArbitrary) {
  // The capital R matters: "Reminder" is not the fixed type "reminder", so this payload stays
  // arbitrary.
  auto given = std::make_shared<Json>(Json::parse(R"({"type":"Reminder","userId":"u1","n":1})"));
  const auto payload = NotificationData::fromJson(given);
  auto* arbitrary = dynamic_cast<ArbitraryNotificationData*>(payload.get());
  ASSERT_NE(arbitrary, nullptr);
  EXPECT_EQ(arbitrary->type(), "Reminder");
  EXPECT_EQ(arbitrary->userId(), "u1");
  EXPECT_EQ(arbitrary->data(), given);  // the very object, not a copy
  EXPECT_EQ((*arbitrary)["n"], 1);
  // A missing key reads as null and does not throw.
  EXPECT_TRUE((*arbitrary)["missing"].is_null());
  // Writes through to the shared object, so the change is visible to whoever else holds it, here
  // through given.
  arbitrary->set("n", 2);
  EXPECT_EQ((*given)["n"], 2);
  EXPECT_EQ(arbitrary->toJson(), *given);

  // Built directly, a payload without a type calls itself "arbitrary". Through fromJson, as
  // checked below, a missing or non-string type is refused instead.
  const ArbitraryNotificationData untyped(std::make_shared<Json>(Json::object()));
  EXPECT_EQ(untyped.type(), "arbitrary");
  // A userId that is present must be a string, even in an otherwise free payload.
  EXPECT_THROW(ArbitraryNotificationData(std::make_shared<Json>(Json{{"userId", 3}})),
               std::invalid_argument);

  EXPECT_THROW(NotificationData::fromJson(Json::parse(R"({"reminderId":"r1"})")),
               std::invalid_argument);
  EXPECT_THROW(NotificationData::fromJson(Json::parse(R"({"type":5})")), std::invalid_argument);
}

TEST_F(NotificationDataTest, ReadingErrorsNameTheRecordAndKey) {
  struct Case {
    Json json;
    const char* record;
    const char* key;
  };
  // The outer reminder is valid and only the nested one lacks its id, so the error must name
  // Reminder and not ReminderNotificationData.
  Json nestedWithoutId = Json::parse(R"({"type":"reminder","reminderId":"r1","title":"t"})");
  nestedWithoutId["reminder"] = Json::parse(kReminder);
  nestedWithoutId["reminder"].erase("id");
  Json badEntity = Json::parse(R"({"type":"widget-update"})");
  // The action itself is known, so the failure belongs to the entity key of UpdateEntityAction,
  // one level further in.
  badEntity["action"] = {{"action", "update-entity"}, {"entity", nullptr}};
  const Case cases[] = {
      {Json::parse(R"({"type":"reminder","title":"t"})"), "ReminderNotificationData", "reminderId"},
      {Json::parse(R"({"type":"reminder","reminderId":"r1","title":"t","alerting":"yes"})"),
       "ReminderNotificationData", "alerting"},
      {nestedWithoutId, "Reminder", "id"},
      {Json::parse(R"({"type":"reminder-cancel","reminderId":"r1","userId":4})"),
       "ReminderCancelNotificationData", "userId"},
      {Json::parse(R"({"type":"widget-update"})"), "WidgetUpdateNotificationData", "action"},
      {badEntity, "UpdateEntityAction", "entity"},
  };
  for (const Case& c : cases) {
    // Errors from inner records must arrive with their own record and key, not replaced by those
    // of the payload around them.
    const JsonReadError e = readError([&] { NotificationData::fromJson(c.json); });
    EXPECT_EQ(e.record(), c.record) << c.json.dump();
    EXPECT_EQ(e.key(), c.key) << c.json.dump();
  }
}

TEST_F(NotificationDataTest, UnknownActionsFailWithTheirName) {
  // An unknown action has no record of its own, so the widget payload reports it under its
  // "action" key and keeps the original message as the cause.
  const JsonReadError e = readError([] {
    NotificationData::fromJson(
        Json::parse(R"({"type":"widget-update","action":{"action":"delete-entity"}})"));
  });
  EXPECT_EQ(e.record(), "WidgetUpdateNotificationData");
  EXPECT_EQ(e.key(), "action");
  EXPECT_EQ(e.cause(), "Unknown notification action: delete-entity");
  // Called directly, with no payload around it, the action reader throws std::invalid_argument.
  EXPECT_THROW(NotificationAction::fromJson(Json::parse(R"({"action":1})")), std::invalid_argument);
}

TEST_F(NotificationDataTest, EqualityFollowsEachKindsList) {
  const ReminderCancelNotificationData cancel("r1", "u1");
  EXPECT_EQ(cancel, ReminderCancelNotificationData("r1", "u1"));
  EXPECT_NE(cancel, ReminderCancelNotificationData("r1", std::nullopt));
  // The cast compares through the base class, where two payloads of different kinds are unequal
  // even with the same reminder and user.
  EXPECT_NE(static_cast<const NotificationData&>(cancel),
            ReminderNotificationData("r1", "t", std::nullopt, std::nullopt, false, "u1"));

  const ReminderNotificationData bare("r1", "t", std::nullopt, std::nullopt, false, "u1");
  const Reminder reminder = Reminder::fromJson(Json::parse(kReminder));
  // Attaching a reminder or turning alerting on is enough to make two payloads differ.
  EXPECT_NE(bare, ReminderNotificationData("r1", "t", std::nullopt, reminder, false, "u1"));
  EXPECT_NE(bare, ReminderNotificationData("r1", "t", std::nullopt, std::nullopt, true, "u1"));

  // The held object takes no part.
  EXPECT_EQ(ArbitraryNotificationData(std::make_shared<Json>(Json{{"type", "x"}, {"a", 1}})),
            ArbitraryNotificationData(std::make_shared<Json>(Json{{"type", "x"}, {"a", 2}})));
}

TEST(IsPushForCurrentUserTest, NeedsASignedInUserWithTheSameId) {
  EXPECT_FALSE(isPushForCurrentUser(std::nullopt, "u1"));
  // An absent user must not be treated as an empty id, or a push with an empty userId would match
  // when nobody is signed in.
  EXPECT_FALSE(isPushForCurrentUser(std::nullopt, ""));
  EXPECT_FALSE(isPushForCurrentUser("u2", "u1"));
  EXPECT_TRUE(isPushForCurrentUser("u1", "u1"));
}

}  // namespace
}  // namespace meridale
