/*
 * Draws a partly open ring, twelve ticks outside it and a glowing dot, all placed from the centre
 * of the given canvas. The static helpers hold the geometry, so paint and outside callers work out
 * the dot and the gap from the same constants. The struct keeps no drawing state, and paint
 * restores the painter it was given.
 */
#include "app/pages/not_found/lost_time_painter.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/ui/kit/shadow_cache.h"

namespace meridale {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kRingOpacity = 0.24;
constexpr double kRingWidth = 1.2;
constexpr double kTickOpacity = 0.5;
constexpr double kMajorTickFrom = 11, kMinorTickFrom = 15, kTickTo = 22;
constexpr double kMajorTickWidth = 2, kMinorTickWidth = 1;
constexpr double kGlowOpacity = 0.18;

// Scales the alpha the colour already has, so a translucent colour gets fainter still.
QColor faded(QColor color, double opacity) {
  color.setAlphaF(color.alphaF() * opacity);
  return color;
}

// With y pointing down, a growing angle moves clockwise on screen.
QPointF onCircle(const QPointF& centre, double radius, double angle) {
  return centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
}

}  // namespace

double LostTimePainter::radius(const QSizeF& size) {
  return kRadiusShare * std::min(size.width(), size.height());
}

// Progress 0 gives -0.36π and progress 1 gives 1.64π, the same spot, so a repeated orbit shows no
// jump.
double LostTimePainter::dotAngle(double progress) { return progress * 2 * kPi + kDotStart * kPi; }

QPointF LostTimePainter::dotCentre(const QSizeF& size, double progress) {
  const QPointF centre(size.width() / 2, size.height() / 2);
  return onCircle(centre, radius(size), dotAngle(progress));
}

bool LostTimePainter::inGap(double angle) {
  // The ring covers [start, start + sweep]; the rest of the turn is the gap.
  const double fromStart =
      std::fmod(std::fmod(angle - kRingStart * kPi, 2 * kPi) + 2 * kPi, 2 * kPi);
  return fromStart > kRingSweep * kPi;
}

int LostTimePainter::arcStart16() {
  // y points down, so the Part's angle a is -a in Qt's counter-clockwise degrees.
  return int(std::lround(-kRingStart * 180.0 * 16));
}

// -1.36 × 180 × 16 is -3916.8, rounded to -3917.
int LostTimePainter::arcSpan16() { return int(std::lround(-kRingSweep * 180.0 * 16)); }

void LostTimePainter::paint(QPainter& painter, const QSizeF& size) const {
  const QPointF centre(size.width() / 2, size.height() / 2);
  const double r = radius(size);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);

  QPen ring(faded(ringColor, kRingOpacity), kRingWidth);
  ring.setCapStyle(Qt::FlatCap);
  painter.setPen(ring);
  painter.setBrush(Qt::NoBrush);
  painter.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), arcStart16(), arcSpan16());

  // Tick 0 points straight up, and each third one is major: 11 long and thick, against 7 long and
  // thin for the others.
  for (int i = 0; i < 12; ++i) {
    const bool major = i % 3 == 0;
    const double angle = i / 12.0 * 2 * kPi - kPi / 2;
    QPen tick(faded(ringColor, kTickOpacity), major ? kMajorTickWidth : kMinorTickWidth);
    tick.setCapStyle(Qt::RoundCap);
    painter.setPen(tick);
    painter.drawLine(onCircle(centre, r + (major ? kMajorTickFrom : kMinorTickFrom), angle),
                     onCircle(centre, r + kTickTo, angle));
  }

  const QPointF dot = onCircle(centre, r, dotAngle(progress));
  QPainterPath glowShape;
  // The shape is centred on the origin, so adding the dot's position to the returned offset places
  // the glow around the dot.
  glowShape.addEllipse(QPointF(), kGlowRadius, kGlowRadius);
  QPointF glowOrigin;
  // The cache takes a blur radius and turns it into sigma as 0.57735 r + 0.5.
  const QPixmap glow =
      ShadowCache::shadowFor("lost-time-glow", glowShape, (kGlowSigma - 0.5) / 0.57735,
                             faded(dotColor, kGlowOpacity), &glowOrigin);
  painter.drawPixmap(dot + glowOrigin, glow);
  painter.setPen(Qt::NoPen);
  painter.setBrush(dotColor);
  painter.drawEllipse(dot, kDotRadius, kDotRadius);
  painter.restore();
}

bool LostTimePainter::shouldRepaint(const LostTimePainter& old) const {
  return old.progress != progress || old.ringColor != ringColor || old.dotColor != dotColor;
}

}  // namespace meridale
