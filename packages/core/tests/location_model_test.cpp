/*
 * Checks the kinds of location that LocationModel::fromJson can build, choosing the class by the
 * "type" key. The same JSON constants feed the tests for round trips, names and coordinates, so a
 * new kind or key has to be added to them to be covered. Models hold a zone name or a fixed offset
 * and resolve it to a zone on demand through location(), which for named zones needs a database
 * loaded on the calling thread. Errors come in three forms: std::invalid_argument for an unknown
 * type, JsonReadError for a bad key, and ZoneNotFoundError for a name that does not resolve.
 */
#include "packages/core/location_model.h"

#include <gtest/gtest.h>

#include <thread>

#include "packages/core/abbr_group_model.h"
#include "packages/core/country_model.h"
#include "packages/core/geo_name_model.h"
#include "packages/core/timezone_model.h"
#include "packages/core/timezone_offset_model.h"
#include "packages/tamsel/json_read_error.h"
#include "packages/zones/zone_database.h"
#include "packages/zones/zone_not_found_error.h"
#include "tests/support/log_capture.h"
#include "tests/support/read_error.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;
using std::chrono::minutes;

// This constant and the four below list their keys in the order toJson writes them, because the
// round trip compares dumped text.
const char* const kTimezone = R"({"type":"timezone","latitude":33.89,"longitude":35.5,)"
                              R"("timezone":"Asia/Beirut"})";
const char* const kOffset =
    R"({"type":"timezone_offset","latitude":null,"longitude":null,"utcOffset":{"abbr":"ACST",)"
    R"("name":"Australian Central Standard Time","utcOffset":"UTC+09:30","offsetMinutes":570},)"
    R"("offsetMinutes":570})";
const char* const kGeoName =
    R"({"type":"geoname","latitude":-34.61,"longitude":-58.38,"geoname_id":3435910,)"
    R"("alternate_names":["BA"],"name":"Buenos Aires","country_code":"AR","country":"Argentina",)"
    R"("timezone":"America/Argentina/Buenos_Aires","intermediate_names":["CABA"]})";
// Coordinates appear only inside the nested country; this kind writes none at its own level.
const char* const kCountry =
    R"({"type":"country","timezone":"Europe/Andorra","country":{"id":3041565,"name":"Andorra",)"
    R"("code":"AD","latitude":42.55,"longitude":1.58333,"timezones":["Europe/Andorra"],)"
    R"("alternate_names":[],"continent":"EU"}})";
const char* const kAbbrGroup =
    R"({"type":"abbr_group","latitude":null,"longitude":null,"label":"ET",)"
    R"("fullName":"Eastern Time","standardName":"Eastern Standard Time","standardAbbr":"EST",)"
    R"("daylightName":"Eastern Daylight Time","daylightAbbr":"EDT","standardUtcOffset":"UTC-5",)"
    R"("daylightUtcOffset":"UTC-4","regions":["US East"],"shortDescription":"s",)"
    R"("detailedDescription":"d","notes":null,"timezone":"America/New_York"})";

class LocationModelTest : public ::testing::Test {
 protected:
  // Loaded once on the thread that runs the tests, which is the thread where these models resolve
  // their zones.
  static void SetUpTestSuite() { ZoneDatabase::load(); }
};

using test::readError;

TEST_F(LocationModelTest, EveryKindRoundTripsWithItsExactKeyOrder) {
  for (const char* text : {kTimezone, kOffset, kGeoName, kCountry, kAbbrGroup}) {
    const Json json = Json::parse(text);
    const LocationModelPtr model = LocationModel::fromJson(json);
    EXPECT_EQ(model->type(), json["type"]);
    EXPECT_EQ(model->toJson().dump(), json.dump());
    // Reading the output again and comparing model and hash catches a field that is written
    // correctly but lost on reading.
    const LocationModelPtr again = LocationModel::fromJson(model->toJson());
    EXPECT_EQ(*again, *model) << text;
    EXPECT_EQ(again->hash(), model->hash()) << text;
  }
}

