#include "packages/tamsel_ui/curves.h"

#include <QPointF>

namespace meridale::Curves {

namespace {
QEasingCurve cubic(qreal x1, qreal y1, qreal x2, qreal y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
  return curve;
}
}  // namespace

QEasingCurve linear() { return QEasingCurve(QEasingCurve::Linear); }
QEasingCurve ease() { return cubic(0.25, 0.1, 0.25, 1.0); }
QEasingCurve easeIn() { return cubic(0.42, 0.0, 1.0, 1.0); }
QEasingCurve easeOut() { return cubic(0.0, 0.0, 0.58, 1.0); }
QEasingCurve easeInOut() { return cubic(0.42, 0.0, 0.58, 1.0); }
QEasingCurve easeOutBack() { return cubic(0.175, 0.885, 0.32, 1.275); }
QEasingCurve easeInOutCubic() { return cubic(0.645, 0.045, 0.355, 1.0); }
QEasingCurve easeOutCubic() { return cubic(0.215, 0.61, 0.355, 1.0); }
QEasingCurve fastOutSlowIn() { return cubic(0.4, 0.0, 0.2, 1.0); }
QEasingCurve decelerate() { return QEasingCurve(QEasingCurve::OutQuad); }
QEasingCurve easeOutQuart() { return cubic(0.165, 0.84, 0.44, 1.0); }
QEasingCurve easeInQuart() { return cubic(0.895, 0.03, 0.685, 0.22); }
QEasingCurve easeOutQuint() { return cubic(0.23, 1.0, 0.32, 1.0); }
QEasingCurve easeInOutQuart() { return cubic(0.77, 0.0, 0.175, 1.0); }
QEasingCurve fastLinearToSlowEaseIn() { return cubic(0.18, 1.0, 0.04, 1.0); }
QEasingCurve easeOutExpo() { return cubic(0.16, 1.0, 0.3, 1.0); }
QEasingCurve fastEaseInToSlowEaseOut() {
  // Two joined cubics: a quick start, then a long gentle landing.
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(0.056, 0.024), QPointF(0.108, 0.3085), QPointF(0.198, 0.541));
  curve.addCubicBezierSegment(QPointF(0.3655, 1.0), QPointF(0.5465, 0.989), QPointF(1, 1));
  return curve;
}

}  // namespace meridale::Curves
