/*
 * Checks how Country and AbbrUTCOffset are read from JSON, written back and copied. Most cases
 * start from a JSON text, build the value with fromJson, and compare either its fields or the
 * dumped text of toJson. Since Json is an ordered_json, a dump comparison also fixes the order of
 * the keys. Failing input must end in a JsonReadError that names the record and the key.
 */
#include "packages/core/country.h"

#include <gtest/gtest.h>

#include "packages/core/abbr_utc_offset.h"
#include "packages/tamsel/json_read_error.h"

namespace meridale {
namespace {

using Json = nlohmann::ordered_json;

const char* const kAndorra =
    R"({"id":3041565,"name":"Andorra","code":"AD","latitude":42.55,"longitude":1.58333,)"
    R"("timezones":["Europe/Andorra"],"alternate_names":["Andorre","Principat d'Andorra"],)"
    R"("continent":"EU"})";

TEST(CountryTest, RoundTripsItsJsonFormInKeyOrder) {
  const Country andorra = Country::fromJson(Json::parse(kAndorra));
  EXPECT_EQ(andorra.id, 3041565);
  // The JSON holds only the code "EU"; the id and the name are looked up from it, and toJson
  // writes the bare code again.
  EXPECT_EQ(andorra.continent, Continent(6255148, "Europe", "EU"));
  EXPECT_EQ(andorra.toJson().dump(), Json::parse(kAndorra).dump());
  EXPECT_EQ(Country::fromJson(andorra.toJson()), andorra);
  EXPECT_EQ(Country::fromJson(andorra.toJson()).hash(), andorra.hash());
}

TEST(CountryTest, ReadsDefaultsAndContinentsByCode) {
  const Json minimal = Json::parse(R"({"name":"X","code":"XX","timezones":[]})");
  const Country plain = Country::fromJson(minimal);
  EXPECT_EQ(plain.id, -1);
  EXPECT_EQ(plain.continent, std::nullopt);
  EXPECT_TRUE(plain.alternateNames.empty());
  EXPECT_TRUE(plain.toJson()["continent"].is_null());
  // Absent optional values are still written, as null, so the keys do not vanish from the output.
  EXPECT_TRUE(plain.toJson()["latitude"].is_null());

  Json oceania = minimal;
  oceania["continent"] = "OC";
  const Country oc = Country::fromJson(oceania);
  ASSERT_TRUE(oc.continent);
  EXPECT_EQ(oc.continent->id, 6255151);
  EXPECT_EQ(oc.continent->name, "Oceania");
  EXPECT_EQ(oc.toJson()["continent"], "OC");
  EXPECT_EQ(oc.continent->toJson().dump(), R"({"id":6255151,"name":"Oceania","code":"OC"})");

  Json unknown = minimal;
  unknown["continent"] = "ZZ";
  // An unknown code is read as no continent and does not throw, unlike the number 3 in the error
  // cases below.
  EXPECT_EQ(Country::fromJson(unknown).continent, std::nullopt);
}

struct ErrorCase {
  const char* json;
  const char* key;
};

TEST(CountryTest, NamesTheFirstFailingKey) {
  // The first case has two bad keys, a string id and a numeric timezones, and must report id
  // because it is read first. Missing keys, wrong types and bad list elements are all reported
  // under the top-level key.
  const ErrorCase cases[] = {
      {R"({"id":"1","timezones":5})", "id"},
      {R"({"code":"XX","timezones":[]})", "name"},
      {R"({"name":"X","code":"XX","continent":3,"timezones":[]})", "continent"},
      {R"({"name":"X","code":"XX","latitude":"1","timezones":[]})", "latitude"},
      {R"({"name":"X","code":"XX","timezones":["a",2]})", "timezones"},
      {R"({"name":"X","code":"XX","timezones":[],"alternate_names":[null]})", "alternate_names"},
  };
  for (const ErrorCase& c : cases) {
    try {
      Country::fromJson(Json::parse(c.json));
      // Reached only when fromJson did not throw. ADD_FAILURE lets the loop go on to the remaining
      // cases, where FAIL would leave the test.
      ADD_FAILURE() << c.json;
    } catch (const JsonReadError& e) {
      EXPECT_EQ(e.record(), "Country") << c.json;
      EXPECT_EQ(e.key(), c.key) << c.json;
    }
  }
}

TEST(CountryTest, CopyWithReplacesOnlyGivenCoordinates) {
  const Country andorra = Country::fromJson(Json::parse(kAndorra));
  // For Country an absent argument means "keep", so copyWith cannot remove a coordinate.
  const Country moved = andorra.copyWith(10.0, std::nullopt);
  EXPECT_EQ(moved.latitude, 10.0);
  EXPECT_EQ(moved.longitude, andorra.longitude);
  EXPECT_EQ(andorra.copyWith(std::nullopt, std::nullopt), andorra);
  EXPECT_FALSE(moved == andorra);
}

TEST(AbbrUTCOffsetTest, RoundTripsAndIgnoresTheDerivedOffset) {
  // The offset comes from offsetMinutes: 9 * 60 + 30 = 570.
  const char* json = R"({"abbr":"ACST","name":"Australian Central Standard Time",)"
                     R"("utcOffset":"UTC+09:30","offsetMinutes":570})";
  const AbbrUTCOffset acst = AbbrUTCOffset::fromJson(Json::parse(json));
  EXPECT_EQ(acst.offset(), std::chrono::minutes(570));
  EXPECT_EQ(acst.toJson().dump(), Json::parse(json).dump());
  try {
    // The utcOffset text "U" raises no complaint; the missing offsetMinutes is what fails.
    AbbrUTCOffset::fromJson(Json::parse(R"({"abbr":"A","name":"N","utcOffset":"U"})"));
    ADD_FAILURE();
  } catch (const JsonReadError& e) {
    EXPECT_EQ(e.record(), "AbbrUTCOffset");
    EXPECT_EQ(e.key(), "offsetMinutes");
  }
}

}  // namespace
}  // namespace meridale