TEST_F(LocationModelTest, ReadsTheLegacyCityTypeAsAPlace) {
  Json json = Json::parse(kGeoName);
  json["type"] = "city";
  const LocationModelPtr model = LocationModel::fromJson(json);
  ASSERT_NE(dynamic_cast<const GeoNameModel*>(model.get()), nullptr);
  // The old type is accepted on reading only; the model writes the current one, so stored data
  // changes over when it is next saved.
  EXPECT_EQ(model->toJson()["type"], "geoname");
}

TEST_F(LocationModelTest, RefusesUnknownTypes) {
  // A missing type and an explicit null give the same message, and the match is case-sensitive, so
  // "Timezone" is refused.
  const std::pair<const char*, const char*> cases[] = {
      {R"({"type":"planet","timezone":"UTC"})", "Invalid LocationModel type: planet"},
      {R"({"timezone":"UTC"})", "Invalid LocationModel type: null"},
      {R"({"type":null})", "Invalid LocationModel type: null"},
      {R"({"type":"Timezone"})", "Invalid LocationModel type: Timezone"},
  };
  for (const auto& [json, message] : cases) {
    try {
      LocationModel::fromJson(Json::parse(json));
      ADD_FAILURE() << json;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), message);
    }
  }
}

// The record is the class that was reading when it failed, which can be a nested one such as
// Country or AbbrUTCOffset.
struct ReadErrorCase {
  const char* json;
  const char* record;
  const char* key;
};

TEST_F(LocationModelTest, ReadingErrorsNameRecordAndKey) {
  // Where several keys are bad or missing, the expected one is the first in reading order: for
  // TimezoneModel a missing timezone wins over a bad latitude. Numbers given as strings are
  // refused, not parsed. In the case with both country names, the numeric "country" is passed over
  // and the numeric "cou_name_en" is the one that fails. The limit on offsets holds separately for
  // the model and for its nested entry; -1441 is one minute beyond a day of 1440.
  const ReadErrorCase cases[] = {
      {R"({"type":"timezone","latitude":"45"})", "TimezoneModel", "timezone"},
      {R"({"type":"timezone","timezone":"UTC","latitude":"45"})", "TimezoneModel", "latitude"},
      {R"({"type":"geoname","name":"X"})", "GeoNameModel", "geoname_id"},
      {R"({"type":"geoname","geoname_id":"12"})", "GeoNameModel", "geoname_id"},
      {R"({"type":"geoname","geoname_id":1,"name":"X","country":1,"cou_name_en":2})",
       "GeoNameModel", "cou_name_en"},
      {R"({"type":"timezone_offset","offsetMinutes":5,"utcOffset":{"abbr":"A"}})", "AbbrUTCOffset",
       "name"},
      {R"({"type":"timezone_offset","utcOffset":"ACST"})", "TimezoneOffsetModel", "utcOffset"},
      // No clock runs a day or more from UTC; such an offset would break every conversion.
      {R"({"type":"timezone_offset","offsetMinutes":153722867280912930,"utcOffset":)"
       R"({"abbr":"X","name":"X","utcOffset":"UTC+00","offsetMinutes":0}})",
       "TimezoneOffsetModel", "offsetMinutes"},
      {R"({"type":"timezone_offset","offsetMinutes":0,"utcOffset":)"
       R"({"abbr":"X","name":"X","utcOffset":"UTC+00","offsetMinutes":-1441}})",
       "AbbrUTCOffset", "offsetMinutes"},
      {R"({"type":"country","timezone":"UTC","country":{"code":"AD"}})", "Country", "name"},
      {R"({"type":"country","country":{}})", "CountryModel", "timezone"},
      {R"({"type":"abbr_group","timezone":"UTC"})", "AbbrGroupModel", "label"},
  };
  for (const ReadErrorCase& c : cases) {
    const JsonReadError e = readError([&] { LocationModel::fromJson(Json::parse(c.json)); });
    EXPECT_EQ(e.record(), c.record) << c.json;
    EXPECT_EQ(e.key(), c.key) << c.json;
  }
}

