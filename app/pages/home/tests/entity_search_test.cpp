/*
 * Checks the home search from the approximate matcher alone, through the entity search, to the tag
 * filter. The entity tests build a small account from zones and names, run a query through found()
 * at a given instant and compare the ids in order, so ranking is checked along with matching. The
 * instant matters because a zone's abbreviation changes between winter and summer.
 */
#include <gtest/gtest.h>

#include "app/pages/home/bitap_matcher.h"
#include "app/pages/home/entity_search.h"
#include "app/pages/home/tests/home_fixtures.h"
#include "packages/zones/zone_database.h"

namespace meridale {
namespace {

using namespace home_test;
using Ids = std::vector<std::string>;

class EntitySearchTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite, so the tests share one loaded database.
  static void SetUpTestSuite() { ZoneDatabase::load(); }

  // Builds a new EntitySearch for each call, so no query sees another's state. The instant
  // defaults to winter, when Paris is on CET.
  static Ids found(const std::vector<Entity>& entities, const QString& query,
                   std::int64_t at = kJanuary) {
    return idsOf(EntitySearch(toEntityList(entities), at).filteredEntities(query));
  }
};

TEST(BitapMatcherTest, ScoresErrorsAndDistanceFromTheStartAgainstTheThreshold) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // Errors weigh against the pattern's length: "cest" in "cet" is one in four, 0.25, and passes,
  // while "cet" in "cest" is one in three, about 0.33, and fails.
  const Case cases[] = {
      {"lisbon", "lisbon", true},
      {"lisbn", "lisbon", true},          // one error in five
      {"cet", "cest", false},             // one error in three is over 0.3
      {"lisbon", "europe/lisbon", true},  // 7 units from the start
      {"lisbon", "a long name placed way too far from lisbon", false},
      {"cest", "cet", true},
      {"xyz", "lisbon", false},
      {"émile", "émile", true},  // units beyond ASCII
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
    EXPECT_EQ(
        BitapMatcher(QString::fromUtf8(c.pattern)).score(QString::fromUtf8(c.text)).has_value(),
        c.matches);
  }
  EXPECT_EQ(BitapMatcher("paris").score(QStringLiteral("paris")), 0.0);
  // Braces keep this an expression: with parentheses, the statement BitapMatcher(QString()) would
  // declare a function named QString and construct nothing.
  EXPECT_THROW(BitapMatcher{QString()}, std::invalid_argument);
  EXPECT_THROW(BitapMatcher{QString(33, QChar(u'a'))}, std::invalid_argument);
}

TEST_F(EntitySearchTest, BlankQueriesListEveryEntityInAccountOrder) {
  const std::vector<Entity> entities{placed("b", zoneNamed("Europe/Paris"), "Bo"),
                                     placed("a", zoneNamed("Asia/Tokyo"), "Al")};
  for (const QString& blank : {QString(), QStringLiteral("   "), QStringLiteral("\t ")})
    EXPECT_EQ(found(entities, blank), (Ids{"b", "a"}));
}

TEST_F(EntitySearchTest, FindsByNameLocationAndZoneAbbreviation) {
  const auto lisbon = zoneNamed("Europe/Lisbon");
  // Named: found through its location ("abbr") only, so the unnamed one ranks first.
  const std::vector<Entity> entities{placed("rui", lisbon, "Rui"), placed("unnamed", lisbon),
                                     placed("emile", zoneNamed("Europe/Paris"), "Émile"),
                                     placed("tokyo", zoneNamed("Asia/Tokyo"), "Kenji")};
  EXPECT_EQ(found(entities, "lisbon"), (Ids{"unnamed", "rui"}));
  // Outer spaces and case don't count, and the missing letter is one error in five.
  EXPECT_EQ(found(entities, "  LISBN "), (Ids{"unnamed", "rui"}));
  EXPECT_EQ(found(entities, "emile"), (Ids{"emile"}));
  EXPECT_EQ(found(entities, "ÉMILE"), (Ids{"emile"}));
  EXPECT_EQ(found(entities, "rui"), (Ids{"rui"}));
  EXPECT_TRUE(found(entities, "qqq").empty());
}

TEST_F(EntitySearchTest, AbbreviationsAreThoseInForceAtTheInstant) {
  const std::vector<Entity> entities{placed("paris", zoneNamed("Europe/Paris"), "Claire"),
                                     placed("ny", zoneNamed("America/New_York"), "Sam")};
  EXPECT_EQ(found(entities, "cet", kJanuary), (Ids{"paris"}));
  // In July Paris shows CEST, and one error in three units is too many for "cet" to reach it.
  EXPECT_TRUE(found(entities, "cet", kJuly).empty());
  EXPECT_EQ(found(entities, "cest", kJuly), (Ids{"paris"}));
  EXPECT_EQ(found(entities, "edt", kJuly), (Ids{"ny"}));
}

TEST_F(EntitySearchTest, AnExactKeyRanksAboveAPartialOne) {
  const auto paris = zoneNamed("Europe/Paris");
  const std::vector<Entity> entities{placed("anabel", paris, "Anabel"), placed("ana", paris, "Ana"),
                                     placed("dana", paris, "Dana")};
  // Anabel stands first in the account, so Ana can lead only by its rank.
  EXPECT_EQ(found(entities, "ana"), (Ids{"ana", "anabel", "dana"}));
}

TEST_F(EntitySearchTest, LongQueriesAreSoughtWordByWordLiterally) {
  const std::vector<Entity> entities{placed("lisbon", zoneNamed("Europe/Lisbon")),
                                     placed("kenji", zoneNamed("Asia/Tokyo"), "Kenji")};
  const QString words = QStringLiteral("somebody   whom they visited there   lisbon");
  ASSERT_GT(words.size(), 32);
  // The last word alone brings the match, at the end of 43 units and after runs of several spaces.
  EXPECT_EQ(found(entities, words), (Ids{"lisbon"}));
  // No approximate matching past 32 units: a misspelt word finds nothing.
  EXPECT_TRUE(found(entities, QStringLiteral("somebody whom they visited there lisbn")).empty());
}

TEST(MatchingTagsTest, KeepsLiveTagsContainingTheQueryAsTyped) {
  const TextSet live{"new-york", "work", "newcastle"};
  // The hyphen is not treated as a space: the typed text itself has to occur in the tag.
  EXPECT_TRUE(matchingTags(live, "new york").empty());
  EXPECT_EQ(matchingTags(live, " New "), (TextSet{"new-york", "newcastle"}));
  EXPECT_EQ(matchingTags(live, "or"), (TextSet{"new-york", "work"}));
  EXPECT_EQ(matchingTags(live, "  "), live);
}

}  // namespace
}  // namespace meridale
