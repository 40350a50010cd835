/*
 * Checks the solar position algorithm against published figures and against properties that hold
 * without a reference, such as wrapping into the day and shifting with the zone. Most tests go
 * through run, which builds SPAParams and so leaves only the moment, the place and the zone free.
 * The published example needs an elevation, a pressure and a time difference that SPAParams fixes,
 * so it calls the general core in detail instead. One test ties the two together by demanding
 * equal results from both, which lets the example vouch for the narrower form as well.
 */
#include "packages/spa/spa.h"

#include <gtest/gtest.h>

#include <cmath>

#include "packages/spa/spa_inputs.h"

namespace meridale {
namespace {

// Half a unit in the last published decimal.
constexpr double kFifthDecimal = 5e-6;

// Rounds to a whole second so that a computed hour can be compared exactly with a time given as
// h:mm:ss; 6.21194 h becomes 22363 s, which is 6:12:43.
long secondsOfDay(double localHours) { return std::lround(localHours * 3600.0); }

// Signed difference a - b of two local hours on the 24-hour circle.
double hoursApart(double a, double b) {
  // The inner remainder lies between -24 and 24, so adding 36 makes it positive before the second
  // one, and the result falls in [-12, 12). For 23.9 and 0.1 the steps are 23.8, 59.8, 11.8 and
  // finally -0.2, not almost a full day.
  return std::fmod(std::fmod(a - b, 24.0) + 36.0, 24.0) - 12.0;
}

SPAOutput run(const SPADateTime& date, double latitude, double longitude, double timezone,
              SPAIntermediate* intermediate = nullptr) {
  // spaCalculate needs somewhere to write its intermediates even when the caller passes null and
  // does not want them.
  SPAIntermediate scratch;
  return spaCalculate(SPAParams(date, latitude, longitude, timezone),
                      intermediate ? *intermediate : scratch);
}

TEST(SpaTest, ReproducesThePublishedExample) {
  const detail::SpaInputs inputs{.date = {2003, 10, 17, 12, 30, 30},
                                 .second = 30.0,
                                 .timezone = -7.0,
                                 .deltaUt1 = 0.0,
                                 .deltaT = 67.0,
                                 .longitude = -105.1786,
                                 .latitude = 39.742476,
                                 .elevation = 1830.14,
                                 .pressure = 820.0,
                                 .temperature = 11.0};
  SPAIntermediate intermediate;
  const SPAOutput output = detail::spaCalculate(inputs, intermediate);

  // 12:30:30 at UTC-7 is 19:30:30 UT. Julian days begin at noon, so the fraction is 7 h 30 min 30
  // s, or 27030 / 86400 = 0.312847.
  EXPECT_NEAR(detail::julianDay(2003, 10, 17, 12, 30, 30.0, 0.0, -7.0), 2452930.312847, 5e-7);
  EXPECT_NEAR(output.zenith.value(), 50.11162, kFifthDecimal);
  // Published as 194.34024 eastward from north.
  EXPECT_NEAR(output.azimuth.value(), 194.34024 - 180.0, kFifthDecimal);
  EXPECT_NEAR(intermediate.declination.value(), -9.31434, kFifthDecimal);
  // This value has four decimals, so half a unit in the last place is 5e-5 rather than
  // kFifthDecimal.
  EXPECT_NEAR(intermediate.equationOfTime.value(), 14.6415, 5e-5);
  EXPECT_EQ(secondsOfDay(output.sunrise.value()), 6 * 3600 + 12 * 60 + 43);
  EXPECT_EQ(secondsOfDay(output.sunTransit.value()), 11 * 3600 + 46 * 60 + 5);
  EXPECT_EQ(secondsOfDay(output.sunset.value()), 17 * 3600 + 20 * 60 + 19);
}

// Equality is exact because both calls should do the same arithmetic on the same numbers; changing
// one of the constants in SPAParams that affects a result breaks it. The 15.5 also requires 15 s
// and 500 ms to be joined before the core sees them.
TEST(SpaTest, FixesEveryInputButTheMomentPlaceAndZone) {
  const SPADateTime date{2024, 6, 21, 14, 30, 15, 500};
  const SPAParams params(date, 51.5074, -0.1278, 1.0);
  const detail::SpaInputs inputs{.date = date,
                                 .second = 15.5,
                                 .timezone = 1.0,
                                 .deltaUt1 = 0.0,
                                 .deltaT = 0.0,
                                 .longitude = -0.1278,
                                 .latitude = 51.5074,
                                 .elevation = 0.0,
                                 .pressure = 1013.0,
                                 .temperature = 15.0};
  SPAIntermediate fromParams;
  SPAIntermediate fromInputs;
  const SPAOutput a = spaCalculate(params, fromParams);
  const SPAOutput b = detail::spaCalculate(inputs, fromInputs);

  EXPECT_EQ(a.zenith.value(), b.zenith.value());
  EXPECT_EQ(a.azimuth.value(), b.azimuth.value());
  EXPECT_EQ(a.sunTransit.value(), b.sunTransit.value());
  EXPECT_EQ(a.sunrise.value(), b.sunrise.value());
  EXPECT_EQ(a.sunset.value(), b.sunset.value());
  EXPECT_EQ(fromParams.declination.value(), fromInputs.declination.value());
  EXPECT_EQ(fromParams.equationOfTime.value(), fromInputs.equationOfTime.value());
}

// The dates sit at the solstices, when the sun's declination is about 23.4 degrees. At latitude
// 78.22 the noon zenith is then near 78.2 - 23.4 = 54.8 in summer and 78.2 + 23.4 = 101.6 in
// winter, far enough from 90 for sunUp to be clear. In the south the seasons swap.
TEST(SpaTest, PolarDayAndNightHaveNoSunTimesButAPosition) {
  struct Case {
    const char* name;
    SPADateTime date;
    double latitude;
    double longitude;
    double timezone;
    bool sunUp;
  };
  const Case cases[] = {
      {"arctic summer", {2024, 6, 21, 12, 0, 0}, 78.22, 15.65, 2.0, true},
      {"arctic winter", {2024, 12, 21, 12, 0, 0}, 78.22, 15.65, 1.0, false},
      {"antarctic summer", {2024, 12, 21, 12, 0, 0}, -77.85, 166.67, 13.0, true},
      {"antarctic winter", {2024, 6, 21, 12, 0, 0}, -77.85, 166.67, 12.0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SPAIntermediate intermediate;
    const SPAOutput output = run(c.date, c.latitude, c.longitude, c.timezone, &intermediate);

    EXPECT_EQ(output.sunTransit.value(), kNoSunEvent);
    EXPECT_EQ(output.sunrise.value(), kNoSunEvent);
    EXPECT_EQ(output.sunset.value(), kNoSunEvent);
    EXPECT_EQ(output.zenith.value() < 90.0, c.sunUp);
    EXPECT_GE(output.azimuth.value(), 0.0);
    EXPECT_LT(output.azimuth.value(), 360.0);
    EXPECT_TRUE(std::isfinite(intermediate.declination.value()));
    EXPECT_TRUE(std::isfinite(intermediate.equationOfTime.value()));
  }
}

// Both cases put solar noon just after local midnight, so sunrise comes out near 18 and sunset
// near 6 once wrapped.
TEST(SpaTest, SunTimesWrapIntoTheDay) {
  struct Case {
    const char* name;
    double longitude;
    double timezone;
  };
  // At the equator at the equinox the day lasts a little over 12 hours.
  const Case cases[] = {
      {"zone twelve hours ahead of the place", 0.0, 12.0},
      {"place far east of its zone meridian", 179.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SPAOutput output = run({2024, 3, 20, 12, 0, 0}, 0.0, c.longitude, c.timezone);

    for (double hour : {output.sunrise.value(), output.sunTransit.value(), output.sunset.value()}) {
      EXPECT_GE(hour, 0.0);
      EXPECT_LT(hour, 24.0);
    }
    // Sunset is the smaller number here, so the day length needs 24 added: roughly 6.2 + 24 - 18.1
    // = 12.1 hours.
    EXPECT_LT(output.sunset.value(), output.sunrise.value());
    EXPECT_NEAR(output.sunset.value() + 24.0 - output.sunrise.value(), 12.1, 0.1);
  }
}

TEST(SpaTest, SunTimesBelongToTheCalendarDayWhateverTheHour) {
  // Sydney, ten hours ahead: 00:30 local is still the previous day in UTC.
  const double latitude = -33.87;
  const double longitude = 151.21;
  const SPAOutput early = run({2024, 3, 10, 0, 30, 0}, latitude, longitude, 10.0);
  // In UTC this is 13:59:59.999 on 10 March, while the early run is 14:30 on 9 March, so a day
  // taken from the UTC date would give the two different sun times.
  const SPAOutput late = run({2024, 3, 10, 23, 59, 59, 999}, latitude, longitude, 10.0);
  const SPAOutput nextDay = run({2024, 3, 11, 0, 30, 0}, latitude, longitude, 10.0);

  EXPECT_EQ(early.sunrise.value(), late.sunrise.value());
  EXPECT_EQ(early.sunTransit.value(), late.sunTransit.value());
  EXPECT_EQ(early.sunset.value(), late.sunset.value());
  // Shows that the hour does reach the calculation, so the equal sun times above do not come from
  // an ignored time of day.
  EXPECT_NE(early.zenith.value(), late.zenith.value());
  // Only about half an hour separates this moment from the late run, yet the new calendar date is
  // enough to change the sunrise.
  EXPECT_NE(early.sunrise.value(), nextDay.sunrise.value());
}

TEST(SpaTest, MillisecondsAndMicrosecondsCountTowardsSecond) {
  const SPAParams params({2024, 1, 2, 3, 4, 5, 250, 125}, 0.0, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(params.second(), 5.250125);

  // 59 s + 999 ms + 1000 µs is the next whole minute.
  const SPAOutput carried = run({2024, 5, 1, 8, 30, 59, 999, 1000}, 45.0, 7.0, 1.0);
  const SPAOutput nextMinute = run({2024, 5, 1, 8, 31, 0}, 45.0, 7.0, 1.0);
  const SPAOutput wholeSecond = run({2024, 5, 1, 8, 30, 59}, 45.0, 7.0, 1.0);
  EXPECT_NEAR(carried.zenith.value(), nextMinute.zenith.value(), 1e-9);
  // The sky turns about 0.004 degrees in a second, so this threshold would catch a fraction that
  // was dropped and left the two runs equal.
  EXPECT_GT(std::abs(carried.zenith.value() - wholeSecond.zenith.value()), 1e-3);
}

TEST(SpaTest, JulianDayAppliesTheGregorianCorrectionOnlyFromItsStart) {
  struct Case {
    const char* name;
    int year;
    int month;
    int day;
    int hour;
    double julianDay;
  };
  // Years are counted astronomically, with a year 0, so -4712 is 4713 BC. The two 1582 rows are
  // consecutive days although their dates are ten numbers apart, which pins the switch from both
  // sides. Midnight rows end in .5 because the count changes at noon.
  const Case cases[] = {
      {"start of the count", -4712, 1, 1, 12, 0.0},
      {"Julian leap day of a century year", -1000, 2, 29, 0, 1355866.5},
      {"year 1000", 1000, 1, 1, 0, 2086307.5},
      {"last Julian calendar day", 1582, 10, 4, 0, 2299159.5},
      {"first Gregorian calendar day", 1582, 10, 15, 0, 2299160.5},
      {"Gregorian 1600", 1600, 1, 1, 0, 2305447.5},
      {"J2000", 2000, 1, 1, 12, 2451545.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(detail::julianDay(c.year, c.month, c.day, c.hour, 0, 0.0, 0.0, 0.0),
                     c.julianDay);
  }
}

TEST(SpaTest, FractionalZoneOffsetsShiftLocalHoursExactly) {
  const SPADateTime date{2024, 8, 15, 12, 0, 0};
  const double latitude = 27.7;
  const double longitude = 85.3;
  const SPAOutput utc = run(date, latitude, longitude, 0.0);

  for (double offset : {5.5, 5.75, 12.75, -9.5}) {
    SCOPED_TRACE(offset);
    const SPAOutput shifted = run(date, latitude, longitude, offset);
    // The shifted hour has been wrapped but the expected sum has not: 23.9 + 5.5 is 29.4 where the
    // run reports 5.4. Comparing on the circle treats them as equal.
    EXPECT_NEAR(hoursApart(shifted.sunrise.value(), utc.sunrise.value() + offset), 0.0, 1e-9);
    EXPECT_NEAR(hoursApart(shifted.sunTransit.value(), utc.sunTransit.value() + offset), 0.0, 1e-9);
    EXPECT_NEAR(hoursApart(shifted.sunset.value(), utc.sunset.value() + offset), 0.0, 1e-9);
  }
}

TEST(SpaTest, EquationOfTimeStaysWithinItsYearlyRange) {
  // Zero is a valid start for both extremes because the equation of time takes both signs during a
  // year.
  double lowest = 0.0;
  double highest = 0.0;
  for (int dayOfYear = 0; dayOfYear < 366; ++dayOfYear) {
    SPAIntermediate intermediate;
    // Day numbers past the month's end roll over in the Julian day count.
    run({2024, 1, 1 + dayOfYear, 12, 0, 0}, 0.0, 0.0, 0.0, &intermediate);
    const double minutes = intermediate.equationOfTime.value();
    lowest = std::min(lowest, minutes);
    highest = std::max(highest, minutes);
  }
  // The low comes in mid-February and the high in early November. The curve is flat there, so one
  // sample a day lands well within the tolerance.
  EXPECT_NEAR(lowest, -14.2, 0.3);
  EXPECT_NEAR(highest, 16.4, 0.3);
}

}  // namespace
}  // namespace meridale