TEST_F(LocationModelTest, ReadsNumbersAsTheirFieldsNeed) {
  // Coordinates accept a JSON integer and store it as a double.
  const auto tz = TimezoneModel::fromJson(Json::parse(R"({"timezone":"UTC","latitude":45})"));
  EXPECT_EQ(tz.latitude(), 45.0);
  EXPECT_EQ(tz.longitude(), std::nullopt);
  const auto place = GeoNameModel::fromJson(
      Json::parse(R"({"geoname_id":12.9,"name":"X","country_code":"XX","timezone":"UTC"})"));
  // A fractional id is cut off, not rounded: 12.9 gives 12.
  EXPECT_EQ(place.id(), 12);
}

TEST_F(LocationModelTest, ReadsThePlaceCountryFromEitherKey) {
  const Json english =
      Json::parse(R"({"geoname_id":1,"name":"X","country_code":"FR","timezone":"Europe/Paris",)"
                  R"("cou_name_en":"France"})");
  const GeoNameModel fromEnglish = GeoNameModel::fromJson(english);
  // Without a "country" key the name is taken from "cou_name_en", and it is written back under
  // "country" alone.
  EXPECT_EQ(fromEnglish.country(), "France");
  EXPECT_FALSE(fromEnglish.toJson().contains("cou_name_en"));
  // Missing name lists are written as empty arrays, not as null.
  EXPECT_EQ(fromEnglish.toJson()["alternate_names"], Json::array());
  EXPECT_EQ(fromEnglish.toJson()["intermediate_names"], Json::array());

  Json numeric = english;
  numeric.erase("cou_name_en");
  // A "country" of the wrong type counts as absent here and raises no error, because there is no
  // "cou_name_en" to fail on.
  numeric["country"] = 7;
  EXPECT_EQ(GeoNameModel::fromJson(numeric).country(), std::nullopt);
}

TEST_F(LocationModelTest, EqualityComparesTheFieldListsOnly) {
  const TimezoneModel plain("Europe/Paris");
  const TimezoneModel placed("Europe/Paris", 48.85, 2.35);
  EXPECT_FALSE(plain == placed);
  EXPECT_EQ(plain, TimezoneModel("Europe/Paris"));
  EXPECT_EQ(plain.hash(), TimezoneModel("Europe/Paris").hash());

  const Country france(3017382, "France", "FR", std::nullopt, std::nullopt, std::nullopt,
                       {"Europe/Paris"}, {});
  const CountryModel country("Europe/Paris", france);
  // Compared through the base class, models of different kinds are unequal even though, as the
  // next check shows, both resolve to the same zone.
  EXPECT_FALSE(static_cast<const LocationModel&>(plain) == country);
  EXPECT_EQ(plain.location()->name(), country.location()->name());
}

TEST_F(LocationModelTest, CountryModelsNeverHaveCoordinatesOfTheirOwn) {
  const CountryModel andorra = CountryModel::fromJson(Json::parse(kCountry));
  EXPECT_EQ(andorra.latitude(), std::nullopt);
  EXPECT_EQ(andorra.longitude(), std::nullopt);
  std::vector<std::string> keys;
  const Json written = andorra.toJson();
  for (const auto& [key, value] : written.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "timezone", "country"}));

  // For a country the coordinates go to the nested Country, where an absent value means "keep".
  // Clearing therefore changes nothing, and 42.55 and 1.58333 stay.
  EXPECT_EQ(*andorra.copyWithCoords(std::nullopt, std::nullopt), andorra);
  const auto moved = andorra.copyWithCoords(1.0, 2.0);
  const auto& movedCountry = static_cast<const CountryModel&>(*moved);
  // Even after the move the model itself reports no coordinates; only its country carries the new
  // ones.
  EXPECT_EQ(movedCountry.latitude(), std::nullopt);
  EXPECT_EQ(movedCountry.country().latitude, 1.0);
  EXPECT_EQ(andorra.copyWith("Europe/Madrid").country(), andorra.country());
}

