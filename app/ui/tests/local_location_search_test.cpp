/*
 * Checks the location search that works without a backend: coordinates read from text, zones,
 * countries, abbreviation groups and UTC offsets, plus the ranking by similarity. The separate
 * searches are called directly, and computeImmediateResults() is called to see which of them
 * contribute to a typed query. Text that reads as coordinates gives no local results, while an
 * offset such as "utc+5:30" gives no coordinates but does give results. The zone table is loaded
 * once, before the first test, since the searches look things up in it.
 */
#include "app/ui/location_selector/local_location_search.h"

#include <gtest/gtest.h>

#include "packages/core/geo_name_model.h"
#include "packages/zones/zone_database.h"

using namespace meridale;

namespace {

class LocalLocationSearch : public testing::Test {
 protected:
  static void SetUpTestSuite() { ZoneDatabase::load(); }
};

template <typename Model>
std::vector<std::string> namesOf(const std::vector<std::shared_ptr<const Model>>& models) {
  std::vector<std::string> names;
  for (const auto& model : models) names.push_back(model->name());
  return names;
}

// Looks at the dynamic type of each result, as the list mixes several kinds behind one base
// pointer; an empty list gives false.
template <typename Model>
bool holds(const std::vector<LocationModelPtr>& results) {
  return std::any_of(results.begin(), results.end(), [](const LocationModelPtr& location) {
    return dynamic_cast<const Model*>(location.get()) != nullptr;
  });
}

TEST_F(LocalLocationSearch, ReadsCoordinatesOutOfTypedText) {
  struct Case {
    const char* text;
    std::vector<double> numbers;
  };
  // A direction letter or word sets the sign instead of flipping it: "33.86 S" and "-33.86 south"
  // both give -33.86. It may stand before or after its number, but the "s" of "so" does not count.
  // Minutes and seconds are added as fractions: 40°42′51″ is 40 + 42/60 + 51/3600 = 40.714167. A
  // single number or an offset gives an empty list.
  const Case cases[] = {
      {"40.7128, -74.0060", {40.7128, -74.006}},
      {"40.7128° N, 74.0060° W", {40.7128, -74.006}},
      {"33.86 S 151.21 E", {-33.86, 151.21}},
      {"-33.86 south, 151.21", {-33.86, 151.21}},
      {"40°42′51″N 74°0′21″W", {40.714167, -74.005833}},
      {"40°42'51\"N 74°0'21\"W", {40.714167, -74.005833}},
      {"33.86 151.21", {33.86, 151.21}},
      {"33.86 -151.21", {33.86, -151.21}},
      {"N 40.7, W 74", {40.7, -74}},
      {"40.7, 74 S", {40.7, -74}},
      {"41.88, so the longitude is -87.6", {41.88, -87.6}},
      {"utc+5:30", {}},
      {"+05:30", {}},
      {"IST+1:30", {}},
      {"12", {}},
      {"", {}},
      {"Paris", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto numbers = extractCoordinates(QString::fromUtf8(c.text));
    // Has to stop the test on a mismatch, because the loop below indexes the expected numbers by
    // the size of the actual ones.
    ASSERT_EQ(numbers.size(), c.numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_NEAR(numbers[i], c.numbers[i], 1e-6);
  }
}

TEST_F(LocalLocationSearch, ACoordinateQueryGetsNoLocalResultsButAnOffsetDoes) {
  EXPECT_TRUE(computeImmediateResults("40.7, -74").empty());
  const auto offset = computeImmediateResults("utc+5:30");
  ASSERT_FALSE(offset.empty());
  EXPECT_TRUE(holds<TimezoneOffsetModel>(offset));
}

TEST_F(LocalLocationSearch, FindsZonesOnlyForQueriesWithASlash) {
  EXPECT_TRUE(searchForTimezone("paris").empty());
  EXPECT_EQ(namesOf(searchForTimezone("europe/par")).front(), "Europe/Paris");
  // A token of the query starts a token of the zone.
  const auto newYork = namesOf(searchForTimezone("america/new york"));
  // The space typed in "new york" has to match the underscore in the zone's name.
  EXPECT_NE(std::find(newYork.begin(), newYork.end(), "America/New_York"), newYork.end());
  // Whole-query matches first, then in table order.
  const auto europe = namesOf(searchForTimezone("Europe/"));
  ASSERT_GT(europe.size(), 30u);
  EXPECT_TRUE(std::is_sorted(europe.begin(), europe.end()));
  EXPECT_TRUE(searchForTimezone("europe/zz").empty());
}

TEST_F(LocalLocationSearch, ListsAbbreviationGroupsOnlyBesideOffsets) {
  const auto est = computeImmediateResults("EST");
  EXPECT_TRUE(holds<AbbrGroupModel>(est));
  EXPECT_TRUE(holds<TimezoneOffsetModel>(est));
  // The group is found through one of its abbreviations but listed under its own name, "ET".
  EXPECT_EQ(namesOf(searchAbbrGroups("est")).front(), "ET");

  // Inside a group's standard name, but no abbreviation.
  EXPECT_FALSE(searchAbbrGroups("Eastern").empty());
  EXPECT_FALSE(holds<AbbrGroupModel>(computeImmediateResults("Eastern")));
}

TEST_F(LocalLocationSearch, FindsCountriesByNameStartOrExactCode) {
  for (const char* query : {"ger", "GERMANY"}) {
    SCOPED_TRACE(query);
    const auto found = searchForCountries(query);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front()->country().code, "DE");
    EXPECT_EQ(found.front()->timezone(), "Europe/Berlin");
  }
  // The code, in any case, beside the names that start with it.
  for (const char* query : {"de", "DE"}) {
    const auto codes = namesOf(searchForCountries(query));
    EXPECT_NE(std::find(codes.begin(), codes.end(), "Germany"), codes.end()) << query;
  }
  // Text from the middle of "Germany" finds nothing; a name has to start with the query.
  EXPECT_TRUE(searchForCountries("erman").empty());
  // Each zone a country offers must exist in the loaded table.
  for (const Country& country : searchableCountries())
    for (const auto& zone : country.timezones) EXPECT_TRUE(ZoneDatabase::current().contains(zone));
}

TEST_F(LocalLocationSearch, GivesTheSearchTextOfEachKind) {
  EXPECT_EQ(getSearchTextForLocation(nullptr), "");
  const TimezoneModel zone("America/New_York");
  EXPECT_EQ(getSearchTextForLocation(&zone), "America/New York");
  const GeoNameModel place(2988507, "Paris", "France", "FR", "Europe/Paris", 48.85, 2.35);
  EXPECT_EQ(getSearchTextForLocation(&place), "Paris");
  const auto country = searchForCountries("france").front();
  EXPECT_EQ(getSearchTextForLocation(country.get()), "France");
  // The temporary result lists live until the end of the full expression, which keeps the raw
  // pointers valid during the call.
  EXPECT_EQ(getSearchTextForLocation(searchForUTCOffset("IST").front().get()), "IST");
  EXPECT_EQ(getSearchTextForLocation(searchAbbrGroups("EST").front().get()), "ET");
}

TEST_F(LocalLocationSearch, ScoresTextsByTheirSharedBigrams) {
  struct Case {
    const char* a;
    const char* b;
    double similarity;
  };
  // The score is twice the shared letter pairs divided by the pairs of both texts, with spaces
  // dropped. "night" and "nacht" share only "ht" of 4 pairs each: 2 * 1 / 8 = 0.25. A repeated
  // pair counts once per partner, so "aaaa" (3 pairs) and "aa" (1) give 2 * 1 / 4 = 0.5. Texts too
  // short for a pair score 1 if equal, otherwise 0.
  for (const Case& c : {Case{"", "", 1}, Case{"a", "", 0}, Case{"a", "a", 1}, Case{"a", "b", 0},
                        Case{"New York", "NewYork", 1}, Case{"night", "nacht", 0.25},
                        Case{"aaaa", "aa", 0.5}, Case{"ab", "abc", 2.0 / 3}}) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_DOUBLE_EQ(textSimilarity(c.a, c.b), c.similarity);
  }
}

TEST_F(LocalLocationSearch, SortsBySimilarityAndKeepsTheOrderOfTies) {
  std::vector<LocationModelPtr> zones{std::make_shared<TimezoneModel>("Asia/Tokyo"),
                                      std::make_shared<TimezoneModel>("Europe/Oslo"),
                                      std::make_shared<TimezoneModel>("Europe/Paris"),
                                      std::make_shared<TimezoneModel>("Africa/Lagos")};
  auto tied = zones;
  // No name shares a letter pair with "zzz", so all score 0 and the list must keep its order. The
  // copy holds the same pointers, which is what the comparison checks.
  sortBySimilarity("zzz", tied);
  EXPECT_EQ(tied, zones);

  sortBySimilarity("europe/paris", zones);
  EXPECT_EQ(zones[0]->name(), "Europe/Paris");
  // Oslo's zone shares the run "urope/" with the query, while Africa/Lagos shares only "ri" and
  // Asia/Tokyo nothing.
  EXPECT_EQ(zones[1]->name(), "Europe/Oslo");
}

}  // namespace
