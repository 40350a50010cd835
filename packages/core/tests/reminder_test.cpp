/*
 * Checks how a Reminder is read from JSON, written back, compared, hashed, copied with changes and
 * asked for derived values. Many tests start from one of two fixtures: a small JSON object without
 * the optional keys, or a Reminder with all fifteen written fields filled. The reading tests alter
 * one fresh JSON object per case and look either at the resulting fields or at the record and key
 * named by the JsonReadError.
 */
#include "packages/core/reminder.h"

#include <gtest/gtest.h>

#include "packages/tamsel/json_read_error.h"
#include "packages/zones/zone_database.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;

// Each call parses a new object, so a case may add, replace or remove keys without affecting the
// next one.
Json minimalReminder() {
  return Json::parse(R"({"id":"r1","userId":"u1","title":"Call","targetAtMs":1000,)"
                     R"("fireAtMs":1000,"displayTimeZone":"Europe/Paris","createdAtMs":5})");
}

// The optional fields differ from what a missing key gives (fired, alarm, cloudEnabled false, two
// devices), so one lost in writing, reading or copying shows up as an inequality.
Reminder fullReminder() {
  Reminder r;
  r.id = "r1";
  r.userId = "u1";
  r.entityId = "e1";
  r.title = "Call";
  r.note = "about lunch";
  r.targetAtMs = 1'700'000'000'000;
  r.leadMinutes = 15;
  // 15 minutes of 60,000 ms are 900,000 ms, giving 1,699,999,100,000; it is worked out by hand to
  // agree with leadMinutes.
  r.fireAtMs = 1'700'000'000'000 - 15 * 60'000;
  r.displayTimeZone = "Asia/Tokyo";
  r.status = ReminderStatus::fired;
  r.kind = ReminderKind::alarm;
  r.recurrence = Json::parse(R"({"every":"week","days":[1,3]})");
  r.cloudEnabled = false;
  r.scheduledLocallyBy = {"device-a", "device-b"};
  r.createdAtMs = 1'600'000'000'000;
  return r;
}

TEST(ReminderTest, ReadsDefaultsOfOptionalKeys) {
  const Reminder r = Reminder::fromJson(minimalReminder());
  EXPECT_EQ(r.status, ReminderStatus::pending);
  EXPECT_EQ(r.kind, ReminderKind::notification);
  EXPECT_TRUE(r.cloudEnabled);
  EXPECT_TRUE(r.scheduledLocallyBy.empty());
  EXPECT_EQ(r.entityId, std::nullopt);
  EXPECT_EQ(r.note, std::nullopt);
  EXPECT_EQ(r.recurrence, std::nullopt);
  EXPECT_EQ(r.leadMinutes, std::nullopt);
  // leadTime() has no empty state: without stored minutes it answers exact.
  EXPECT_EQ(r.leadTime(), ReminderLeadTime::exact);
}

// Fractions are cut off, not rounded: 15.9 is stored as 15 and so still matches the fifteen-minute
// choice. A number with no matching choice, such as 7, stays in leadMinutes while leadTime()
// answers exact.
TEST(ReminderTest, ReadsLeadMinutesAsWholeNumbers) {
  struct Case {
    Json value;
    std::optional<std::int64_t> minutes;
    ReminderLeadTime leadTime;
  };
  const Case cases[] = {
      {15.0, 15, ReminderLeadTime::fifteenMinutes},
      {15.9, 15, ReminderLeadTime::fifteenMinutes},
      {7, 7, ReminderLeadTime::exact},
      {60, 60, ReminderLeadTime::oneHour},
      {0, 0, ReminderLeadTime::exact},
      {nullptr, std::nullopt, ReminderLeadTime::exact},
  };
  for (const Case& c : cases) {
    Json json = minimalReminder();
    // The null case stores a key that holds null, which has to read the same as a missing key.
    json["leadMinutes"] = c.value;
    const Reminder r = Reminder::fromJson(json);
    EXPECT_EQ(r.leadMinutes, c.minutes) << c.value;
    EXPECT_EQ(r.leadTime(), c.leadTime) << c.value;
  }
}

