/*
 * Builds a fresh place table from the fixture exports before each fixture test, then queries it
 * through PlaceDatabase to check which rows survive, how names match and what the lite flag hides.
 * A small map replaces the real zone lookup, so the expected zones do not depend on the installed
 * tzdata. The last test stands apart: it needs no table and calls storedPlaceZone directly on
 * in-memory sets.
 */
#include "platform/place_search/tools/place_table_builder.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <map>
#include <set>

#include "platform/place_search/place_database.h"
#include "tests/support/test_environment.h"

using namespace meridale;
using nlohmann::ordered_json;

namespace {

const std::string kData = MERIDALE_TEST_DATA_DIR;

class PlaceTableBuilderTest : public testing::Test {
 protected:
  void SetUp() override {
    m_path = (test::tempRoot() + "/places-fixture.sqlite").toStdString();
    // Removes the previous test's table, so what a test opens was made by its own build.
    QFile::remove(QString::fromStdString(m_path));
    // Stands in for the canonicalisation map and the zone database.
    const std::map<std::string, std::string> zones{{"Europe/Kiev", "Europe/Kyiv"},
                                                   {"Europe/Kyiv", "Europe/Kyiv"},
                                                   {"Europe/Berlin", "Europe/Berlin"}};
    m_report =
        buildPlaceTable({kData + "/cities.txt", kData + "/admin1.txt", kData + "/countries.txt"},
                        m_path, [&](const std::string& zone) {
                          // A zone missing from the map gives an empty string, which
                          // buildPlaceTable counts as a dropped row.
                          const auto it = zones.find(zone);
                          return it == zones.end() ? std::string() : it->second;
                        });
  }

  std::string m_path;
  PlaceTableReport m_report;
};

TEST_F(PlaceTableBuilderTest, KeepsReadableRowsWithKnownZonesAndCountsTheRest) {
  // Unknown zone, unreadable latitude, too few columns.
  EXPECT_EQ(m_report.written, 3);
  EXPECT_EQ(m_report.dropped, 3);
  // The build ends by renaming its .part file to the final path, so none may remain.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(m_path + ".part")));

  const PlaceDatabase db(QString::fromStdString(m_path));
  EXPECT_EQ(db.searchByName("nowhere", 5, false).size(), 0u);
  const ordered_json kiev = db.searchByName("kiev", 5, false).at(0);
  // Compared as ordered_json, so the order of the keys counts as well as their values.
  EXPECT_EQ(kiev, ordered_json::parse(R"({
    "geoname_id": 703448, "name": "Kiev", "country": "Ukraine", "country_code": "UA",
    "latitude": 50.45466, "longitude": 30.5238, "timezone": "Europe/Kyiv",
    "intermediate_names": ["Kyiv City"], "alternate_names": ["Kiev"]})"));
}

TEST_F(PlaceTableBuilderTest, IndexesAlternateNamesAndTheLiteFlag) {
  const PlaceDatabase db(QString::fromStdString(m_path));
  // Found by the alternate only, which comes back with the ASCII name.
  const auto kyiv = db.searchByName("Київ", 5, false);
  ASSERT_EQ(kyiv.size(), 1u);
  EXPECT_EQ(kyiv[0]["alternate_names"], ordered_json({"Kiev", "Київ"}));

  // With the last argument true only lite rows are searched, those of at least 100000 people, so
  // the small town is no longer found.
  EXPECT_EQ(db.searchByName("kleinstadt", 5, false).size(), 1u);
  EXPECT_EQ(db.searchByName("kleinstadt", 5, true).size(), 0u);
  // One point, one result: Kleinstadt wins when all rows count, and Munich takes over once the
  // lite limit hides it.
  EXPECT_EQ(db.searchByCoordinates(48.2, 11.6, 1, true).at(0)["name"], "Munich");
  EXPECT_EQ(db.searchByCoordinates(48.2, 11.6, 1, false).at(0)["name"], "Kleinstadt");
}

}  // namespace

// A place keeps its country's own zone where tzdata merged that zone into another country's.
TEST(StoredPlaceZone, KeepsACountrysOwnZoneAndCanonicalisesTheRest) {
  const std::set<std::string> countryZones{"Atlantic/Reykjavik", "Europe/Oslo", "Europe/Kyiv",
                                           "Europe/Berlin"};
  // Africa/Abidjan is held as well, so canonicalising Atlantic/Reykjavik by mistake would give
  // another known zone and fail the first case.
  const std::set<std::string> database{"Atlantic/Reykjavik", "Africa/Abidjan", "Europe/Oslo",
                                       "Europe/Berlin", "Europe/Kyiv"};
  const auto known = [&](const std::string& zone) { return database.contains(zone); };
  const std::pair<const char*, const char*> cases[] = {
      {"Atlantic/Reykjavik", "Atlantic/Reykjavik"},  // a link in tzdata, Iceland's own zone
      {"Europe/Oslo", "Europe/Oslo"},
      {"Europe/Kiev", "Europe/Kyiv"},  // an old name, no country's own
      {"Europe/Berlin", "Europe/Berlin"},
      {"Not/AZone", ""},
  };
  for (const auto& [zone, stored] : cases)
    EXPECT_EQ(storedPlaceZone(zone, countryZones, known), stored) << zone;
  EXPECT_EQ(storedPlaceZone("Arctic/Longyearbyen", {"Arctic/Longyearbyen"}, known), "Europe/Berlin")
      << "a country's zone the database lacks falls back to the canonical one";
}
