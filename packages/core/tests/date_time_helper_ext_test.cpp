/*
 * Checks the conversion of a clock time to a duration since midnight and to a fraction of a day,
 * for plain CivilTime fields and for a ZonedTime.
 */
#include <gtest/gtest.h>

#include "packages/core/date_time_helper_ext.h"
#include "packages/zones/zone_database.h"

using namespace meridale;

TEST(DateTimeHelperExt, TimeOfDayDropsMillisecondsAndStaysBelowOneDay) {
  struct Case {
    CivilTime time;
    double range;
  } const cases[] = {
      {{2024, 3, 1, 0, 0, 0, 0}, 0.0},
      {{2024, 3, 1, 12, 0, 0, 999}, 0.5},
      {{2024, 3, 1, 23, 59, 59, 999}, 86399.0 / 86400.0},
  };
  for (const auto& c : cases) {
    // Milliseconds are dropped before dividing: 12:00:00.999 gives 43200 / 86400 = 0.5 exactly,
    // and the last second of the day gives 86399 / 86400, still below 1.
    EXPECT_EQ(toRange(c.time), c.range) << c.time.hour;
    EXPECT_EQ(toDuration(c.time).count(), c.time.hour * 3600 + c.time.minute * 60 + c.time.second);
  }
}

TEST(DateTimeHelperExt, AZonedTimeUsesTheFieldsOfItsOwnZone) {
  // Must run before current() is asked for a zone.
  ZoneDatabase::load();
  const auto kathmandu = ZoneDatabase::current().zone("Asia/Kathmandu");
  // 2024-01-01T00:00:00Z is 05:45 in Kathmandu.
  const ZonedTime time = kathmandu->at(1704067200000);
  EXPECT_EQ(toDuration(time), std::chrono::hours(5) + std::chrono::minutes(45));
  EXPECT_DOUBLE_EQ(toRange(time), (5 * 3600 + 45 * 60) / 86400.0);
}
