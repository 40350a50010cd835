/*
 * Tests name normalisation and the place searches against the generated table itself, so the
 * expected ids, names and zones depend on its contents. The searches share one database object,
 * and a last case opens a path of its own to see the constructor fail. The search cases cover
 * ranking, row contents, special characters, limits, distance order, the lite filter and the
 * argument checks of call().
 */
#include "platform/place_search/place_database.h"

#include <gtest/gtest.h>
#include <set>

#include "platform/place_search/place_name.h"

using namespace meridale;
using nlohmann::ordered_json;

namespace {

// The table this build generated from the full GeoNames export.
const PlaceDatabase& places() {
  // Opened on first use and kept for the whole run, so the points loaded by one coordinate search
  // serve the later ones.
  static const PlaceDatabase db;
  return db;
}

std::vector<std::string> names(const ordered_json& rows) {
  std::vector<std::string> out;
  for (const auto& row : rows) out.push_back(row["name"].get<std::string>());
  return out;
}

TEST(PlaceName, FoldsCaseAndRemovesDiacritics) {
  EXPECT_EQ(normalizePlaceName("São Paulo"), "sao paulo");
  EXPECT_EQ(normalizePlaceName("MÜNCHEN"), "munchen");
  EXPECT_EQ(normalizePlaceName("Winston-Salem"), "winston-salem");
  // No mark is removed here; "ss" comes from case folding.
  EXPECT_EQ(normalizePlaceName("Straße"), "strasse");
  // Both sides lose the two dots of "Ї", so the test compares two spellings instead of spelling
  // out the folded form.
  EXPECT_EQ(normalizePlaceName("КИЇВ"), normalizePlaceName("Київ"));
}

TEST(PlaceDatabase, RanksExactNamesThenPrefixesThenAlternatesByPopulation) {
  const auto paris = places().searchByName("par", 20, false);
  ASSERT_FALSE(paris.empty());
  // Stops the test here, since paris[0] on an empty result would be undefined.
  EXPECT_EQ(paris[0]["geoname_id"], 2988507);
  EXPECT_EQ(paris[0]["country_code"], "FR");
  EXPECT_EQ(paris[0]["timezone"], "Europe/Paris");

  // An exact name beats a larger place whose name only starts with the text.
  EXPECT_EQ(places().searchByName("san", 5, false)[0]["name"], "San");

  struct Case {
    const char* query;
    const char* first;
  };
  // "münchen" folds to "munchen", with which "munich" does not start, so Munich is reached through
  // an alternate name. The blanks around "Sao Paulo" are trimmed before the search.
  for (const Case& c :
       {Case{"winston-salem", "Winston-Salem"}, Case{"  Sao Paulo ", "São Paulo"},
        Case{"münchen", "Munich"}, Case{"val-d'or", "Val-d'Or"}, Case{"kiev", "Kiev"}}) {
    SCOPED_TRACE(c.query);
    const auto rows = places().searchByName(c.query, 10, false);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0]["name"], c.first);
  }
}

TEST(PlaceDatabase, RowsCarryOnlyTheAsciiAndMatchedAlternateNames) {
  // at() throws on an empty result, and the row is copied out of the temporary array.
  const auto munich = places().searchByName("münchen", 1, false).at(0);
  const std::set<std::string> alternates = munich["alternate_names"];
  EXPECT_TRUE(alternates.contains("Munich"));
  EXPECT_TRUE(alternates.contains("München"));
  // The list holds the ASCII name and the alternates starting with "munchen", not every name
  // stored for the city.
  EXPECT_LE(alternates.size(), 4u);
  EXPECT_EQ(munich["intermediate_names"], ordered_json({"Bavaria"}));
  EXPECT_EQ(munich["country"], "Germany");
  // Zones come out canonical.
  EXPECT_EQ(places().searchByName("kiev", 1, false)[0]["timezone"], "Europe/Kyiv");
  // A country's own zone stays, though tzdata links it to another country's.
  for (const auto& [place, zone] : {std::pair{"reykjavik", "Atlantic/Reykjavik"},
                                    std::pair{"tromso", "Europe/Oslo"},
                                    std::pair{"longyearbyen", "Arctic/Longyearbyen"}}) {
    const auto found = places().searchByName(place, 1, false);
    ASSERT_FALSE(found.empty()) << place;
    EXPECT_EQ(found[0]["timezone"], zone) << place;
  }
}

