/*
 * Builds the slider's wave from Bézier segments and finds where on it each sun and the selector
 * sit. layout() turns the height and paddings into vertical bounds, genCurves() picks one of three
 * wave shapes from the inputs, and calculatePoints() looks the times up on the segments just made.
 * The inputs decide the shape again at each lookup, so after changing them layout() has to run
 * before points are read. Y grows downwards: the top of the wave has the smaller value.
 */
#include "app/ui/slider/sunlight_slider_geometry.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

#include "app/utils/day_fraction.h"

namespace meridale {

namespace {

constexpr double kMsPerDay = 86'400'000.0;
// How far the wave runs on at the bottom beyond each edge when it extends outside them.
constexpr double kOutsideRun = 100;

// The fourth point only fills the array; nothing may read it at degree 2.
BezierSegment quadratic(QPointF start, QPointF control, QPointF end) {
  return {2, {QVector2D(start), QVector2D(control), QVector2D(end), QVector2D()}};
}

BezierSegment cubic(QPointF start, QPointF c1, QPointF c2, QPointF end) {
  return {3, {QVector2D(start), QVector2D(c1), QVector2D(c2), QVector2D(end)}};
}

QPointF toOffset(const QVector2D& v) { return vectorOffset(v.x(), v.y()); }

}  // namespace

// Weighs the control points by the Bernstein polynomials: halfway along a quadratic they count
// 0.25, 0.5 and 0.25.
QPointF BezierSegment::pointAt(double u) const {
  const double v = 1 - u;
  const QPointF p0 = toOffset(points[0]), p1 = toOffset(points[1]), p2 = toOffset(points[2]);
  if (degree == 2) return v * v * p0 + 2 * v * u * p1 + u * u * p2;
  const QPointF p3 = toOffset(points[3]);
  return v * v * v * p0 + 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u * p3;
}

double SunlightSliderGeometry::fractionOfDay(std::chrono::milliseconds sinceMidnight) {
  return double(sinceMidnight.count()) / kMsPerDay;
}

// A group can span places with different sunrises, so several suns never get a wave shaped by one
// place's events.
bool SunlightSliderGeometry::hasSolarEvents() const {
  return inputs.fixedTimes.size() == 1 && inputs.showSolarEvents && inputs.sunrise && inputs.noon &&
         inputs.sunset;
}

// Real events take precedence over altitudes, and two samples are the least that make one segment.
bool SunlightSliderGeometry::hasAltitudePath() const {
  return inputs.fixedTimes.size() == 1 && !hasSolarEvents() && inputs.dayAltitudes.size() >= 2;
}

double SunlightSliderGeometry::sunriseFraction() const {
  return inputs.sunrise ? fractionOfDay(*inputs.sunrise) : 0;
}
double SunlightSliderGeometry::noonFraction() const {
  return inputs.noon ? fractionOfDay(*inputs.noon) : 0;
}
double SunlightSliderGeometry::sunsetFraction() const {
  return inputs.sunset ? fractionOfDay(*inputs.sunset) : 0;
}

// With height 100 and paddings of 24 the wave runs from 24 to 76, is 52 high and has its middle at
// 50. The points are looked up on the curves, so the two calls at the end must keep their order.
void SunlightSliderGeometry::layout(double maxWidth, double maxHeight) {
  m_width = maxWidth;
  m_top = inputs.topWavePadding;
  m_bot = inputs.forcedHeight - inputs.bottomWavePadding;
  m_curveHeight = inputs.forcedHeight - inputs.topWavePadding - inputs.bottomWavePadding;
  m_middle = m_top + m_curveHeight / 2;
  m_boxSize = QSizeF(std::max(0.0, std::min(m_width, maxWidth)),
                     std::max(0.0, std::min(m_curveHeight, maxHeight)));
  genCurves();
  calculatePoints();
}

void SunlightSliderGeometry::genCurves() {
  if (hasSolarEvents()) {
    m_segments = buildSolarBeziers(m_width, m_top, m_middle, m_bot, sunriseFraction(),
                                   noonFraction(), sunsetFraction());
  } else if (hasAltitudePath()) {
    m_segments = buildAltitudeBeziers(m_width, m_top, m_middle, m_bot, inputs.dayAltitudes);
  } else {
    m_segments = buildSymmetricBeziers(m_width, m_top, m_bot);
  }
  // The wave's ends: at the bottom, except where the sun's altitude puts them.
  const double startY = m_segments.front().points[0].y();
  const double endY = m_segments.back().end().y();
  QPainterPath path;
  if (inputs.extendOutsideEdges) {
    path.moveTo(-kOutsideRun, startY);
    path.lineTo(0, startY);
  } else {
    path.moveTo(0, startY);
  }
  for (const BezierSegment& s : m_segments) {
    if (s.degree == 2)
      path.quadTo(toOffset(s.points[1]), toOffset(s.end()));
    else
      path.cubicTo(toOffset(s.points[1]), toOffset(s.points[2]), toOffset(s.end()));
  }
  if (inputs.extendOutsideEdges) path.lineTo(m_boxSize.width() + kOutsideRun, endY);
  m_curve = path;
}

std::vector<BezierSegment> SunlightSliderGeometry::buildSolarBeziers(double width, double top,
                                                                     double middle, double bot,
                                                                     double sunrise, double noon,
                                                                     double sunset) {
  const double r = width * sunrise, n = width * noon, s = width * sunset;
  // Kept at the left edge or beyond: a control point left of the start would fold x(u) back
  // and the search for a time's point would go wrong near midnight.
  const double firstControlX = std::max(0.0, r - (n - r) / 2);
  // Sunrise and sunset lie on the middle line and noon at the top. The control points beside noon
  // are level with it, which makes the peak smooth. The clamp above matters for early sunrises: at
  // width 400 with sunrise at 40 and noon at 200 the first control point would fall at -40.
  return {quadratic({0, bot}, {firstControlX, bot}, {r, middle}),
          quadratic({r, middle}, {r + (n - r) / 2, top}, {n, top}),
          quadratic({n, top}, {s - (s - n) / 2, top}, {s, middle}),
          quadratic({s, middle}, {s + (width - s) / 2, bot}, {width, bot})};
}

std::vector<BezierSegment> SunlightSliderGeometry::buildSymmetricBeziers(double width, double top,
                                                                         double bot) {
  // Midnight lies at the bottom on both edges and noon at the top in the centre, whatever the
  // place.
  return {cubic({0, bot}, {width / 3, bot}, {width / 3, top}, {width / 2, top}),
          cubic({width / 2, top}, {2 * width / 3, top}, {2 * width / 3, bot}, {width, bot})};
}

std::vector<BezierSegment> SunlightSliderGeometry::buildAltitudeBeziers(
    double width, double top, double middle, double bot, const std::vector<double>& altitudes) {
  const std::size_t n = altitudes.size();
  double largest = 0;
  for (const double altitude : altitudes) largest = std::max(largest, std::abs(altitude));
  // Altitudes that are all zero would divide by zero below; with 1 they give a flat line along the
  // middle.
  if (!(largest > 0)) largest = 1;
  // One scale serves both sides, so the horizon stays on the middle line. With a largest altitude
  // of 40 and a half height of 26, an altitude of 20 lies 13 above the middle, and a polar night
  // stays wholly below it.
  const double halfHeight = std::min(middle - top, bot - middle);
  std::vector<QPointF> at(n);
  for (std::size_t i = 0; i < n; ++i)
    at[i] = {width * double(i) / double(n - 1), middle - altitudes[i] / largest * halfHeight};
  // Slopes from the neighbours (one-sided at the ends), so the wave is smooth at every sample.
  const auto slope = [&](std::size_t i) {
    const QPointF a = at[i == 0 ? 0 : i - 1], b = at[i + 1 == n ? i : i + 1];
    return b.x() > a.x() ? (b.y() - a.y()) / (b.x() - a.x()) : 0.0;
  };
  std::vector<BezierSegment> segments;
  segments.reserve(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    // Control points a third of the way in, along each end's slope, make the cubic leave and
    // arrive at those slopes. Evenly spaced in x, they also make x grow linearly with u.
    const double third = (at[i + 1].x() - at[i].x()) / 3;
    segments.push_back(cubic(at[i], at[i] + QPointF(third, slope(i) * third),
                             at[i + 1] - QPointF(third, slope(i + 1) * third), at[i + 1]));
  }
  return segments;
}

// Finds u by bisection, which needs x to rise along the whole segment. An x outside the segment
// gives its nearer end.
double SunlightSliderGeometry::bezierTForX(const BezierSegment& segment, double x) {
  if (x <= segment.startX()) return 0;
  if (x >= segment.endX()) return 1;
  double lo = 0, hi = 1;
  for (int halvings = 0;; ++halvings) {
    const double mid = (lo + hi) / 2;
    // The interval falls below 1e-9 after 30 halvings; the count is a bound that ends the loop in
    // any case.
    if (halvings >= 60 || hi - lo <= 1e-9) return mid;
    if (x <= segment.pointAt(mid).x())
      hi = mid;
    else
      lo = mid;
  }
}

// Times outside the day choose the first or last segment and then its outer end, so a selector at
// -0.1 or 1.2 rests at the wave's edge.
QPointF SunlightSliderGeometry::getCurveFor(double width, double t) const {
  if (m_segments.empty()) return {};
  std::size_t index;
  if (hasSolarEvents()) {
    index = t < sunriseFraction() ? 0 : t < noonFraction() ? 1 : t < sunsetFraction() ? 2 : 3;
  } else if (hasAltitudePath()) {
    const double last = double(m_segments.size() - 1);
    // Samples are evenly spaced, so the index follows directly: with 48 segments t = 0.5 gives 24.
    // The clamp keeps t = 1 in the last one.
    index = std::size_t(std::clamp(std::floor(t * double(m_segments.size())), 0.0, last));
  } else {
    // Two halves, so rounding t chooses: 0.3 gives the first, 0.5 the second, which starts at the
    // peak.
    index = std::size_t(std::clamp(std::round(t), 0.0, 1.0));
  }
  index = std::min(index, m_segments.size() - 1);
  const BezierSegment& segment = m_segments[index];
  return segment.pointAt(bezierTForX(segment, width * t));
}

void SunlightSliderGeometry::calculatePoints() {
  m_points.clear();
  m_points.reserve(inputs.fixedTimes.size());
  // A group's members in one zone share a time, and so a point on the curve.
  std::unordered_map<double, QPointF> onCurve;
  for (const SunTime& time : inputs.fixedTimes) {
    auto found = onCurve.find(time.value);
    if (found == onCurve.end())
      found = onCurve.emplace(time.value, getCurveFor(m_width, time.value)).first;
    m_points.push_back({found->second, time.label, QPointF()});
  }
  m_selector.reset();
  if (inputs.mobileTime) m_selector = getCurveFor(m_width, *inputs.mobileTime);

  // Sorted by x first, so that the suns closer than two radii to one are found among its
  // neighbours within that width, and suns at one spot (a group's members in one zone) are
  // compared once: a group of thousands makes no pass over every pair. Of two that overlap,
  // the later in the caller's order is lowered.
  std::vector<std::size_t> order(m_points.size());
  std::iota(order.begin(), order.end(), std::size_t(0));
  std::stable_sort(order.begin(), order.end(), [this](std::size_t a, std::size_t b) {
    return m_points[a].value.x() < m_points[b].value.x();
  });
  const double minGap = 2 * inputs.sunRadius;
  std::vector<bool> lowered(m_points.size(), false);
  // Each spot's earliest sun: all the others there are lowered.
  std::vector<std::size_t> firsts;
  // Each pass takes one run of suns at the same spot. QPointF's == allows for rounding, so a run
  // may not be in the caller's order; min and max find the earlier sun either way.
  for (std::size_t k = 0; k < order.size();) {
    std::size_t first = order[k], end = k + 1;
    for (; end < order.size() && m_points[order[end]].value == m_points[order[k]].value; ++end) {
      lowered[std::max(first, order[end])] = true;
      first = std::min(first, order[end]);
    }
    firsts.push_back(first);
    k = end;
  }
  for (std::size_t k = 0; k < firsts.size(); ++k) {
    const QPointF& here = m_points[firsts[k]].value;
    // Spots come in ascending x, so the search stops at the first one too far to the right. With a
    // radius of 6 the gap is 12: suns level at x 100 and 108 overlap, while on a steep part of the
    // wave the height can keep them apart.
    for (std::size_t l = k + 1;
         l < firsts.size() && m_points[firsts[l]].value.x() - here.x() < minGap; ++l) {
      const QPointF d = here - m_points[firsts[l]].value;
      if (std::hypot(d.x(), d.y()) < minGap) lowered[std::max(firsts[k], firsts[l])] = true;
    }
  }
  std::vector<SunPosition> sorted;
  sorted.reserve(order.size());
  // The points end up in ascending x, not in the caller's order; sun widgets and boxes are matched
  // to them that way. They are moved only now because everything above indexes them by the
  // caller's order.
  for (const std::size_t index : order) {
    sorted.push_back(std::move(m_points[index]));
    if (lowered[index]) sorted.back().displayOffset = QPointF(0, minGap);
  }
  m_points = std::move(sorted);
}

}  // namespace meridale
