#include "app/ui/kit/spinner.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/curves.h"

namespace meridale {

namespace {
constexpr qint64 kCycleMs = 1333;
constexpr qint64 kTurnMs = 2222;
constexpr double kMinSweepDegrees = 1;
}  // namespace

Spinner::Spinner(QColor color, QWidget* parent) : QWidget(parent), m_color(color) {
  setObjectName("loading");
}

Spinner::~Spinner() { setTicking(false); }

void Spinner::setColor(const QColor& color) {
  if (color == m_color) return;
  m_color = color;
  update();
}

Spinner::Arc Spinner::arcAt(qint64 ms) {
  // The head runs ahead in the first half of a cycle, the tail catches up in the second;
  // each cycle starts a quarter turn further on, and the whole arc turns slowly as well.
  static const QEasingCurve curve = Curves::fastOutSlowIn();
  const double p = double(ms % kCycleMs) / kCycleMs;
  const double head = curve.valueForProgress(std::clamp(2 * p, 0.0, 1.0));
  const double tail = curve.valueForProgress(std::clamp(2 * p - 1, 0.0, 1.0));
  const double step = double((ms / kCycleMs) % 4);
  const double turn = double(ms % kTurnMs) / kTurnMs;
  const double start = tail * 270 + turn * 360 + step * 90;
  return {std::fmod(start, 360.0), std::max((head - tail) * 270, kMinSweepDegrees)};
}

void Spinner::showEvent(QShowEvent*) { setTicking(true); }

void Spinner::hideEvent(QHideEvent*) { setTicking(false); }

void Spinner::setTicking(bool ticking) {
  if (ticking == bool(m_tick)) return;
  if (ticking) {
    m_clock = AnimationClock::of(this);
    m_tick = connect(m_clock, &AnimationClock::ticked, this, [this] { update(); });
    m_clock->acquire();
  } else {
    disconnect(m_tick);
    m_tick = {};
    if (m_clock) m_clock->release();
  }
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double side = std::min(width(), height()) - kStrokeWidth;
  const QRectF box(QRectF(rect()).center() - QPointF(side / 2, side / 2), QSizeF(side, side));
  QPen pen(m_color, kStrokeWidth);
  pen.setCapStyle(Qt::SquareCap);
  painter.setPen(pen);
  const Arc arc = arcAt(AnimationClock::of(this)->nowMs());
  // Qt counts sixteenths of a degree, anticlockwise from three o'clock.
  painter.drawArc(box, int((90 - arc.startDegrees) * 16), int(-arc.sweepDegrees * 16));
}

}  // namespace meridale
