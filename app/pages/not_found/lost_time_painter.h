#pragma once

#include <QColor>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace meridale {

/// The clock-like ring behind the not-found number: an open ring, twelve ticks and a dot that
/// orbits the ring once as `progress` goes from 0 to 1. Angles are radians from the positive x
/// axis with y pointing down.
struct LostTimePainter {
  static constexpr double kRadiusShare = 0.39;
  static constexpr double kRingStart = -0.18;  // × π
  static constexpr double kRingSweep = 1.36;   // × π, clockwise
  static constexpr double kDotStart = -0.36;   // × π
  static constexpr double kDotRadius = 8;
  static constexpr double kGlowRadius = 18;
  static constexpr double kGlowSigma = 12;

  double progress = 0;
  QColor ringColor = Qt::white;
  QColor dotColor = Qt::white;

  /// Draws on a canvas of `size` whose top left is the painter's origin.
  void paint(QPainter& painter, const QSizeF& size) const;
  /// Whether a painter replacing `old` draws anything different.
  bool shouldRepaint(const LostTimePainter& old) const;

  /// The ring's radius: 0.39 of the shorter side.
  static double radius(const QSizeF& size);
  /// The dot's angle in radians at `progress`.
  static double dotAngle(double progress);
  /// The dot's centre on a canvas of `size`.
  static QPointF dotCentre(const QSizeF& size, double progress);
  /// Whether `angle` (radians) lies in the ring's open gap.
  static bool inGap(double angle);
  /// The arc as QPainter::drawArc takes it: start and span in 1/16 degrees, counter-clockwise
  /// positive, so the clockwise sweep is a negative span.
  static int arcStart16();
  static int arcSpan16();
};

}  // namespace meridale