TEST(PlaceDatabase, TreatsPatternCharactersAsText) {
  // The text is bound as a parameter and compared as a range, so neither wildcards nor quotes have
  // a meaning in the query.
  for (const char* query : {"%", "_", "%a", "p_r", "' OR 1=1 --", ""}) {
    SCOPED_TRACE(query);
    EXPECT_TRUE(places().searchByName(query, 20, false).empty());
  }
  // Names that start with an apostrophe, and only those.
  const auto quoted = places().searchByName("'", 50, false);
  ASSERT_FALSE(quoted.empty());
  for (const auto& row : quoted) {
    // Matched names are appended after the ASCII name, so a row found through an alternate has a
    // matching name at the back.
    const bool nameOrAlternate = row["name"].get<std::string>().starts_with("'") ||
                                 row["alternate_names"].back().get<std::string>().starts_with("'");
    EXPECT_TRUE(nameOrAlternate) << row["name"];
  }
  EXPECT_EQ(places().searchByName("'s-h", 1, false)[0]["name"], "'s-Hertogenbosch");
}

TEST(PlaceDatabase, HoldsTheLimit) {
  EXPECT_EQ(places().searchByName("san", 7, false).size(), 7u);
  // The limit of 100000 is cut to 500, and the table has more than enough names under "s" to fill
  // that.
  EXPECT_EQ(places().searchByName("s", 100000, false).size(),
            static_cast<std::size_t>(PlaceDatabase::kMaxResults));
  EXPECT_TRUE(places().searchByName("san", 0, false).empty());
  // No distance is too great for the coordinate search, so even a point in the open sea gets its
  // three rows.
  EXPECT_EQ(places().searchByCoordinates(0, 0, 3, false).size(), 3u);
}

TEST(PlaceDatabase, FindsTheNearestPlacesAndLiteSkipsSmallTowns) {
  const auto nearest = places().searchByCoordinates(48.8566, 2.3522, 5, false);
  EXPECT_EQ(nearest[0]["name"], "Paris");

  // Les Escaldes (15,853 people) is the nearest place to its own point, but not lite.
  EXPECT_EQ(places().searchByCoordinates(42.50729, 1.53414, 1, false)[0]["geoname_id"], 3040051);
  // With the town itself filtered out, the nearest remaining lite place takes its position.
  EXPECT_NE(places().searchByCoordinates(42.50729, 1.53414, 1, true)[0]["geoname_id"], 3040051);
  EXPECT_FALSE(places().searchByName("les escaldes", 5, false).empty());
  EXPECT_TRUE(places().searchByName("les escaldes", 5, true).empty());
}

TEST(PlaceDatabase, CallsProceduresByNameWithCheckedArguments) {
  // The nested braces become a JSON object because each inner pair starts with a string.
  EXPECT_EQ(names(places().call("search_geonames", {{"search_text", "paris"}, {"max_results", 1}})),
            std::vector<std::string>{"Paris"});
  EXPECT_EQ(places()
                .call("search_geonames_from_coordinates",
                      {{"lat", 48.8566}, {"lon", 2.3522}, {"limit_count", 1}})
                .size(),
            1u);
  // An unknown name is refused without the arguments being read, so the empty object plays no
  // part.
  EXPECT_THROW(places().call("drop_everything", ordered_json::object()), std::invalid_argument);
  EXPECT_THROW(places().call("search_geonames", {{"search_text", 3}, {"max_results", 1}}),
               std::invalid_argument);
  // The text is valid here; the missing max_results causes the exception.
  EXPECT_THROW(places().call("search_geonames_lite", {{"search_text", "x"}}),
               std::invalid_argument);
  // "north" is a string, and numbers are not parsed out of strings.
  EXPECT_THROW(places().call("search_geonames_from_coordinates_lite",
                             {{"lat", "north"}, {"lon", 2.0}, {"limit_count", 1}}),
               std::invalid_argument);
}

TEST(PlaceDatabase, RefusesAFileThatIsNoPlaceTable) {
  // Opening read-only does not create a missing file, so the connection itself already throws.
  EXPECT_THROW(PlaceDatabase("/nonexistent/places.sqlite"), std::runtime_error);
}

}  // namespace