TEST_F(LocationModelTest, CopyWithCoordsReplacesOrRemovesTheCoordinates) {
  // kCountry is left out because its coordinates behave differently, as tested above. For these
  // four kinds an absent argument removes the coordinate.
  for (const char* text : {kTimezone, kOffset, kGeoName, kAbbrGroup}) {
    const LocationModelPtr model = LocationModel::fromJson(Json::parse(text));
    const LocationModelPtr cleared = model->copyWithCoords(std::nullopt, std::nullopt);
    EXPECT_EQ(cleared->latitude(), std::nullopt) << text;
    EXPECT_EQ(cleared->longitude(), std::nullopt) << text;
    const LocationModelPtr placed = model->copyWithCoords(1.5, -2.5);
    EXPECT_EQ(placed->latitude(), 1.5) << text;
    EXPECT_EQ(placed->longitude(), -2.5) << text;
    // Putting the original coordinates back must give an equal model, so nothing else may change
    // on the way. Two of the constants have coordinates and two have null, so both situations are
    // restored.
    EXPECT_EQ(*placed->copyWithCoords(model->latitude(), model->longitude()), *model) << text;
  }
  const LocationModelPtr place = LocationModel::fromJson(Json::parse(kGeoName));
  EXPECT_FALSE(*place->copyWithCoords(std::nullopt, std::nullopt) == *place);
}

TEST_F(LocationModelTest, OffsetModelsResolveToAFixedZoneNamedAfterTheirEntry) {
  const auto acst = TimezoneOffsetModel::fromJson(Json::parse(kOffset));
  const ZonePtr zone = acst.location();
  // The zone takes the entry's long name, while the period inside it carries the abbreviation
  // "ACST".
  EXPECT_EQ(zone->name(), "Australian Central Standard Time");
  // Two instants decades apart must give the same period, since the offset is fixed and follows no
  // zone rules.
  for (std::int64_t instant : {std::int64_t{0}, std::int64_t{1'751'328'000'000}}) {
    EXPECT_EQ(zone->periodAt(instant), (ZonePeriod{minutes(570), false, "ACST"}));
  }
  EXPECT_EQ(acst.offset(), minutes(570));
  EXPECT_EQ(acst.offsetDuration(), minutes(570));
  EXPECT_EQ(acst.name(), "ACST");
  EXPECT_EQ(acst.subtitle(), "From UTC+09:30");

  // 25 hours is beyond what named zones allow.
  const TimezoneOffsetModel far({"UTC+25", "Far", "UTC+25:00", 1500}, 1500);
  // The constructor takes the 1500 minutes as given; the one-day limit tested above applies when
  // an offset is read from JSON.
  EXPECT_EQ(far.offset(), minutes(1500));
}

TEST_F(LocationModelTest, EveryOffsetModelHasAFromLine) {
  // The line is "From " followed by the entry's utcOffset text unchanged, so the minus sign U+2212
  // and the plus-minus sign are kept and not turned into ASCII. The offset in minutes is not
  // formatted again.
  const std::pair<AbbrUTCOffset, std::string> cases[] = {
      {{"PST", "Pacific Standard Time (North America)", "UTC\u221208", -480}, "From UTC\u221208"},
      {{"UTC+5:30", "From UTC+05:30", "UTC+05:30", 330}, "From UTC+05:30"},
      {{"UTC", "Coordinated Universal Time", "UTC\u00b100", 0}, "From UTC\u00b100"},
      {{"UTC+25", "Far", "UTC+25:00", 1500}, "From UTC+25:00"},
  };
  for (const auto& [entry, line] : cases) {
    const TimezoneOffsetModel model(entry, entry.offsetMinutes);
    EXPECT_EQ(model.subtitle(), line) << entry.abbr;
  }
}

