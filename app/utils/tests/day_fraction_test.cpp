/*
 * Checks the turning of day fractions (0 is midnight, 0.5 noon) into durations and zoned times,
 * and the replacing of single date fields. UTC cases test the plain arithmetic; New York's change
 * days test the gap and the repeated hour. Zone lookups need the database, which the fixture loads
 * once for its suite. The last test pins the system zone's fixed offset and its reading of TZ.
 */
#include "app/utils/day_fraction.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/utils/system_timezone.h"
#include "packages/zones/zone_database.h"

namespace meridale {
namespace {

using namespace std::chrono_literals;

// 2026-06-15 09:00 UTC, and New York's change days of 2026 at 10:00 UTC.
constexpr std::int64_t kJune = 1781514000000;
constexpr std::int64_t kSpringForward = 1772964000000;  // 2026-03-08
constexpr std::int64_t kFallBack = 1793527200000;       // 2026-11-01

CivilTime civil(int y, int mo, int d, int h, int mi, int s) { return {y, mo, d, h, mi, s, 0}; }

class DayFractionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ZoneDatabase::load(); }
};

TEST_F(DayFractionTest, FractionsGiveTheWallClockTimeOfTheDay) {
  const auto utc = ZoneDatabase::utc();
  // Part seconds are cut toward zero: 0.99999 is 86399.136 s and gives 23:59:59, while -0.00001 is
  // -0.864 s and stays at midnight instead of falling into the day before.
  const std::pair<double, CivilTime> cases[] = {
      {0.5, civil(2026, 6, 15, 12, 0, 0)}, {0.99999, civil(2026, 6, 15, 23, 59, 59)},
      {0.0, civil(2026, 6, 15, 0, 0, 0)},  {-0.25, civil(2026, 6, 14, 18, 0, 0)},
      {1.25, civil(2026, 6, 16, 6, 0, 0)}, {-0.00001, civil(2026, 6, 15, 0, 0, 0)}};
  for (const auto& [fraction, fields] : cases) {
    EXPECT_EQ(dayFractionToZonedTime(fraction, *utc, kJune).fields, fields) << fraction;
  }
  EXPECT_EQ(dayFractionToDuration(-0.00001), 0s);
  EXPECT_EQ(dayFractionToDuration(0.75), 18h);
}

// 1/96 has no exact binary form, so repeated adding drifts a little off the quarter hour. The
// exact comparison requires the conversion to absorb that drift before it cuts; otherwise a sum
// just under a quarter would lose a second.
TEST_F(DayFractionTest, StepsAddedUpStayOnTheirQuarterHours) {
  // As arrow keys move a slider: each press adds or takes one step from the last value.
  double down = 1.0, up = 0.0;
  for (int step = 1; step <= 96; ++step) {
    down -= 1.0 / 96;
    up += 1.0 / 96;
    EXPECT_EQ(dayFractionToDuration(down), (96 - step) * 15min) << "down " << step;
    EXPECT_EQ(dayFractionToDuration(up), step * 15min) << "up " << step;
  }
  EXPECT_EQ(dayFractionToDuration(-1.0 / 96 - 1.0 / 96), -30min);
}

TEST_F(DayFractionTest, ChangeDaysKeepTheWallClockWithGapForwardAndOverlapEarlier) {
  const auto newYork = ZoneDatabase::current().zone("America/New_York");
  // Takes wall-clock hours, not hours elapsed: 12 must give noon even though only 11 hours have
  // passed since midnight in spring and 13 in autumn.
  const auto at = [&](double hours, std::int64_t now) {
    return dayFractionToZonedTime(hours / 24, *newYork, now);
  };
  EXPECT_EQ(at(12, kSpringForward).fields, civil(2026, 3, 8, 12, 0, 0));
  EXPECT_EQ(at(12, kFallBack).fields, civil(2026, 11, 1, 12, 0, 0));
  // 02:30 does not exist on the spring day: the gap moves it to 03:30 daylight time.
  const auto gap = at(2.5, kSpringForward);
  EXPECT_EQ(gap.fields, civil(2026, 3, 8, 3, 30, 0));
  EXPECT_TRUE(gap.period.isDst);
  // 01:30 happens twice on the autumn day: the first, still daylight time, is taken.
  const auto overlap = at(1.5, kFallBack);
  EXPECT_EQ(overlap.fields, civil(2026, 11, 1, 1, 30, 0));
  EXPECT_EQ(overlap.period.offset, -4h);
}

