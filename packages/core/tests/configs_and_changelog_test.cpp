/*
 * Checks the endpoint set, the changelog record and the date conversion they share. Dates travel
 * as milliseconds since the epoch and come back in local time, and a missing one means the time of
 * reading. The failure tests check which record and key an error names, since that also fixes the
 * order in which keys are read.
 */
#include <gtest/gtest.h>

#include <QDateTime>
#include <QTimeZone>

#include "packages/core/changelog.h"
#include "packages/core/date_time_converter.h"
#include "packages/core/supabase_configs.h"
#include "packages/tamsel/json_read_error.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;

// The two roles name different entries, so mixing up lite and full would be noticed.
const char* const kConfigs =
    R"({"liteId":"eu","allId":"us","configs":{)"
    R"("eu":{"url":"https://eu.example","anonKey":"k1","id":"eu"},)"
    R"("us":{"url":"https://us.example","anonKey":"k2","id":"us"}},"lastUpdated":1700000000000})";

// Runs a read that has to fail and compares the record and key of the error. An exception of
// another type is not caught here and fails the calling test.
void expectReadError(const std::function<void()>& read, const char* record, const char* key) {
  try {
    read();
    ADD_FAILURE() << "read without error, expected " << record << " at " << key;
  } catch (const JsonReadError& e) {
    EXPECT_EQ(e.record(), record);
    EXPECT_EQ(e.key(), key);
  }
}

TEST(SupabaseConfigsTest, RoundTripsAndResolvesItsEntries) {
  const SupabaseConfigs configs = SupabaseConfigs::fromJson(Json::parse(kConfigs));
  EXPECT_EQ(configs.lite(), SupabaseClientConfig("https://eu.example", "k1", "eu"));
  EXPECT_EQ(configs.all().url, "https://us.example");
  EXPECT_EQ(configs.lastUpdated().toMSecsSinceEpoch(), 1'700'000'000'000);
  EXPECT_EQ(configs.toJson().dump(),
            R"({"liteId":"eu","allId":"us","configs":{)"
            R"("eu":{"url":"https://eu.example","anonKey":"k1","id":"eu"},)"
            R"("us":{"url":"https://us.example","anonKey":"k2","id":"us"}},)"
            R"("lastUpdated":1700000000000})");
}

TEST(SupabaseConfigsTest, MissingLastUpdatedReadsAsNow) {
  Json json = Json::parse(kConfigs);
  json.erase("lastUpdated");
  // Clock readings on both sides bracket the default, so the test needs no fixed time.
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  const SupabaseConfigs configs = SupabaseConfigs::fromJson(json);
  const qint64 after = QDateTime::currentMSecsSinceEpoch();
  EXPECT_GE(configs.lastUpdated().toMSecsSinceEpoch(), before);
  EXPECT_LE(configs.lastUpdated().toMSecsSinceEpoch(), after);
  // Writing must use the stored time, not take a new one.
  EXPECT_EQ(configs.toJson()["lastUpdated"], configs.lastUpdated().toMSecsSinceEpoch());
}

TEST(SupabaseConfigsTest, FailsAtTheFirstBadKey) {
  struct Case {
    const char* change;
    const char* record;
    const char* key;
  };
  // Each change is merged into the valid text: null removes a key, a nested object changes just
  // the keys it names, and any other value replaces the old one. So the fourth row removes only
  // the "anonKey" of "us", and the third puts a string where an object belongs.
  const Case cases[] = {
      // A configuration document that does not exist reads as an empty object.
      {R"({"liteId":null,"allId":null,"configs":null,"lastUpdated":null})", "SupabaseConfigs",
       "liteId"},
      {R"({"configs":null})", "SupabaseConfigs", "configs"},
      {R"({"configs":{"eu":"https://eu.example"}})", "SupabaseConfigs", "configs"},
      {R"({"configs":{"us":{"anonKey":null}}})", "SupabaseClientConfig", "anonKey"},
      // Missing entries fail here rather than at the first use of lite() or all().
      {R"({"liteId":"asia"})", "SupabaseConfigs", "liteId"},
      {R"({"allId":"asia"})", "SupabaseConfigs", "allId"},
      {R"({"lastUpdated":"yesterday"})", "SupabaseConfigs", "lastUpdated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    Json json = Json::parse(kConfigs);
    json.merge_patch(Json::parse(c.change));
    expectReadError([&] { SupabaseConfigs::fromJson(json); }, c.record, c.key);
  }
  // The constructor makes the same check without JSON, here on an empty map.
  EXPECT_THROW(SupabaseConfigs("x", "x", {}), std::invalid_argument);
}

TEST(ChangelogTest, ReadsAWholeFloatingDateAsItsLocalInstant) {
  // A number with a fraction part of zero is accepted as a date and written back as an integer.
  const Changelog log = Changelog::fromJson(
      Json::parse(R"({"date":1700000000000.0,"version":"1.2","body":"# New"})"));
  EXPECT_EQ(log.date.toMSecsSinceEpoch(), 1'700'000'000'000);
  EXPECT_EQ(log.date.timeSpec(), Qt::LocalTime);
  EXPECT_EQ(log.toJson().dump(), R"({"date":1700000000000,"version":"1.2","body":"# New"})");
}

TEST(ChangelogTest, DatesMissingDatesNowAndNamesBadKeys) {
  const qint64 before = QDateTime::currentMSecsSinceEpoch();
  const Changelog log = Changelog::fromJson(Json::parse(R"({"version":"1.2","body":""})"));
  // An empty body is valid here, unlike a missing one, which is refused below.
  EXPECT_GE(log.date.toMSecsSinceEpoch(), before);
  EXPECT_GE(Changelog("1.3", "x").date.toMSecsSinceEpoch(), before);

  // In this text "body" is missing too, but "date" is read first and so is the key named.
  expectReadError([] { Changelog::fromJson(Json::parse(R"({"date":"1.2","version":"1"})")); },
                  "Changelog", "date");
  expectReadError([] { Changelog::fromJson(Json::parse(R"({"body":"x"})")); }, "Changelog",
                  "version");
  expectReadError([] { Changelog::fromJson(Json::parse(R"({"version":"1"})")); }, "Changelog",
                  "body");
}

TEST(DateTimeConverterTest, SerializesTheInstantWhateverTheZone) {
  // The odd 123 milliseconds would be lost if the conversion went through whole seconds.
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::LocalTime);
  const QDateTime tokyo = local.toTimeZone(QTimeZone("Asia/Tokyo"));
  EXPECT_EQ(DateTimeConverter::serialize(local), 1'700'000'000'123);
  EXPECT_EQ(DateTimeConverter::serialize(local.toUTC()), 1'700'000'000'123);
  EXPECT_EQ(DateTimeConverter::serialize(tokyo), 1'700'000'000'123);
  // -1 is an ordinary instant, one millisecond before the epoch, and must not be taken as a
  // missing date.
  EXPECT_EQ(DateTimeConverter::deserialize(-1).toMSecsSinceEpoch(), -1);
  EXPECT_EQ(DateTimeConverter::deserialize(-1).timeSpec(), Qt::LocalTime);
}

}  // namespace
}  // namespace meridale