TEST_F(LocationModelTest, NamesAndSubtitlesByKind) {
  // A plain zone has no subtitle. A place shows its zone with spaces for underscores, so
  // "Buenos_Aires" becomes "Buenos Aires", and an abbreviation group shows its full name.
  const std::tuple<const char*, std::string, std::optional<std::string>> cases[] = {
      {kTimezone, "Asia/Beirut", std::nullopt},
      {kGeoName, "Buenos Aires", "America/Argentina/Buenos Aires"},
      {kCountry, "Andorra", "Europe/Andorra"},
      {kAbbrGroup, "ET", "Eastern Time"},
  };
  for (const auto& [text, name, subtitle] : cases) {
    const LocationModelPtr model = LocationModel::fromJson(Json::parse(text));
    EXPECT_EQ(model->name(), name);
    EXPECT_EQ(model->subtitle(), subtitle);
  }
}

TEST_F(LocationModelTest, ResolvesNamedZonesOnceAndUnknownOnesNever) {
  // Must exist before the first failed lookup, or the message counted below would be missed.
  const test::LogCapture log;
  const TimezoneModel kathmandu("Asia/Kathmandu");
  // Asking twice must give the same zone.
  EXPECT_EQ(kathmandu.location(), kathmandu.location());
  // Kathmandu is 5 * 60 + 45 = 345 minutes ahead of UTC.
  EXPECT_EQ(kathmandu.offset(), minutes(345));
  EXPECT_TRUE(kathmandu.knowsZone());

  // Has coordinates on purpose, so the missing zone alone accounts for hasSolarEvents() being
  // false below.
  const TimezoneModel lost("Mars/Olympus_Mons", 18.65, -133.8);
  EXPECT_FALSE(lost.knowsZone());
  EXPECT_THROW(lost.location(), ZoneNotFoundError);
  // A failed lookup has to throw again on the second call, and must not hand out an empty result
  // remembered from the first.
  EXPECT_THROW(lost.location(), ZoneNotFoundError);
  EXPECT_THROW(lost.offset(), ZoneNotFoundError);
  EXPECT_FALSE(lost.knowsZone());
  EXPECT_FALSE(lost.hasSolarEvents());
  // Said once, with the start of an overlong name only.
  const TimezoneModel huge(std::string(100000, 'x'));
  EXPECT_FALSE(huge.knowsZone());
  EXPECT_THROW(huge.location(), ZoneNotFoundError);
  const QStringList said = log.dataOf(LocationModel::kZoneUnresolved);
  // One message for each of the two unknown models, although lost was asked six times. The second
  // must stay short in spite of its 100000-character name.
  ASSERT_EQ(said.size(), 2);
  EXPECT_LT(said[1].size(), 400);

  // The place's message adds its id to the zone name, so the faulty record can be found.
  const GeoNameModel place(42, "Nowhere", std::nullopt, "XX", "Mars/Olympus_Mons", std::nullopt,
                           std::nullopt);
  try {
    place.location();
    ADD_FAILURE();
  } catch (const ZoneNotFoundError& e) {
    EXPECT_STREQ(e.what(), "Timezone not found for GeoNameModel: id: 42 | Mars/Olympus_Mons");
  }
}

// Uses no fixture, and resolves a zone on a new thread that has not called load. Even if the main
// thread loaded the database earlier in the run, the worker must not see it, so code that resolves
// zones on its own thread has to load there first.
TEST(LocationModelThreadTest, AThreadWithoutALoadedDatabaseResolvesNothing) {
  bool threw = false;
  std::thread worker([&] {
    // The exception has to be caught inside the worker, because one that leaves a thread function
    // ends the program.
    try {
      TimezoneModel("Europe/London").location();
    } catch (const ZoneNotFoundError&) {
      threw = true;
    }
  });
  // Joining comes before threw is read, so the main thread sees the worker's write without a race.
  worker.join();
  EXPECT_TRUE(threw);
}

}  // namespace
}  // namespace meridale
