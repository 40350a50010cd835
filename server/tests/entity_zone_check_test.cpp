/*
 * Checks unknownEntityZone against small zone databases parsed from text, so the results don't
 * depend on the host's zone files. A table of cases pairs an entity with its earlier state and the
 * expected outcome, and a second test looks at the refusal's message. placedIn builds the entities
 * for both.
 */
#include "server/entity_zone_check.h"

#include <gtest/gtest.h>

#include "packages/zones/zone_database.h"

namespace meridale {
namespace {

using nlohmann::ordered_json;

// Takes JSON rather than a string so that a case can pass a non-text zone such as 5.
ordered_json placedIn(const ordered_json& zone) {
  return {{"owner", "u1"}, {"userLocation", {{"type", "timezone"}, {"timezone", zone}}}};
}

TEST(EntityZoneCheckTest, RefusesOnlyANewZoneTheDatabaseLacks) {
  const ZoneDatabase zones = ZoneDatabase::fromText("Z Asia/Tokyo 9 - JST\nL Asia/Tokyo Japan\n");
  const struct {
    const char* name;
    ordered_json entity;
    // The entity as stored before the write; nullopt when there is none.
    std::optional<ordered_json> before;
    bool refused;
  } cases[] = {
      {"known zone", placedIn("Asia/Tokyo"), std::nullopt, false},
      {"known link", placedIn("Japan"), std::nullopt, false},
      {"unknown zone", placedIn("Not/AZone"), std::nullopt, true},
      {"unknown instead of known", placedIn("Not/AZone"), placedIn("Asia/Tokyo"), true},
      {"unknown zone already stored", placedIn("Not/AZone"), placedIn("Not/AZone"), false},
      {"another unknown zone", placedIn("Not/BZone"), placedIn("Not/AZone"), true},
      {"no location", ordered_json{{"owner", "u1"}}, std::nullopt, false},
      {"a zone that is no text", placedIn(5), std::nullopt, false},
      {"a fixed offset", ordered_json{{"userLocation", {{"type", "timezone_offset"}}}},
       std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto refusal = unknownEntityZone(c.entity, c.before, zones);
    EXPECT_EQ(refusal.has_value(), c.refused);
    if (refusal) EXPECT_EQ(refusal->code(), DocumentStoreError::kInvalidArgument);
  }
  // Without a database on the host nothing is refused.
  EXPECT_FALSE(unknownEntityZone(placedIn("Not/AZone"), std::nullopt, ZoneDatabase()));
}

TEST(EntityZoneCheckTest, ARefusalNamesTheStartOfALongNameAsValidText) {
  const ZoneDatabase zones = ZoneDatabase::fromText("Z Asia/Tokyo 9 - JST\n");
  // Two-byte characters: a cut at the byte limit would fall inside one.
  std::string twoByte = "x";
  // The leading "x" puts each pair at an odd offset, so a cut after an even number of bytes, say
  // 64, splits one.
  for (int i = 0; i < 100; ++i) twoByte += "\xC3\xA9";
  const auto refusal = unknownEntityZone(placedIn(twoByte), std::nullopt, zones);
  ASSERT_TRUE(refusal);
  const std::string message = refusal->what();
  EXPECT_LT(message.size(), 160u);
  // dump() throws on invalid UTF-8, so a split character would fail here.
  EXPECT_NO_THROW((void)ordered_json(message).dump());
}

}  // namespace
}  // namespace meridale
