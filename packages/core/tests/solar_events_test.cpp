/*
 * Checks sunrise, noon and sunset for a place, a zone and an instant, both through
 * SolarEvents::compute and through location models that fill in their events when built. The
 * results are durations on the zone's own clock, so the local date and the offset chosen for that
 * day decide them. The last two tests need no zones and feed plain numbers to the static helpers.
 */
#include "packages/core/solar_events.h"

#include <gtest/gtest.h>

#include <cmath>

#include "packages/core/timezone_model.h"
#include "packages/core/timezone_offset_model.h"
#include "packages/zones/zone_database.h"
#include "tests/support/log_capture.h"

namespace meridale {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// This instant and the next lie within days of a solstice, when the far north has unbroken day or
// night.
constexpr std::int64_t kLateJuneMs = 1'782'388'800'000;      // 2026-06-25T12:00Z
constexpr std::int64_t kLateDecemberMs = 1'797'768'000'000;  // 2026-12-20T12:00Z
// 2026-03-29T00:30 in Berlin, before that night's change from +1 to +2.
constexpr std::int64_t kBerlinChangeDayMs = 1'774'740'600'000;
constexpr std::int64_t kBerlinDayBeforeMs = 1'774'612'800'000;  // 2026-03-27T12:00Z

class SolarEventsTest : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite; zone() and the models look names up in the
  // loaded database.
  static void SetUpTestSuite() { ZoneDatabase::load(); }
  static ZonePtr zone(const char* name) { return ZoneDatabase::current().zone(name); }
};

// The model takes no instant, so the test has to hold on whatever day it runs. Solar noon strays
// from 12:00 by about a quarter of an hour over the year, well within the hour allowed.
TEST_F(SolarEventsTest, EquatorAtGreenwichRisesAtSixAndSetsAtSix) {
  const TimezoneModel model("Africa/Abidjan", 0.0, 0.0);
  EXPECT_EQ(model.solarEvents().spaTimeZone(), 0.0);
  ASSERT_TRUE(model.hasSolarEvents());
  EXPECT_LT(*model.sunrise(), *model.noon());
  EXPECT_LT(*model.noon(), *model.sunset());
  EXPECT_LT(std::abs((*model.sunrise() - hours(6)).count()), 3600);
  EXPECT_LT(std::abs((*model.noon() - hours(12)).count()), 3600);
  EXPECT_LT(std::abs((*model.sunset() - hours(18)).count()), 3600);
}

TEST_F(SolarEventsTest, LongyearbyenHasPolarDayInJuneAndPolarNightInDecember) {
  struct Case {
    std::int64_t nowMs;
    bool polarDay;
  };
  for (const Case c : {Case{kLateJuneMs, true}, Case{kLateDecemberMs, false}}) {
    const auto events = SolarEvents::compute(78.0, 15.0, *zone("Arctic/Longyearbyen"), c.nowMs);
    EXPECT_FALSE(events.sunrise() || events.noon() || events.sunset());
    EXPECT_FALSE(events.hasSolarEvents());
    EXPECT_EQ(events.isPolarDay(), c.polarDay);
    ASSERT_TRUE(events.solarNoonHour() && events.solarMidnightHour());
    // Adding 24 before the remainder keeps it positive: noon at 13 and midnight at 1 give -12 + 24
    // = 12.
    EXPECT_NEAR(std::fmod(*events.solarMidnightHour() - *events.solarNoonHour() + 24, 24), 12,
                1e-9);
  }
}

TEST_F(SolarEventsTest, UsesTheOffsetInForceAtNoonOfTheLocalDay) {
  const ZonePtr berlin = zone("Europe/Berlin");
  // At 00:30 the offset is still +1, but by noon it is +2, and noon decides.
  EXPECT_EQ(SolarEvents::compute(52.5, 13.4, *berlin, kBerlinChangeDayMs).spaTimeZone(), 2.0);
  EXPECT_EQ(SolarEvents::compute(52.5, 13.4, *berlin, kBerlinDayBeforeMs).spaTimeZone(), 1.0);
  // Noon of the change day is counted on the summer clock, about an hour after the day before.
  const auto before = SolarEvents::compute(52.5, 13.4, *berlin, kBerlinDayBeforeMs).noon();
  const auto change = SolarEvents::compute(52.5, 13.4, *berlin, kBerlinChangeDayMs).noon();
  // The instants fall on 27 and 29 March; the sun's own drift over two days is under a minute,
  // which the tolerance covers.
  EXPECT_NEAR((*change - *before).count(), 3600, 120);
}