// Reading stops at the first bad key in the reader's own order: with title and createdAtMs both
// gone, title is named. A wrong element inside a list is reported under the key of the list, and
// enumeration texts are case-sensitive, so "Alarm" fails.
TEST(ReminderTest, NamesTheFirstFailingKey) {
  struct Case {
    const char* change;  // merged over the minimal reminder; null values remove keys
    const char* key;
  };
  const Case cases[] = {
      {R"({"createdAtMs":null})", "createdAtMs"},
      {R"({"title":null,"createdAtMs":null})", "title"},
      {R"({"id":7})", "id"},
      {R"({"targetAtMs":"soon"})", "targetAtMs"},
      {R"({"fireAtMs":1e300})", "fireAtMs"},
      {R"({"kind":"Alarm"})", "kind"},
      {R"({"recurrence":[1]})", "recurrence"},
      {R"({"cloudEnabled":1})", "cloudEnabled"},
      {R"({"scheduledLocallyBy":["a",2]})", "scheduledLocallyBy"},
  };
  for (const Case& c : cases) {
    Json json = minimalReminder();
    // Keys the patch leaves out keep their valid values, so the error can only come from the
    // changed ones.
    json.merge_patch(Json::parse(c.change));
    try {
      Reminder::fromJson(json);
      // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would leave the test.
      ADD_FAILURE() << c.change << " was read";
    } catch (const JsonReadError& e) {
      EXPECT_EQ(e.record(), "Reminder") << c.change;
      EXPECT_EQ(e.key(), c.key) << c.change;
    }
  }
}

TEST(ReminderTest, UnknownStatusListsTheAcceptedTexts) {
  Json json = minimalReminder();
  json["status"] = "done";
  try {
    Reminder::fromJson(json);
    FAIL() << "a status of done was read";
  } catch (const JsonReadError& e) {
    EXPECT_EQ(e.record(), "Reminder");
    EXPECT_EQ(e.key(), "status");
    EXPECT_EQ(e.cause(), R"("done" is not one of pending, fired, cancelled)");
  }
}

TEST(ReminderTest, WritesAllFifteenKeysAndReadsThemBack) {
  const Json minimal = Reminder::fromJson(minimalReminder()).toJson();
  // Comparing the text pins the key order too, and shows that empty optionals are written as null
  // instead of being left out.
  EXPECT_EQ(minimal.dump(),
            R"({"id":"r1","userId":"u1","entityId":null,"title":"Call","note":null,)"
            R"("targetAtMs":1000,"leadMinutes":null,"fireAtMs":1000,)"
            R"("displayTimeZone":"Europe/Paris","status":"pending","kind":"notification",)"
            R"("recurrence":null,"cloudEnabled":true,"scheduledLocallyBy":[],"createdAtMs":5})");

  const Reminder full = fullReminder();
  const Reminder back = Reminder::fromJson(full.toJson());
  EXPECT_EQ(back, full);
  EXPECT_EQ(back.hash(), full.hash());
  // JSON carries the bare name, without the type prefix that toString() puts in front.
  EXPECT_EQ(back.toJson()["status"], "fired");
  EXPECT_EQ(back.toJson()["kind"], "alarm");
}

// ordered_json's own comparison depends on member order, so Reminder has to compare recurrence in
// another way, and its hash has to follow suit.
TEST(ReminderTest, EqualityCoversEveryFieldAndIgnoresKeyOrderOfRecurrence) {
  const Reminder full = fullReminder();
  Reminder reordered = full;
  reordered.recurrence = Json::parse(R"({"days":[1,3],"every":"week"})");
  EXPECT_EQ(reordered, full);
  EXPECT_EQ(reordered.hash(), full.hash());

  Reminder other = full;
  // Unlike the keys of recurrence, the order of the devices counts.
  other.scheduledLocallyBy = {"device-b", "device-a"};
  EXPECT_NE(other, full);
  other = full;
  other.recurrence = std::nullopt;
  EXPECT_NE(other, full);
  other = full;
  other.leadMinutes = std::nullopt;
  EXPECT_NE(other, full);
}

