/*
 * Checks the slider's geometry as plain numbers, without a widget: which wave is chosen, where a
 * time of day lands on it, and how suns that overlap are moved apart. Tests fill the inputs, call
 * layout() to build the curve and points, then read the results; after a change of the picked time
 * alone, calculatePoints() is enough. Times are fractions of a day, so 0.25 is 6:00, and y grows
 * downwards, so a higher sun has a smaller y.
 */
#include "app/ui/slider/sunlight_slider_geometry.h"
#include "app/ui/slider/sun_altitudes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace meridale {
namespace {

using std::chrono::milliseconds;

constexpr double kW = 400;

// Turns a fraction into milliseconds since midnight: 0.25 gives 21,600,000. Rounding, rather than
// cutting off, keeps a product that falls a hair short from losing a millisecond.
milliseconds atFraction(double fraction) {
  return milliseconds(std::llround(fraction * 86'400'000));
}

// Lays out a day with the three solar events at kW wide. A caller that changes the inputs
// afterwards must call layout() again before the curve follows. Passing two times gives the
// symmetric wave instead.
SunlightSliderGeometry solarDay(double sunrise, double noon, double sunset,
                                std::vector<SunTime> times = {{0.3}}) {
  SunlightSliderGeometry g;
  g.inputs.fixedTimes = std::move(times);
  g.inputs.sunrise = atFraction(sunrise);
  g.inputs.noon = atFraction(noon);
  g.inputs.sunset = atFraction(sunset);
  g.layout(kW);
  return g;
}

void expectNear(QPointF actual, QPointF expected, double tolerance = 1e-3) {
  EXPECT_NEAR(actual.x(), expected.x(), tolerance);
  EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

TEST(SunlightSliderGeometryTest, DefaultSizesGiveA52HighBoxWithTheWaveBelowIt) {
  SunlightSliderGeometry g;
  g.inputs.fixedTimes = {{0.5}};
  g.layout(kW);
  EXPECT_EQ(g.boxSize(), QSizeF(400, 52));
  // The wave runs from y 24 to 76, which is 52 high, and the horizon lies at their middle, 50.
  EXPECT_EQ(g.top(), 24);
  EXPECT_EQ(g.bot(), 76);
  EXPECT_EQ(g.curveHeight(), 52);
  EXPECT_EQ(g.middle(), 50);
  EXPECT_DOUBLE_EQ(g.curve().boundingRect().bottom(), 76);
  g.layout(kW, 30);  // a tighter parent shrinks the box, never the wave
  EXPECT_EQ(g.boxSize(), QSizeF(400, 30));
  EXPECT_DOUBLE_EQ(g.curve().boundingRect().bottom(), 76);
}

TEST(SunlightSliderGeometryTest, SolarCurveCrossesTheHorizonAtSunriseAndSunsetAndPeaksAtNoon) {
  const SunlightSliderGeometry g = solarDay(0.25, 0.5, 0.75);
  ASSERT_TRUE(g.hasSolarEvents());
  // Sunrise, noon and sunset split the day into four pieces.
  ASSERT_EQ(g.segments().size(), 4u);
  // A quarter of 400 is x 100, and an event at sunrise must sit on the horizon at y 50.
  expectNear(g.getCurveFor(kW, 0.25), {kW / 4, 50});
  expectNear(g.getCurveFor(kW, 0.5), {kW / 2, 24});
  expectNear(g.getCurveFor(kW, 0.75), {3 * kW / 4, 50});
  // The outer control points lie halfway between the edge and the event: x 50 for sunrise at 100,
  // and x 350 for sunset at 300.
  EXPECT_FLOAT_EQ(g.segments()[0].points[1].x(), kW / 8);
  EXPECT_FLOAT_EQ(g.segments()[3].points[1].x(), 7 * kW / 8);
  // The curve is the path that is drawn: it ends where the segments end.
  EXPECT_EQ(g.curve().currentPosition(), QPointF(kW, 76));
}

TEST(SunlightSliderGeometryTest, SymmetricCurveWithoutEventsOrForSeveralSuns) {
  // Solar times are present but switched off, which must give the same wave as a slider without
  // them.
  SunlightSliderGeometry eventsOff = solarDay(0.25, 0.5, 0.75);
  eventsOff.inputs.showSolarEvents = false;
  eventsOff.layout(kW);
  // Two suns share one slider, so no single sunrise or sunset can shape the wave.
  SunlightSliderGeometry group = solarDay(0.25, 0.5, 0.75, {{0.3}, {0.6}});
  SunlightSliderGeometry noLocation;
  noLocation.inputs.fixedTimes = {{0.3}};
  noLocation.layout(kW);
  for (const SunlightSliderGeometry* g : {&eventsOff, &group, &noLocation}) {
    EXPECT_FALSE(g->hasSolarEvents());
    ASSERT_EQ(g->segments().size(), 2u);
    EXPECT_EQ(g->segments()[0].degree, 3);
    // Halfway along the first piece the wave crosses the horizon at x 125. The second piece
    // mirrors it, at 400 - 125 = 275.
    expectNear(g->segments()[0].pointAt(0.5), {0.3125 * kW, 50});
    expectNear(g->segments()[1].pointAt(0.5), {0.6875 * kW, 50});
    expectNear(g->getCurveFor(kW, 0.3125), {0.3125 * kW, 50});
    expectNear(g->getCurveFor(kW, 0.5), {kW / 2, 24});
  }
}

TEST(SunlightSliderGeometryTest, SunAltitudesFollowLatitudeAndDeclination) {
  // The noon altitude is 90 minus the distance between latitude and declination: for June 90 -
  // (78.22 - 23.4) = 35.18. At midnight it is 78.22 + 23.4 - 90 = 11.62, so the sun stays up.
  struct Case {
    const char* place;
    double latitude, declination, noonHour;
    double atNoon, atMidnight;
  };
  const Case cases[] = {
      {"Longyearbyen in December", 78.22, -23.3, 11.96, -11.48, -35.08},
      {"Longyearbyen in June", 78.22, 23.4, 11.96, 35.18, 11.62},
      {"the equator at an equinox", 0, 0, 12, 90, -90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.place);
    // 49 samples include both midnights and so lie half an hour apart, which makes index 24 the
    // one at 12:00.
    const std::vector<double> altitudes =
        sunAltitudesOverDay(c.latitude, c.declination, c.noonHour, 49);
    ASSERT_EQ(altitudes.size(), 49u);
    const auto highest = std::max_element(altitudes.begin(), altitudes.end());
    EXPECT_EQ(highest - altitudes.begin(), 24);  // the sample at 12:00 is closest to noon
    // Three samples are 0:00, 12:00 and 24:00, so index 1 is 12:00.
    EXPECT_NEAR(sunAltitudesOverDay(c.latitude, c.declination, c.noonHour, 3)[1], c.atNoon, 0.1);
    // Solar midnight lies 2.4 minutes away from 0:00 when noon is at 11.96, hence the wider
    // tolerance.
    EXPECT_NEAR(altitudes.front(), c.atMidnight, 0.2);
    EXPECT_NEAR(altitudes.front(), altitudes.back(), 1e-9);
  }
}

// A polar night keeps the sun below the horizon all day and a polar day above it; the old
// default wave put it above at noon and below at midnight whatever the day.
TEST(SunlightSliderGeometryTest, DaysWithoutEventsFollowTheSunsAltitude) {
  const std::pair<const char*, double> days[] = {{"polar night", -23.3}, {"polar day", 23.4}};
  for (const auto& [name, declination] : days) {
    SCOPED_TRACE(name);
    SunlightSliderGeometry g;
    g.inputs.fixedTimes = {{0.5}};
    g.inputs.dayAltitudes = sunAltitudesOverDay(78.22, declination, 11.96);
    g.layout(kW);
    ASSERT_TRUE(g.hasAltitudePath());
    EXPECT_FALSE(g.hasSolarEvents());
    const bool day = declination > 0;
    // Goes a tenth of a day past both ends, since times outside the day must stay on the right
    // side of the horizon too.
    for (double t = -0.1; t <= 1.1; t += 0.01) {
      const QPointF at = g.getCurveFor(kW, t);
      EXPECT_EQ(at.y() < g.middle(), day) << t;
      EXPECT_GE(at.y(), g.top() - 1e-3) << t;
      EXPECT_LE(at.y(), g.bot() + 1e-3) << t;
    }
    // Highest near noon, and the largest altitude of the day at the top or the bottom.
    const QPointF noon = g.getCurveFor(kW, 11.96 / 24);
    for (double t = 0; t <= 1; t += 0.05) EXPECT_LE(noon.y(), g.getCurveFor(kW, t).y() + 0.05);
    // The largest distance from the horizon fills the wave's height: on a polar day that is noon
    // at the top, on a polar night midnight at the bottom.
    EXPECT_NEAR(day ? noon.y() : g.getCurveFor(kW, 0).y(), day ? g.top() : g.bot(), 0.5);
    EXPECT_LT(std::abs(g.curve().pointAtPercent(0).y() - g.getCurveFor(kW, 0).y()), 1e-3);
  }
  // Several suns keep the default wave.
  SunlightSliderGeometry group;
  group.inputs.fixedTimes = {{0.3}, {0.6}};
  group.inputs.dayAltitudes = sunAltitudesOverDay(78.22, -23.3, 11.96);
  group.layout(kW);
  // Altitudes are given, yet two suns still fall back to the wave of two pieces.
  EXPECT_FALSE(group.hasAltitudePath());
  EXPECT_EQ(group.segments().size(), 2u);
}

TEST(SunlightSliderGeometryTest, TimesOutsideTheDayLandOnTheEnds) {
  const SunlightSliderGeometry solar = solarDay(0.25, 0.5, 0.75);
  const SunlightSliderGeometry symmetric = solarDay(0.25, 0.5, 0.75, {{0.3}, {0.6}});
  for (const SunlightSliderGeometry* g : {&solar, &symmetric}) {
    // Works on a copy, as the loop holds const pointers and changes the picked time.
    SunlightSliderGeometry copy = *g;
    copy.inputs.mobileTime = -0.2;
    copy.calculatePoints();
    // A time before the day stops at the left end of the wave, on its bottom, instead of running
    // off the slider.
    EXPECT_EQ(copy.selectorPoint(), QPointF(0, 76));
    copy.inputs.mobileTime = 1.3;
    copy.calculatePoints();
    EXPECT_EQ(copy.selectorPoint(), QPointF(kW, 76));
    copy.inputs.mobileTime.reset();
    copy.calculatePoints();
    // Without a picked time there is no selector point, and the earlier one must not linger.
    EXPECT_FALSE(copy.selectorPoint());
  }
}

TEST(SunlightSliderGeometryTest, EarlySunriseKeepsTheFirstSegmentMonotonic) {
  // Sunrise before a third of noon would put the first control point left of the edge.
  const SunlightSliderGeometry g = solarDay(0.1, 0.5, 0.8);
  EXPECT_GE(g.segments()[0].points[1].x(), 0.f);
  double previous = -1;
  // X must keep growing with time: if the piece folded back, one x would match several places on
  // the curve and the search for it could land on the wrong one.
  for (double t = 0.0005; t < 0.1; t += 0.0005) {
    const QPointF p = g.getCurveFor(kW, t);
    EXPECT_NEAR(p.x(), kW * t, 1e-3) << t;
    EXPECT_GT(p.x(), previous) << t;
    previous = p.x();
  }
}

TEST(SunlightSliderGeometryTest, BezierTForXClampsAndBisects) {
  // The first piece covers x 0 to 200, so -5 tests the limit below it and 200 its far end.
  const BezierSegment s = SunlightSliderGeometry::buildSymmetricBeziers(kW, 24, 76)[0];
  EXPECT_EQ(SunlightSliderGeometry::bezierTForX(s, -5), 0);
  EXPECT_EQ(SunlightSliderGeometry::bezierTForX(s, 0), 0);
  EXPECT_EQ(SunlightSliderGeometry::bezierTForX(s, 200), 1);
  EXPECT_NEAR(SunlightSliderGeometry::bezierTForX(s, 0.3125 * kW), 0.5, 1e-6);
}

TEST(SunlightSliderGeometryTest, OverlappingSunsAreLoweredOnceAndSortedByX) {
  SunlightSliderGeometry g;
  // 0.5 and 0.501 sit 0.4 px apart at the top of the wave; 0.502 overlaps both earlier ones.
  g.inputs.fixedTimes = {
      {0.502, QString("c")}, {0.2, QString("a")}, {0.5, QString("b")}, {0.501, QString("d")}};
  g.layout(kW);
  const std::vector<SunPosition>& points = g.points();
  ASSERT_EQ(points.size(), 4u);
  const QPointF lowered(0, 12);
  const struct {
    const char* label;
    QPointF offset;
  } expected[] = {{"a", {}}, {"b", lowered}, {"d", lowered}, {"c", {}}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(points[i].label, QString(expected[i].label)) << i;
    EXPECT_EQ(points[i].displayOffset, expected[i].offset) << i;
  }
  // The value keeps the true place on the wave; lowering is held apart in displayOffset and
  // doesn't affect the sorting.
  EXPECT_LT(points[0].value.x(), points[1].value.x());
  EXPECT_LT(points[1].value.x(), points[2].value.x());
}

TEST(SunlightSliderGeometryTest, ManySunsAreLoweredAsByComparingEveryPair) {
  // A large group: clusters of equal times, near neighbours and lone suns, in no order.
  SunlightSliderGeometry g;
  // 37 and 50 share no factor, so the multiples visit all 50 columns in mixed order. With the
  // three small shifts that makes 150 distinct times, each given four times.
  for (int i = 0; i < 600; ++i)
    g.inputs.fixedTimes.push_back({(i * 37 % 50) / 49.0 + (i % 3) * 0.0004, QString::number(i)});
  g.layout(kW);
  std::vector<QPointF> at;
  for (const SunTime& time : g.inputs.fixedTimes) at.push_back(g.getCurveFor(kW, time.value));
  const double minGap = 2 * g.inputs.sunRadius;
  ASSERT_EQ(g.points().size(), at.size());
  for (const SunPosition& point : g.points()) {
    // Points come back sorted by x, so the label carries each sun's index in the input.
    const std::size_t j = point.label->toULong();
    // Compares with the true places of the suns given earlier, also of those that were lowered
    // themselves.
    bool overlapsEarlier = false;
    for (std::size_t i = 0; i < j; ++i)
      overlapsEarlier |= std::hypot(at[i].x() - at[j].x(), at[i].y() - at[j].y()) < minGap;
    EXPECT_EQ(point.displayOffset, overlapsEarlier ? QPointF(0, minGap) : QPointF()) << j;
  }
  EXPECT_TRUE(
      std::ranges::is_sorted(g.points(), {}, [](const SunPosition& p) { return p.value.x(); }));
}

TEST(SunlightSliderGeometryTest, ExtendedCurveRunsBeyondBothEdgesAtTheBottom) {
  SunlightSliderGeometry g = solarDay(0.25, 0.5, 0.75);
  g.inputs.extendOutsideEdges = true;
  g.layout(kW);
  const QRectF bounds = g.curve().boundingRect();
  // The curve goes on for 100 past each edge, so the drawn line has no visible end within the
  // slider.
  EXPECT_DOUBLE_EQ(bounds.left(), -100);
  EXPECT_DOUBLE_EQ(bounds.right(), kW + 100);
  EXPECT_EQ(g.curve().elementAt(0), QPointF(-100, 76));
}

TEST(SunlightSliderGeometryTest, EventFractionsAreWholeMillisecondsOfTheDay) {
  // 21,600,000 of the day's 86,400,000 milliseconds is a quarter.
  EXPECT_DOUBLE_EQ(SunlightSliderGeometry::fractionOfDay(milliseconds(21'600'000)), 0.25);
  EXPECT_DOUBLE_EQ(SunlightSliderGeometry::fractionOfDay(milliseconds(1)), 1 / 86'400'000.0);
}

}  // namespace
}  // namespace meridale
