/*
 * Checks how a home list of entities is ordered and which tags it offers. A table of cases runs
 * sortEntities under each listed criterion, comparing ids rather than whole entities, and a
 * separate test covers a user without a location. The last test checks liveTagsOf, which combines
 * the listed entities with the tag slots of an account. The zone lookups share one database,
 * loaded before the first test.
 */
#include <gtest/gtest.h>

#include "app/pages/home/entity_order.h"
#include "app/pages/home/tests/home_fixtures.h"
#include "packages/core/account.h"
#include "packages/zones/zone_database.h"

namespace meridale {
namespace {

using namespace home_test;
using Ids = std::vector<std::string>;

class EntityOrderTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ZoneDatabase::load(); }
};

TEST_F(EntityOrderTest, SortsByEachCriterion) {
  struct Case {
    const char* what;
    SortBy sortBy;
    // Must not be null, because the loop calls location() on it; the null location has its own
    // test below.
    LocationModelPtr me;
    // The instant matters because offsets shift with daylight saving: London is level with
    // Reykjavik in January but an hour ahead in July.
    std::int64_t at;
    std::vector<Entity> entities;
    Ids expected;
  };
  const auto paris = zoneNamed("Europe/Paris");
  // For timeFromMe, entities less than an hour behind come first together with those level or
  // ahead, then those a full hour or more behind, each group by ascending difference. With the
  // user at +60 minutes, the differences -30, 0 and 270 precede -360 and -60. In the locationName
  // case Tokyo precedes Paris, which fits the full zone ids (Asia before Europe), not the cities
  // alone. Anna stays ahead of Abe there, so names don't break ties.
  const Case cases[] = {
      {"custom keeps the account order",
       SortBy::custom,
       paris,
       kJanuary,
       {placed("A", zoneNamed("Asia/Tokyo"), "Zed"), placed("B", paris, "Bo"),
        placed("C", zoneNamed("Africa/Accra"), "Al")},
       {"A", "B", "C"}},
      {"a missing or blank name sorts by the location; upper case before lower",
       SortBy::name,
       paris,
       kJanuary,
       {placed("zoe", paris, "Zoe"), placed("adam", paris, "adam"),
        placed("lisbon", zoneNamed("Europe/Lisbon")),
        placed("berlin", zoneNamed("Europe/Berlin"), "")},
       {"berlin", "lisbon", "zoe", "adam"}},
      {"location names by code unit, equal keys in account order",
       SortBy::locationName,
       paris,
       kJanuary,
       {placed("p1", paris, "Anna"), placed("a", zoneNamed("Africa/Accra"), "Zoe"),
        placed("t", zoneNamed("Asia/Tokyo")), placed("p2", paris, "Abe")},
       {"a", "t", "p1", "p2"}},
      {"half an hour behind is not behind, a whole hour is",
       SortBy::timeFromMe,
       fixedOffset("P1", 60),
       kJanuary,
       {placed("+1", fixedOffset("E1", 60)), placed("+5:30", fixedOffset("E2", 330)),
        placed("+0:30", fixedOffset("E3", 30)), placed("-5", fixedOffset("E4", -300)),
        placed("+0", fixedOffset("E5", 0))},
       {"+0:30", "+1", "+5:30", "-5", "+0"}},
      {"London in January: Reykjavik level, New York behind",
       SortBy::timeFromMe,
       zoneNamed("Europe/London"),
       kJanuary,
       {placed("ny", zoneNamed("America/New_York")), placed("tokyo", zoneNamed("Asia/Tokyo")),
        placed("reykjavik", zoneNamed("Atlantic/Reykjavik")),
        placed("lagos", zoneNamed("Africa/Lagos"))},
       {"reykjavik", "lagos", "tokyo", "ny"}},
      {"London in July: Reykjavik an hour behind",
       SortBy::timeFromMe,
       zoneNamed("Europe/London"),
       kJuly,
       {placed("ny", zoneNamed("America/New_York")), placed("tokyo", zoneNamed("Asia/Tokyo")),
        placed("reykjavik", zoneNamed("Atlantic/Reykjavik")),
        placed("lagos", zoneNamed("Africa/Lagos"))},
       {"lagos", "tokyo", "ny", "reykjavik"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QList<Entity> entities = toEntityList(c.entities);
    EXPECT_EQ(idsOf(sortEntities(entities, c.sortBy, c.me->location(), c.at)), c.expected);
    // Sorting works on a copy.
    EXPECT_EQ(idsOf(entities), idsOf(toEntityList(c.entities)));
  }
}

TEST_F(EntityOrderTest, TimeFromMeWithoutAUserZoneKeepsTheOrder) {
  const QList<Entity> entities = toEntityList(
      {placed("ny", zoneNamed("America/New_York")), placed("tokyo", zoneNamed("Asia/Tokyo"))});
  // Seen from London, for instance, tokyo would move ahead of ny, so the unchanged order shows
  // that no sorting took place.
  EXPECT_EQ(idsOf(sortEntities(entities, SortBy::timeFromMe, nullptr, kJanuary)),
            (Ids{"ny", "tokyo"}));
}

TEST_F(EntityOrderTest, LiveTagsFollowTheSlotOrderOfListedEntities) {
  const auto paris = zoneNamed("Europe/Paris");
  const QList<Entity> listed = toEntityList({placed("a", paris), placed("b", paris)});
  // The slots run gone, b, a, unlike the listed order a, b. The slot "gone" matches no listed
  // entity, so "ghost" drops out; b gives work and gym, and a adds only home because gym is
  // already there.
  const Account account(
      "u1", "Ana", std::nullopt, false, false, {"a", "b"}, {},
      TagSlots{{"gone", {"ghost"}}, {"b", {"work", "gym"}}, {"a", {"gym", "home"}}});
  EXPECT_EQ(liveTagsOf(listed, account), (TextSet{"work", "gym", "home"}));
  // The account still has its slots here, but with nothing listed none of their tags count.
  EXPECT_TRUE(liveTagsOf({}, account).empty());
}

}  // namespace
}  // namespace meridale