TEST_F(SolarEventsTest, TheDateIsTheZonesNotUtcs) {
  // 23:30 UTC on 28 March is already 29 March in Tokyo.
  const auto tokyo = SolarEvents::compute(35.7, 139.7, *zone("Asia/Tokyo"), kBerlinChangeDayMs);
  const auto utc = SolarEvents::compute(35.7, 139.7, *zone("UTC"), kBerlinChangeDayMs);
  // Declination climbs through March, so the later date has the greater value.
  EXPECT_GT(*tokyo.solarDeclination(), *utc.solarDeclination());
}

TEST_F(SolarEventsTest, FixedOffsetZoneRunsWithItsOffsetInHours) {
  const TimezoneOffsetModel model({"IST", "India Standard Time", "UTC+05:30", 330}, 330, 28.6,
                                  77.2);
  // 330 minutes / 60 = 5.5 hours.
  EXPECT_EQ(model.solarEvents().spaTimeZone(), 5.5);
  EXPECT_TRUE(model.hasSolarEvents());
}

TEST_F(SolarEventsTest, ModelsWithoutCoordinatesOrZoneHaveNothing) {
  const TimezoneModel noCoordinates("Europe/Paris");
  // The unknown zone is said once, as the model's zone, not as a failed computation.
  const test::LogCapture log;
  // The message is logged while the model is being built, so the capture must already exist.
  const TimezoneModel unknownZone("Nowhere/Atlantis", 10.0, 10.0);
  const QStringList said = log.dataOf(LocationModel::kZoneUnresolved);
  ASSERT_EQ(said.size(), 1);
  EXPECT_TRUE(said[0].contains("Nowhere/Atlantis")) << said[0].toStdString();
  for (const LocationModel* model : {static_cast<const LocationModel*>(&noCoordinates),
                                     static_cast<const LocationModel*>(&unknownZone)}) {
    const SolarEvents& events = model->solarEvents();
    EXPECT_FALSE(events.sunrise() || events.noon() || events.sunset());
    EXPECT_FALSE(events.spa() || events.spaIntermediate() || events.spaTimeZone());
    EXPECT_FALSE(model->hasSolarEvents());
    // Empty means unknown here, while false would claim a polar night or an ordinary day.
    EXPECT_EQ(model->isPolarDay(), std::nullopt);
    EXPECT_EQ(model->solarNoonHour(), std::nullopt);
  }
}

TEST_F(SolarEventsTest, CopiesKeepTheEventsOfTheDayTheyWereBuilt) {
  const TimezoneModel model("Africa/Abidjan", 0.0, 0.0);
  const TimezoneModel copy = model;
  EXPECT_EQ(copy.sunrise(), model.sunrise());
  EXPECT_EQ(copy.solarEvents().spaTimeZone(), 0.0);
}

// Hours from 0 up to but not including 24 are accepted, and seconds are cut, not rounded:
// 23.999999 h is 86,399.9964 s and gives 23:59:59, where rounding would reach 24:00:00.
TEST(SolarHourToDurationTest, KeepsWholeSecondsOfHoursInTheDay) {
  struct Case {
    std::optional<double> hour;
    std::optional<seconds> expected;
  };
  const Case cases[] = {
      {23.999999, hours(23) + minutes(59) + seconds(59)},
      {6.5, hours(6) + minutes(30)},
      {0.0, seconds(0)},
      {24.0, std::nullopt},
      {kNoSunEvent, std::nullopt},
      {-0.001, std::nullopt},
      {NAN, std::nullopt},
      {INFINITY, std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SolarEvents::solarHourToDuration(c.hour), c.expected) << c.hour.value_or(-1);
  }
}

// Midnight strictly above the horizon means polar day, and noon strictly below it means false.
// Otherwise the mean of the two is compared with the horizon: 10 and -30 give -10, which is below,
// so false. If either altitude is missing, there is no answer.
TEST(PolarDayTest, ComparesAltitudesStrictlyWithTheHorizon) {
  constexpr double h0 = SolarEvents::kHorizonAltitude;
  struct Case {
    std::optional<double> noon;
    std::optional<double> midnight;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {20.0, 5.0, true},     // midnight sun
      {-5.0, -40.0, false},  // the sun never comes up
      {h0, -40.0, false},    // noon exactly at the horizon goes on to the mean
      {30.0, h0, true},      // midnight exactly at the horizon: the mean decides
      {h0 + 0.5, h0, true},  // mean above
      {10.0, -30.0, false},  // ordinary day with a low mean
      {std::nullopt, 1.0, std::nullopt},
      {1.0, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SolarEvents::polarDayFromAltitudes(c.noon, c.midnight), c.expected)
        << c.noon.value_or(-999) << " " << c.midnight.value_or(-999);
  }
  EXPECT_NE(h0, -0.83337);  // the sum, not the nearest decimal
}

}  // namespace
}  // namespace meridale
