/*
 * Checks calculateGroupInfo, which works out a group's average and median time and a point of the
 * day for its members. It adds the user to the members unless one has the same identifier, takes
 * the zone offsets at a reference moment, and returns that moment shifted by the mean and median
 * offset, in the user's zone. The reference is the custom moment of the time controls, or the
 * given now when there are no controls. Fixed offsets keep the arithmetic plain, and named zones
 * bring in daylight saving.
 */
#include <gtest/gtest.h>

#include "app/ui/tags/group_info.h"
#include "packages/core/role.h"
#include "packages/core/timezone_model.h"
#include "packages/core/timezone_offset_model.h"
#include "packages/zones/zone_database.h"

namespace meridale {
namespace {

// 2026-01-15 12:00 UTC.
constexpr std::int64_t kGroupJanuary = 1768478400000;
// An hour in milliseconds divides evenly by 2, 3, 4 and 5, so the expected fractions below are
// exact integers: 8 hours / 3 is 9600000.
constexpr std::int64_t kGroupHourMs = 3600 * 1000;

// The identifier is also the name, which is why a point's label can be compared with it.
Entity groupMember(const std::string& id, LocationModelPtr where) {
  return Entity(id, "u1", {{"u1", Role::admin}}, std::move(where), {.name = id});
}
Entity groupAtOffset(const std::string& id, int hours) {
  const int minutes = hours * 60;
  return groupMember(
      id, std::make_shared<TimezoneOffsetModel>(AbbrUTCOffset{id, id, id, minutes}, minutes));
}
Entity groupInZone(const std::string& id, const std::string& zone) {
  return groupMember(id, std::make_shared<TimezoneModel>(zone));
}

class GroupInfoTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so the zones named through groupInZone are loaded
  // before offsets are asked for.
  static void SetUpTestSuite() { ZoneDatabase::load(); }
};

TEST_F(GroupInfoTest, AverageAndMedianOfTheOffsetsFromTheUser) {
  const struct {
    const char* name;
    std::vector<int> memberHours;
    std::int64_t average, median;
  } cases[] = {
      // With the user at 0: {0, 2, 6}.
      {"two members", {2, 6}, 8 * kGroupHourMs / 3, 2 * kGroupHourMs},
      // {0, 1, 3, 9}: the two middle values meet at 2.
      {"an even count", {1, 3, 9}, 13 * kGroupHourMs / 4, 2 * kGroupHourMs},
      // {0, 0, 3}, then {0, 0, 3, 5}.
      {"a member beside the user", {0, 3}, kGroupHourMs, 0},
      {"the middle pair's mean", {0, 3, 5}, 2 * kGroupHourMs, 3 * kGroupHourMs / 2},
      {"the user alone", {}, 0, 0},
  };
  const Entity me = groupAtOffset("me", 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Entity> members;
    for (int h : c.memberHours) members.push_back(groupAtOffset("m" + std::to_string(h), h));
    const GroupInfo info = calculateGroupInfo(QList<Entity>(members.begin(), members.end()),
                                              nullptr, me, kGroupJanuary);
    // The result is an instant, so subtracting the reference leaves the offset: for {0, 2, 6} the
    // mean is 8 / 3 hours and the median 2.
    EXPECT_EQ(info.average.instantMs - kGroupJanuary, c.average);
    EXPECT_EQ(info.median.instantMs - kGroupJanuary, c.median);
    EXPECT_EQ(info.average.zone, me.location());
    EXPECT_EQ(info.points.size(), c.memberHours.size() + 1);
  }
}

// Members share zones: each still stands at its own zone's time.
TEST_F(GroupInfoTest, MembersInSharedZonesEachCountAtTheirZonesTime) {
  const Entity me = groupInZone("me", "Europe/London");
  const QList<Entity> members{groupInZone("a", "Asia/Tokyo"), groupInZone("b", "America/New_York"),
                              groupInZone("c", "Asia/Tokyo"), groupInZone("d", "America/New_York")};
  const GroupInfo info = calculateGroupInfo(members, nullptr, me, kGroupJanuary);
  // {0, 9, -5, 9, -5}.
  EXPECT_EQ(info.average.instantMs - kGroupJanuary, 8 * kGroupHourMs / 5);
  // Sorted, the offsets are -5, -5, 0, 9, 9, and the middle one is the user's.
  EXPECT_EQ(info.median.instantMs - kGroupJanuary, 0);
  ASSERT_EQ(info.points.size(), 5u);
  // A point's value is the share of the local day gone by: noon UTC is 21:00 in Tokyo and 07:00 in
  // New York. Points keep the members' order, and the added user comes last.
  const double tokyo = 21.0 / 24, newYork = 7.0 / 24;
  const double values[] = {tokyo, newYork, tokyo, newYork, 12.0 / 24};
  for (std::size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(info.points[i].value, values[i]) << i;
}

TEST_F(GroupInfoTest, PointsCountEachEntityOnceAndSortByTimeOfDay) {
  const Entity me = groupAtOffset("me", 0);
  const QList<Entity> members{groupAtOffset("east", 6), me, groupAtOffset("west", -5)};
  const GroupInfo info = calculateGroupInfo(members, nullptr, me, kGroupJanuary);
  ASSERT_EQ(info.points.size(), 3u);  // the listed user is not added again
  EXPECT_DOUBLE_EQ(info.points[0].value, 18.0 / 24);
  EXPECT_EQ(info.points[0].label, "east");
  // Unlike the points, sortedEntities is ordered by local time: 07:00, 12:00, 18:00.
  std::vector<std::string> order;
  for (const Entity& e : info.sortedEntities) order.push_back(e.id());
  EXPECT_EQ(order, (std::vector<std::string>{"west", "me", "east"}));
}

TEST_F(GroupInfoTest, TheUserCountsOnceAlsoAsAChangedCopy) {
  // The signed-in user as listed among the members may differ in value from the user given
  // (adjusted to the device zone); the identifier decides.
  const Entity me = groupAtOffset("me", 0);
  const Entity listed = groupMember("me", std::make_shared<TimezoneModel>("Asia/Tokyo"));
  const GroupInfo info =
      calculateGroupInfo({listed, groupAtOffset("east", 6)}, nullptr, me, kGroupJanuary);
  ASSERT_EQ(info.points.size(), 2u);
  EXPECT_EQ(info.points[0].entity.id(), "me");
  EXPECT_DOUBLE_EQ(info.points[0].value, 0.5);  // the user's own zone, not the listed copy's
  EXPECT_EQ(info.sortedEntities.size(), 2);
  // The mean of 0 and 6. Counting the Tokyo copy in place of the user would give 7.5 hours.
  EXPECT_EQ(info.average.instantMs - kGroupJanuary, 3 * kGroupHourMs);
}

TEST_F(GroupInfoTest, OffsetsAreTakenAtTheCustomMomentAcrossADaylightSavingChange) {
  // 2026-03-10 12:00 UTC: New York is on summer time (-4), London not yet (0).
  const std::int64_t between = 1773144000000;
  const Entity me = groupInZone("me", "Europe/London");
  const Entity member = groupInZone("ny", "America/New_York");
  TimeControlsStore controls({.myLocation = me.location()});
  controls.setCustomDateTime(ZonedMoment{between, me.location()}, member);
  ASSERT_TRUE(controls.isCustom());

  const GroupInfo info = calculateGroupInfo({member}, &controls, me, kGroupJanuary);
  EXPECT_EQ(info.referenceMs, between);
  // The mean of 0 and -4; with two entries the median is the same. January's offset would give
  // -2.5.
  EXPECT_EQ(info.average.instantMs - between, -2 * kGroupHourMs);
  EXPECT_EQ(info.median.instantMs - between, -2 * kGroupHourMs);

  // Without a custom moment the reference is now, with January's offsets (-5).
  const GroupInfo now = calculateGroupInfo({member}, nullptr, me, kGroupJanuary);
  EXPECT_EQ(now.average.instantMs - kGroupJanuary, -5 * kGroupHourMs / 2);
}

}  // namespace
}  // namespace meridale
