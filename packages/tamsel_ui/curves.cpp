/*
 * Builds easing curves for animations, mostly as Bézier splines whose control points are fixed
 * here. Each spline sits in a function-local static, built on the first call, and callers receive
 * their own copy, so changing that copy leaves the shared one alone.
 */
#include "packages/tamsel_ui/curves.h"

#include <QPointF>

namespace meridale::Curves {

namespace {
// The segment starts at (0, 0) implicitly; the end point (1, 1) makes the curve finish exactly on
// its target.
QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}
}  // namespace

// Each spline is built once and copied out: lists of thousands of rows make two animations a
// row, and a copy costs far less than building the spline again.
QEasingCurve linear() { return QEasingCurve(QEasingCurve::Linear); }
QEasingCurve ease() {
  static const QEasingCurve curve = cubic(0.25, 0.1, 0.25, 1.0);
  return curve;
}
QEasingCurve easeIn() {
  static const QEasingCurve curve = cubic(0.42, 0.0, 1.0, 1.0);
  return curve;
}
QEasingCurve easeOut() {
  static const QEasingCurve curve = cubic(0.0, 0.0, 0.58, 1.0);
  return curve;
}
QEasingCurve easeInOut() {
  static const QEasingCurve curve = cubic(0.42, 0.0, 0.58, 1.0);
  return curve;
}
QEasingCurve easeOutBack() {
  // The second control point lies above 1, which causes the overshoot: at about 58% progress the
  // value is near 1.08.
  static const QEasingCurve curve = cubic(0.175, 0.885, 0.32, 1.275);
  return curve;
}
QEasingCurve easeInOutCubic() {
  static const QEasingCurve curve = cubic(0.645, 0.045, 0.355, 1.0);
  return curve;
}
QEasingCurve easeOutCubic() {
  static const QEasingCurve curve = cubic(0.215, 0.61, 0.355, 1.0);
  return curve;
}
QEasingCurve fastOutSlowIn() {
  static const QEasingCurve curve = cubic(0.4, 0.0, 0.2, 1.0);
  return curve;
}
// A built-in quadratic, 1 - (1 - t)², so half the progress already gives 0.75.
QEasingCurve decelerate() { return QEasingCurve(QEasingCurve::OutQuad); }
QEasingCurve easeOutQuart() {
  static const QEasingCurve curve = cubic(0.165, 0.84, 0.44, 1.0);
  return curve;
}
QEasingCurve easeInQuart() {
  // Most of the movement comes late: at about 72% progress the value is only near 0.22.
  static const QEasingCurve curve = cubic(0.895, 0.03, 0.685, 0.22);
  return curve;
}
QEasingCurve easeOutQuint() {
  static const QEasingCurve curve = cubic(0.23, 1.0, 0.32, 1.0);
  return curve;
}
QEasingCurve easeInOutQuart() {
  static const QEasingCurve curve = cubic(0.77, 0.0, 0.175, 1.0);
  return curve;
}
QEasingCurve fastLinearToSlowEaseIn() {
  // The opposite shape: at about 21% progress the value has already reached 0.875.
  static const QEasingCurve curve = cubic(0.18, 1.0, 0.04, 1.0);
  return curve;
}
QEasingCurve easeOutExpo() {
  static const QEasingCurve curve = cubic(0.16, 1.0, 0.3, 1.0);
  return curve;
}
QEasingCurve fastEaseInToSlowEaseOut() {
  // Two joined cubics: a quick start, then a long gentle landing.
  static const QEasingCurve curve = [] {
    QEasingCurve joined(QEasingCurve::BezierSpline);
    // The first segment ends at (0.198, 0.541), where the next one begins: a fifth of the time
    // covers over half the way.
    joined.addCubicBezierSegment(QPointF(0.056, 0.024), QPointF(0.108, 0.3085),
                                 QPointF(0.198, 0.541));
    joined.addCubicBezierSegment(QPointF(0.3655, 1.0), QPointF(0.5465, 0.989), QPointF(1, 1));
    return joined;
  }();
  return curve;
}

}  // namespace meridale::Curves
