#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QVector2D>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

#include "app/ui/slider/sun_point.h"

namespace meridale {

/// One quadratic or cubic Bezier segment of the sun path, its points in single precision.
struct BezierSegment {
  /// 2 (start, control, end) or 3 (start, two controls, end).
  int degree = 3;
  std::array<QVector2D, 4> points{};

  /// The segment's point at parameter u (0 ≤ u ≤ 1), by the Bernstein form.
  QPointF pointAt(double u) const;
  double startX() const { return points[0].x(); }
  double endX() const { return points[std::size_t(degree)].x(); }
  const QVector2D& end() const { return points[std::size_t(degree)]; }

  friend bool operator==(const BezierSegment&, const BezierSegment&) = default;
};

/// The layout of a sunlight slider without a widget: its sizes, the wave through the day and
/// where suns and the selector sit on it. Set `inputs`, then call layout(); after a change of
/// inputs alone, genCurves() and calculatePoints() bring the derived state up to date.
class SunlightSliderGeometry {
 public:
  struct Inputs {
    /// The suns, fractions of the day, in the caller's order.
    std::vector<SunTime> fixedTimes;
    /// The picked time, drawn as the selector.
    std::optional<double> mobileTime;
    double topWavePadding = 24;
    double bottomWavePadding = 24;
    double sunRadius = 6;
    double forcedHeight = 100;
    bool extendOutsideEdges = false;
    bool showSolarEvents = true;
    /// Durations since local midnight.
    std::optional<std::chrono::milliseconds> sunrise, noon, sunset;
    /// The sun's altitude (degrees) at evenly spaced times from midnight to the next midnight,
    /// both included, on a day without a sunrise or a sunset; empty on other days.
    std::vector<double> dayAltitudes;
  };

  Inputs inputs;

  /// A duration since local midnight as a fraction of the day: whole ms / 86,400,000.
  static double fractionOfDay(std::chrono::milliseconds sinceMidnight);

  /// Sizes for a parent allowing `maxWidth` × `maxHeight`, then the curve and the points.
  void layout(double maxWidth, double maxHeight = 1e9);
  /// Rebuilds the path and its segments from the inputs and the last layout's sizes.
  void genCurves();
  /// Recomputes the suns' and the selector's positions on the current segments.
  void calculatePoints();

  /// One sun with all three solar events, and events shown: the wave follows the events.
  bool hasSolarEvents() const;
  /// One sun on a polar day or night: the wave follows the sun's altitude.
  bool hasAltitudePath() const;
  double sunriseFraction() const;
  double noonFraction() const;
  double sunsetFraction() const;

  /// W, the full width the parent allows.
  double width() const { return m_width; }
  /// The wave's top (at noon) and bottom (at midnight).
  double top() const { return m_top; }
  double bot() const { return m_bot; }
  /// H, the wave's height, and the horizon halfway down it.
  double curveHeight() const { return m_curveHeight; }
  double middle() const { return m_middle; }
  /// The laid-out box: W × H within the parent's limits. The wave reaches below it.
  QSizeF boxSize() const { return m_boxSize; }

  const QPainterPath& curve() const { return m_curve; }
  const std::vector<BezierSegment>& segments() const { return m_segments; }
  /// The suns on the curve, sorted by x.
  const std::vector<SunPosition>& points() const { return m_points; }
  /// The position of `mobileTime` on the curve.
  const std::optional<QPointF>& selectorPoint() const { return m_selector; }

  /// The point of fraction `t` on the curve of a slider `width` wide; times before the day land
  /// on its left end, times after it on its right end.
  QPointF getCurveFor(double width, double t) const;

  /// The four quadratic segments through sunrise, noon and sunset (fractions of the day).
  static std::vector<BezierSegment> buildSolarBeziers(double width, double top, double middle,
                                                      double bot, double sunrise, double noon,
                                                      double sunset);
  /// The two cubic segments of a day with noon at mid-width.
  static std::vector<BezierSegment> buildSymmetricBeziers(double width, double top, double bot);
  /// Cubic segments through the altitudes, evenly spaced across the width, with the horizon at
  /// `middle` and the largest altitude (either sign) at the top or the bottom.
  static std::vector<BezierSegment> buildAltitudeBeziers(double width, double top, double middle,
                                                         double bot,
                                                         const std::vector<double>& altitudes);
  /// The parameter at which the segment reaches `x`, by bisection; clamped to 0…1.
  static double bezierTForX(const BezierSegment& segment, double x);

 private:
  double m_width = 0, m_top = 0, m_bot = 0, m_curveHeight = 0, m_middle = 0;
  QSizeF m_boxSize;
  QPainterPath m_curve;
  std::vector<BezierSegment> m_segments;
  std::vector<SunPosition> m_points;
  std::optional<QPointF> m_selector;
};

}  // namespace meridale