TEST_F(DayFractionTest, FractionsNearAShownMomentStayOnItsDay) {
  const auto newYork = ZoneDatabase::current().zone("America/New_York");
  // 2027-03-14 01:30 EST, the spring-forward day, and 23:50 of the day before.
  const std::int64_t picked = 1805005800000;
  const std::int64_t lateEvening = picked - (1 * 60 + 40) * 60'000;
  // The expected day is the one that puts the result closest to the shown moment. 1.05 is 25.2
  // hours, so 01:12, and on 14 March that is 18 minutes from 01:30, not a day later.
  const std::tuple<double, std::int64_t, CivilTime> cases[] = {
      {0.5, picked, civil(2027, 3, 14, 12, 0, 0)},
      {0.125, picked, civil(2027, 3, 14, 3, 0, 0)},     // 02:00 lies in the gap
      {0.3125, picked, civil(2027, 3, 14, 7, 30, 0)},   // a scrub across the change
      {-0.25, picked, civil(2027, 3, 13, 18, 0, 0)},    // dragged into the day before
      {1.0, lateEvening, civil(2027, 3, 14, 0, 0, 0)},  // a step rounded up past midnight
      {1.05, picked, civil(2027, 3, 14, 1, 12, 0)},     // a thumb kept a day ahead
      {0.99, lateEvening, civil(2027, 3, 13, 23, 45, 36)},
  };
  for (const auto& [fraction, shown, fields] : cases) {
    EXPECT_EQ(dayFractionNear(fraction, *newYork, shown).fields, fields) << fraction;
  }
}

TEST_F(DayFractionTest, ZonedCopyReplacesFieldsInTheSameZone) {
  const auto newYork = ZoneDatabase::current().zone("America/New_York");
  const auto utc = ZoneDatabase::utc();
  const ZonedTime june = utc->at(kJune);
  const auto moved = zonedCopy(june, *utc, {.month = 3, .day = 8, .hour = 2, .minute = 30});
  EXPECT_EQ(moved.fields, civil(2026, 3, 8, 2, 30, 0)) << "UTC has no gap";
  EXPECT_EQ(moved.period.offset, 0s);

  const ZonedTime spring = newYork->at(kSpringForward);
  EXPECT_EQ(zonedCopy(spring, *newYork, {.hour = 2, .minute = 15}).fields,
            civil(2026, 3, 8, 3, 15, 0));
  // Fields left out keep their wall-clock value: 06:00 stays 06:00 in 2027, although 8 March then
  // comes before the change and has another offset.
  EXPECT_EQ(zonedCopy(spring, *newYork, {.year = 2027, .second = 9}).fields,
            civil(2027, 3, 8, 6, 0, 9));
}

TEST(SystemTimezoneTest, LocationKeepsTheOffsetItWasMadeWith) {
  const auto zone = getSystemTimezoneLocation({"EDT", -4h});
  EXPECT_EQ(zone->name(), "EDT");
  for (const std::int64_t instant : {kSpringForward - 86400000, kJune, kFallBack + 86400000}) {
    EXPECT_EQ(zone->periodAt(instant), (ZonePeriod{-4h, false, "EDT"})) << instant;
  }

  const char* before = std::getenv("TZ");
  // Copied before setenv, which may invalidate the pointer from getenv.
  const std::string saved = before ? before : "";
  setenv("TZ", "Asia/Kolkata", 1);
  // localtime_r need not notice a changed TZ by itself, so tzset makes it current.
  tzset();
  const auto info = getSystemTimezoneInfo();
  // These checks are non-fatal, so a failure still reaches the restoring of TZ below.
  EXPECT_EQ(info.name, "IST");
  EXPECT_EQ(info.offset, 5h + 30min);
  if (before)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
}  // namespace meridale