// In Changes an empty note or leadMinutes means "keep the old value", so erasing one needs a
// separate flag.
TEST(ReminderTest, CopyWithReplacesKeepsAndClears) {
  const Reminder full = fullReminder();
  const Reminder::Changes base{.title = "New",
                               .targetAtMs = 10,
                               .fireAtMs = 9,
                               .displayTimeZone = "UTC",
                               .cloudEnabled = true,
                               .note = std::nullopt,
                               .leadMinutes = std::nullopt};

  const Reminder kept = full.copyWith(base);
  EXPECT_EQ(kept.title, "New");
  EXPECT_EQ(kept.targetAtMs, 10);
  EXPECT_EQ(kept.fireAtMs, 9);
  EXPECT_EQ(kept.displayTimeZone, "UTC");
  EXPECT_TRUE(kept.cloudEnabled);
  EXPECT_EQ(kept.note, full.note);
  EXPECT_EQ(kept.leadMinutes, full.leadMinutes);
  EXPECT_EQ(kept.id, full.id);
  EXPECT_EQ(kept.status, full.status);
  EXPECT_EQ(kept.recurrence, full.recurrence);
  EXPECT_EQ(kept.scheduledLocallyBy, full.scheduledLocallyBy);
  EXPECT_EQ(kept.createdAtMs, full.createdAtMs);

  Reminder::Changes replaced = base;
  replaced.note = "other";
  replaced.leadMinutes = 5;
  EXPECT_EQ(full.copyWith(replaced).note, "other");
  EXPECT_EQ(full.copyWith(replaced).leadMinutes, 5);

  // The flags win over a value given with them: this still carries "other" and 5, yet both fields
  // come back empty.
  Reminder::Changes cleared = replaced;
  cleared.clearNote = true;
  cleared.clearLeadMinutes = true;
  EXPECT_EQ(full.copyWith(cleared).note, std::nullopt);
  EXPECT_EQ(full.copyWith(cleared).leadMinutes, std::nullopt);
}

TEST(ReminderTest, IsUpcomingOnlyWhenPendingAndStrictlyLater) {
  Reminder r = fullReminder();
  // The fixture is already fired, which would make the answer false at whatever time.
  r.status = ReminderStatus::pending;
  EXPECT_TRUE(r.isUpcoming(r.fireAtMs - 1));
  EXPECT_FALSE(r.isUpcoming(r.fireAtMs));
  r.status = ReminderStatus::cancelled;
  EXPECT_FALSE(r.isUpcoming(r.fireAtMs - 1));
  r.status = ReminderStatus::fired;
  EXPECT_FALSE(r.isUpcoming(r.fireAtMs - 1));
}

TEST(ReminderTest, DerivedValues) {
  ZoneDatabase::load();
  Reminder r = fullReminder();
  EXPECT_EQ(r.targetAt().toMSecsSinceEpoch(), r.targetAtMs);
  // The milliseconds are the same in any time zone, so only this check tells a UTC value from a
  // local one.
  EXPECT_EQ(r.targetAt().timeSpec(), Qt::UTC);
  EXPECT_EQ(r.fireAt().toMSecsSinceEpoch(), r.fireAtMs);
  EXPECT_EQ(r.displayLocation()->name(), "Asia/Tokyo");
  r.displayTimeZone = "Mars/Olympus";
  // An unknown zone name falls back to UTC instead of giving null or throwing.
  EXPECT_EQ(r.displayLocation()->name(), ZoneDatabase::utc()->name());
  EXPECT_TRUE(r.isScheduledLocallyBy("device-b"));
  EXPECT_FALSE(r.isScheduledLocallyBy("device-c"));
}

TEST(ReminderTest, EnumerationTextForms) {
  EXPECT_EQ(toString(ReminderStatus::cancelled), "ReminderStatus.cancelled");
  EXPECT_EQ(toString(ReminderKind::alarm), "ReminderKind.alarm");
  EXPECT_EQ(toString(ReminderLeadTime::thirtyMinutes), "ReminderLeadTime.thirtyMinutes");
  for (ReminderLeadTime leadTime : kReminderLeadTimes) {
    // Going to minutes and back works only while no two listed lead times share a number of
    // minutes.
    EXPECT_EQ(leadTimeFromMinutes(meridale::minutes(leadTime)), leadTime) << toName(leadTime);
  }
  EXPECT_EQ(meridale::minutes(ReminderLeadTime::exact), std::nullopt);
}

// JSON equality takes 1, 1u and 1.0 as one number; the hash must agree.
TEST(ReminderTest, EqualRecurrencesHashAlikeWhateverTheNumberForm) {
  Reminder built;
  built.id = "r1";
  built.userId = "u1";
  built.title = "Standup";
  built.displayTimeZone = "Europe/Paris";
  // The literal is an int, so this form holds a signed integer.
  built.recurrence = Json{{"every", 1}};
  // After a trip through JSON text "1" is an unsigned integer.
  const Reminder parsed = Reminder::fromJson(Json::parse(built.toJson().dump()));
  Reminder asDouble = built;
  asDouble.recurrence = Json{{"every", 1.0}};
  for (const Reminder& same : {parsed, asDouble}) {
    // Stops here if the two differ, since equal hashes are only required of equal reminders.
    ASSERT_EQ(same, built);
    EXPECT_EQ(same.hash(), built.hash());
  }
}

}  // namespace
}  // namespace meridale
