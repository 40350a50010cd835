/*
 * Checks how a day's solar hours become a ring of sky phases, and how an hour on that ring is read
 * back as a gradient and a star opacity. Raw hours or durations are validated into a SkyDay,
 * SkyTimeline::of turns the day into a timeline, and gradientAt, starOpacityAt and frameAt sample
 * it. Most expected gradients are built from the phase gradients and SkyGradient::lerp, so those
 * tests pin anchor positions and blend fractions while the first test pins the colours themselves.
 * The last test starts one step earlier, from a location's coordinates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "app/ui/sky/location_sky.h"
#include "app/ui/sky/sky_hours.h"
#include "app/ui/sky/sky_phase.h"
#include "app/ui/sky/sky_timeline.h"
#include "app/ui/sky/sky_transition.h"
#include "packages/core/timezone_model.h"
#include "packages/zones/zone_database.h"

namespace meridale {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compares within 1e-12 because a blend fraction worked out from hours, such as (6.7 - 6.4) / 0.6,
// need not come out as exactly 0.5 in binary.
void expectNear(const SkyGradient& actual, const SkyGradient& expected) {
  for (std::size_t k = 0; k < 9; ++k) {
    const SkyColor& a = actual.colors()[k];
    const SkyColor& e = expected.colors()[k];
    EXPECT_NEAR(a.alpha, e.alpha, 1e-12) << "colour " << k;
    EXPECT_NEAR(a.red, e.red, 1e-12) << "colour " << k;
    EXPECT_NEAR(a.green, e.green, 1e-12) << "colour " << k;
    EXPECT_NEAR(a.blue, e.blue, 1e-12) << "colour " << k;
  }
}

SkyTimelinePtr defaultTimeline() { return SkyTimeline::of(SkySolarEvents::defaultDay()); }

TEST(SkyPhaseTest, GradientsHoldKeyColoursAndBlendsRoundedBetween) {
  // The blended red is 0.039268 + (0.054847 - 0.039268) * 0.490245 / 0.514589, about 0.05411.
  const SkyGradient& night = gradient(SkyPhase::night);
  EXPECT_EQ(night.top(), (SkyColor{1.0, 0.039268, 0.091408, 0.14983}));
  EXPECT_EQ(night.colors()[3], (SkyColor{1.0, 0.054847, 0.150866, 0.317157}));
  EXPECT_EQ(night.bottom(), (SkyColor{1.0, 0.070928, 0.238401, 0.437792}));
  // Stop 0.490245 lies between the night's keys at 0 and 0.514589.
  EXPECT_DOUBLE_EQ(night.colors()[1].red, 0.054109994009);
  EXPECT_EQ(gradient(SkyPhase::sunset).colors()[6], (SkyColor{1.0, 0.835587, 0.390896, 0.196455}));
  EXPECT_EQ(gradient(SkyPhase::morning).bottom(), (SkyColor{1.0, 0.592157, 0.85098, 0.956863}));

  // Channels are rounded to the nearest byte, not cut off: the bottom green, 0.238401 * 255 =
  // 60.79, prints as 3d, which is 61.
  EXPECT_EQ(night.toString(), "SkyGradient(ff0a1726 -> ff123d70)");
  EXPECT_EQ(toString(SkyPhase::afternoon), "SkyPhase.afternoon");
  EXPECT_EQ(toString(SkySweepOverflow::commit), "SkySweepOverflow.commit");
  EXPECT_EQ(starOpacity(SkyPhase::night), 0.6);
  EXPECT_EQ(starOpacity(SkyPhase::morning), 0.125);
}

TEST(SkyTimelineTest, DefaultDayPlacesEightAnchors) {
  const SkyTimelinePtr timeline = defaultTimeline();
  // With sunrise at 7, noon at 12 and sunset at 18, dawn and the end of night lie 0.6 and 1.25
  // hours before sunrise, and dusk and the next night the same distances after sunset. Morning and
  // afternoon are midpoints: (7 + 12) / 2 = 9.5 and (12 + 18) / 2 = 15.
  const std::vector<double> hours = {5.75, 6.4, 7.0, 9.5, 15.0, 18.0, 18.6, 19.25};
  const SkyPhase phases[] = {SkyPhase::night,   SkyPhase::dawn,      SkyPhase::sunrise,
                             SkyPhase::morning, SkyPhase::afternoon, SkyPhase::sunset,
                             SkyPhase::dusk,    SkyPhase::night};
  ASSERT_EQ(timeline->hours().size(), hours.size());
  for (std::size_t i = 0; i < hours.size(); ++i) {
    EXPECT_NEAR(timeline->hours()[i], hours[i], 1e-12);
    EXPECT_EQ(timeline->gradients()[i], gradient(phases[i])) << i;
  }
  // Compares pointers, so the fallback must be the very object that of() returns for the default
  // day.
  EXPECT_EQ(SkyTimeline::fallback(), timeline);
}

TEST(SkyTimelineTest, GradientAtReadsAnyHourOnTheRing) {
  const SkyTimelinePtr t = defaultTimeline();
  // Noon lies 12 - 9.5 = 2.5 hours into the 5.5 hours between morning and afternoon.
  const SkyGradient atNoon =
      SkyGradient::lerp(gradient(SkyPhase::morning), gradient(SkyPhase::afternoon), 2.5 / 5.5);
  struct Case {
    double hour;
    SkyGradient expected;
  } cases[] = {
      {7.0, gradient(SkyPhase::sunrise)}, {12.0, atNoon},
      {0.0, gradient(SkyPhase::night)},   {24.0, gradient(SkyPhase::night)},
      {kNaN, t->gradientAt(0)},           {kInf, t->gradientAt(0)},
      {-kInf, t->gradientAt(0)},          {-1.0, t->gradientAt(23)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.hour);
    expectNear(t->gradientAt(c.hour), c.expected);
  }
  // Halfway from dawn to sunrise is an even blend, and stays inside [0, 1].
  expectNear(t->gradientAt(6.7),
             SkyGradient::lerp(gradient(SkyPhase::dawn), gradient(SkyPhase::sunrise), 0.5));
}

TEST(SkyTimelineTest, ShortNightShrinksTwilightAndKeepsEqualHoursInOrder) {
  const SkyTimelinePtr t =
      SkyTimeline::of(SkySolarEvents::from({.noon = 12, .sunrise = 1, .sunset = 23}));
  // The night lasts 2 hours, so each twilight gets at most 1 of its usual 1.25 hours, and dawn
  // shrinks in proportion: 0.6 / 1.25 = 0.48 before sunrise, at 0.52. Both night anchors then meet
  // at midnight, 1 - 1 and 23 + 1 wrapped to 0, and both stay in the list.
  const std::vector<double> hours = {0.0, 0.0, 0.52, 1.0, 6.5, 17.5, 23.0, 23.48};
  const SkyPhase phases[] = {SkyPhase::night,   SkyPhase::night,   SkyPhase::dawn,
                             SkyPhase::sunrise, SkyPhase::morning, SkyPhase::afternoon,
                             SkyPhase::sunset,  SkyPhase::dusk};
  ASSERT_EQ(t->hours().size(), hours.size());
  for (std::size_t i = 0; i < hours.size(); ++i) {
    EXPECT_NEAR(t->hours()[i], hours[i], 1e-12) << i;
    EXPECT_EQ(t->gradients()[i], gradient(phases[i])) << i;
  }
  expectNear(t->gradientAt(0.0), gradient(SkyPhase::night));
  // The span across midnight runs from dusk at 23.48 to night at 0.
  expectNear(t->gradientAt(23.74),
             SkyGradient::lerp(gradient(SkyPhase::dusk), gradient(SkyPhase::night), 0.5));
}

TEST(SkyDayTest, InvalidOrMissingHoursGiveTheDefaultDay) {
  using Hours = SkySolarEvents::Hours;
  // A sunset of 0.5 before a sunrise of 4 is taken as past midnight and held just under 24. A
  // sunset that follows sunrise but comes before noon is rejected, and one bad or missing hour
  // discards all three.
  const SkySolarEvents fallback = SkySolarEvents::defaultDay();
  struct Case {
    const char* name;
    Hours hours;
    SkySolarEvents expected;
  } cases[] = {
      {"valid", {.noon = 12.5, .sunrise = 6.25, .sunset = 19}, {6.25, 12.5, 19}},
      {"sunset after midnight", {.noon = 13, .sunrise = 4, .sunset = 0.5}, {4, 13, 23.999999}},
      {"sunrise after noon", {.noon = 12, .sunrise = 13, .sunset = 18}, fallback},
      {"noon after sunset", {.noon = 19, .sunrise = 6, .sunset = 18}, fallback},
      {"hour 24", {.noon = 12, .sunrise = 6, .sunset = 24}, fallback},
      {"negative", {.noon = 12, .sunrise = -1, .sunset = 18}, fallback},
      {"NaN", {.noon = kNaN, .sunrise = 6, .sunset = 18}, fallback},
      {"missing", {.noon = 12, .sunrise = 6}, fallback},
  };
  for (const Case& c : cases) EXPECT_EQ(SkySolarEvents::from(c.hours), c.expected) << c.name;

  // Qualified: core's lead-time helpers name a `minutes` of their own.
  namespace chr = std::chrono;
  const SkySolarEvents fromDurations =
      SkySolarEvents::fromDurations({.noon = chr::hours(12),
                                     .sunrise = chr::hours(6) + chr::minutes(59) + chr::seconds(59),
                                     .sunset = chr::hours(18)});
  // Seconds are dropped, not rounded: 6:59:59 counts as 6:59.
  EXPECT_EQ(fromDurations.sunrise, 6 + 59 / 60.0);
  EXPECT_EQ(SkySolarEvents::fromDurations({.noon = chr::hours(12), .sunset = chr::hours(18)}),
            fallback);
}

TEST(SkyDayTest, PolarDaysClampTheirAltitudes) {
  // The hour wraps onto the ring, 25 to 1 and -1 to 23, while the altitude becomes a level held
  // within 0 to 1. A missing or non-finite input gives the default solar day instead, so the
  // result can hold another kind of day than the one asked for.
  EXPECT_EQ(SkyDays::polarNight(12, -9), SkyDay(SkyPolarNight{12, 0.5}));
  EXPECT_EQ(SkyDays::polarNight(25, -30), SkyDay(SkyPolarNight{1, 0}));
  EXPECT_EQ(SkyDays::polarNight(12, 3), SkyDay(SkyPolarNight{12, 1}));
  EXPECT_EQ(SkyDays::polarDay(-1, 3), SkyDay(SkyPolarDay{23, 0.5}));
  EXPECT_EQ(SkyDays::polarDay(0, 10), SkyDay(SkyPolarDay{0, 1}));
  EXPECT_EQ(SkyDays::polarDay(0, -2), SkyDay(SkyPolarDay{0, 0}));
  const SkyDay fallback = SkySolarEvents::defaultDay();
  EXPECT_EQ(SkyDays::polarNight(std::nullopt, -5), fallback);
  EXPECT_EQ(SkyDays::polarNight(12, kInf), fallback);
  EXPECT_EQ(SkyDays::polarDay(kNaN, 2), fallback);
}

TEST(SkyTimelineTest, StarOpacityFollowsTheKindOfDay) {
  const SkyTimelinePtr normal = defaultTimeline();
  // Sunrise is at 3 here and at 7 on the default day, yet both read 0.3 at hour 6: on solar days
  // the stars follow the clock hour, not the sun's events. In the twilit polar night they fade
  // around noon instead, 0.625 hours off giving half of 0.6 and 1.25 hours the full 0.6.
  const SkyTimelinePtr longDay =
      SkyTimeline::of(SkySolarEvents::from({.noon = 13, .sunrise = 3, .sunset = 22.5}));
  const SkyTimelinePtr twilit = SkyTimeline::of(SkyPolarNight{12, 1});
  const SkyTimelinePtr dark = SkyTimeline::of(SkyPolarNight{12, 0});
  const SkyTimelinePtr bright = SkyTimeline::of(SkyPolarDay{1, 0});
  struct Case {
    const SkyTimeline* timeline;
    double hour;
    double expected;
  } cases[] = {
      {normal.get(), 0, 0.6},     {normal.get(), 12, 0},       {normal.get(), 6, 0.3},
      {normal.get(), 18, 0.3},    {longDay.get(), 6, 0.3},     {longDay.get(), 24, 0.6},
      {twilit.get(), 12, 0},      {twilit.get(), 11.375, 0.3}, {twilit.get(), 12.625, 0.3},
      {twilit.get(), 13.25, 0.6}, {twilit.get(), 20, 0.6},     {twilit.get(), 10.75, 0.6},
      {dark.get(), 12, 0.6},      {bright.get(), 1, 0},        {bright.get(), 13, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(c.timeline->starOpacityAt(c.hour), c.expected, 1e-12) << c.hour;
  EXPECT_EQ(bright->gradientAt(1), gradient(SkyPhase::sunrise));
  EXPECT_EQ(bright->frameAt(25), (SkyFrame{gradient(SkyPhase::sunrise), 0}));
}

TEST(SkyHoursTest, WrapSampleAndArc) {
  // Adding 24 to -1e-18 rounds to exactly 24, which lies outside the range and has to become 0.
  // Negative zero equals zero in a comparison, so its sign is checked separately below.
  const std::pair<double, double> wraps[] = {{-1, 23},  {24, 0},    {49.5, 1.5},
                                             {kNaN, 0}, {-kInf, 0}, {-1e-18, 0}};
  for (auto [x, expected] : wraps) EXPECT_EQ(wrap24(x), expected) << x;
  EXPECT_FALSE(std::signbit(wrap24(-0.0)));
  EXPECT_FALSE(std::signbit(wrap24(-24.0)));

  // The arc takes the shorter way round, and an exact half turn is +12 in both directions, never
  // -12.
  const std::tuple<double, double, double> arcs[] = {
      {23, 1, 2}, {1, 23, -2}, {0, 12, 12}, {12, 0, 12}, {6, 5.5, -0.5}};
  for (auto [a, b, expected] : arcs) EXPECT_EQ(signedArc(a, b), expected) << a << " to " << b;

  EXPECT_EQ(sampleHour(QDateTime(QDate(2026, 3, 1), QTime(6, 59, 59, 999), Qt::UTC)),
            6 + 59 / 60.0);
  EXPECT_EQ(sampleHour(CivilTime{2026, 3, 1, 23, 30, 10}), 23.5);
}

TEST(SkyTimelineTest, CacheIsFirstInFirstOutAndDaysOfKindsDiffer) {
  // Fresh days only this test uses, so the cache ends up holding exactly these.
  auto day = [](int i) { return SkyDay(SkyPolarNight{wrap24(0.001 * i + 3.3), 0.25}); };
  std::vector<SkyTimelinePtr> first;
  for (int i = 0; i < 64; ++i) first.push_back(SkyTimeline::of(day(i)));
  EXPECT_EQ(SkyTimeline::of(day(0)), first[0]);  // a hit, which must not refresh it
  // The 65th day pushes out day 0, the oldest despite its recent hit. Day 2 is looked up before
  // day 0, since making day 0 again pushes out another entry. The vector still holds the old
  // timeline, so its address cannot be reused and a different pointer means a new object with
  // equal contents.
  SkyTimeline::of(day(64));
  EXPECT_EQ(SkyTimeline::of(day(2)), first[2]);
  EXPECT_NE(SkyTimeline::of(day(0)), first[0]);
  EXPECT_EQ(*SkyTimeline::of(day(0)), *first[0]);

  EXPECT_NE(SkyDay(SkyPolarDay{5, 0.5}), SkyDay(SkyPolarNight{5, 0.5}));
  const SkyDay a = SkySolarEvents::from({.noon = 12.25, .sunrise = 6.5, .sunset = 20});
  const SkyDay b = SkySolarEvents{6.5, 12.25, 20};
  EXPECT_EQ(a, b);
  EXPECT_EQ(SkyDayHash{}(a), SkyDayHash{}(b));
  EXPECT_EQ(SkyTimeline::of(a), SkyTimeline::of(b));
  // 0.0 and -0.0 compare equal, so they must hash alike or equal days could miss each other in a
  // hash table.
  EXPECT_EQ(SkyDayHash{}(SkyPolarDay{0.0, 0.5}), SkyDayHash{}(SkyPolarDay{-0.0, 0.5}));
}

TEST(LocationSkyTest, DaysComeFromTheLocationsSolarData) {
  ZoneDatabase::load();
  const TimezoneModel nowhere("UTC");
  EXPECT_EQ(LocationSky::skyDay(nowhere), SkyDay(SkySolarEvents::defaultDay()));
  EXPECT_EQ(LocationSky::skyTimeline(nowhere), SkyTimeline::fallback());
  ZonedTime noon;
  noon.fields = {2026, 6, 1, 12, 0, 59};
  EXPECT_EQ(LocationSky::skyFrameAt(nowhere, noon), SkyTimeline::fallback()->frameAt(12));
  EXPECT_EQ(LocationSky::skyGradientAt(nowhere, noon), SkyTimeline::fallback()->gradientAt(12));

  // On the equator the sun rises and sets near six every day of the year.
  const TimezoneModel equator("UTC", 0.0, 0.0);
  ASSERT_TRUE(equator.hasSolarEvents());
  const SkyDay day = LocationSky::skyDay(equator);
  const auto* events = std::get_if<SkySolarEvents>(&day);
  // A polar day or night would make get_if return null, so this has to stop the test before the
  // pointer is used. The half-hour tolerances leave room for the equation of time, which moves
  // solar noon by up to about sixteen minutes over the year.
  ASSERT_NE(events, nullptr);
  EXPECT_NEAR(events->sunrise, 6.0, 0.5);
  EXPECT_NEAR(events->noon, 12.0, 0.5);
  EXPECT_NEAR(events->sunset, 18.2, 0.5);
}

}  // namespace
}  // namespace meridale
