#include "app/ui/kit/animated_switcher.h"

#include <QEvent>
#include <algorithm>
#include <cmath>

#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

namespace {
// Puts a child's looks back to rest, leaving the values of its other writers.
void clearLook(QWidget* w) {
  if (!w) return;
  auto* effect = qobject_cast<TransformEffect*>(w->graphicsEffect());
  if (!effect) return;
  TransformEffect::Values v = effect->values();
  v.fade = 1.0;
  v.scale = 1.0;
  v.translation = {};
  effect->setValues(v);
  TransformEffect::release(w);
}
}  // namespace

AnimatedSwitcher::AnimatedSwitcher(Transition transition, qint64 durationMs, QWidget* parent)
    : QWidget(parent), m_transition(transition), m_durationMs(durationMs) {}

void AnimatedSwitcher::setAnimatesSize(bool animates) {
  m_animatesSize = animates;
  for (QWidget* w : {m_current.data(), m_previous.data()})
    if (w) place(w);
  updateGeometry();
}

QSize AnimatedSwitcher::hintOf(const QWidget* child) {
  if (!child) return {0, 0};
  const QSize hint = child->sizeHint();
  return hint.isValid() ? hint : child->minimumSize();
}

void AnimatedSwitcher::place(QWidget* child) {
  if (!m_animatesSize) {
    child->setGeometry(rect());
    return;
  }
  QRect r(QPoint(0, 0), hintOf(child));
  r.moveCenter(rect().center());
  child->setGeometry(r);
}

void AnimatedSwitcher::setCurrent(QWidget* child, bool animate) {
  if (child == m_current) return;
  m_fromSize = sizeHint();
  // The child still leaving may come back: it swaps places with the current one.
  if (m_previous && m_previous != child) delete m_previous.data();
  m_previous = m_current;
  m_current = child;
  if (child) {
    child->setParent(this);
    place(child);
    child->show();
  }
  if (!animate) {
    if (m_controller) m_controller->stop();
    delete m_previous.data();
    m_progress = 1.0;
    clearLook(m_current);
    updateGeometry();
    return;
  }
  if (!m_controller) {
    m_controller = std::make_unique<AnimationController>(AnimationClock::of(this), m_durationMs);
    connect(m_controller.get(), &AnimationController::valueChanged, this,
            [this](double v) { applyProgress(m_curve.valueForProgress(v)); });
    connect(m_controller.get(), &AnimationController::runCompleted, this,
            &AnimatedSwitcher::finish);
  }
  applyProgress(0.0);
  m_controller->forward(0.0);
  updateGeometry();
}

void AnimatedSwitcher::applyProgress(double t) {
  m_progress = t;
  const QSizeF size = this->size();
  auto look = [&](QWidget* w, double shown, double towards) {
    TransformEffect* effect = TransformEffect::of(w);
    if (!effect) return;
    TransformEffect::Values v = effect->values();
    v.fade = 1.0;
    v.scale = 1.0;
    v.translation = {};
    if (m_transition == Transition::crossFade) {
      v.fade = shown;
    } else if (m_transition == Transition::sharedAxisVertical) {
      constexpr double kShift = 30, kFadeOutShare = 0.3;
      v.fade = !std::signbit(towards)
                   ? std::clamp((shown - kFadeOutShare) / (1 - kFadeOutShare), 0.0, 1.0)
                   : std::clamp(1 - (1 - shown) / kFadeOutShare, 0.0, 1.0);
      v.translation = QPointF(0, towards * kShift);
    } else if (m_transition == Transition::scaleFade) {
      v.fade = shown;
      v.scale = shown;
      v.scaleOrigin = QRectF(w->rect()).center();
    } else {
      const double distance = m_transition == Transition::slideLeft ? size.width() : size.height();
      const double d = towards * distance;
      v.translation = m_transition == Transition::slideLeft ? QPointF(d, 0) : QPointF(0, d);
    }
    effect->setValues(v);
  };
  look(m_current, t, 1.0 - t);
  look(m_previous, 1.0 - t, -t);
  if (m_animatesSize) updateGeometry();
}

void AnimatedSwitcher::finish() {
  if (m_previous) m_previous->deleteLater();
  m_previous = nullptr;
  clearLook(m_current);
  m_progress = 1.0;
  if (m_animatesSize) updateGeometry();
}

QSize AnimatedSwitcher::sizeHint() const {
  if (!m_animatesSize) return m_current ? m_current->sizeHint() : QWidget::sizeHint();
  const QSize to = hintOf(m_current);
  if (m_progress >= 1.0) return to;
  return {qRound(m_fromSize.width() + (to.width() - m_fromSize.width()) * m_progress),
          qRound(m_fromSize.height() + (to.height() - m_fromSize.height()) * m_progress)};
}

// A shown child whose size hint changed (a clock one digit wider) must be placed again, and
// our own hint follows it.
bool AnimatedSwitcher::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) {
    for (QWidget* w : {m_current.data(), m_previous.data()})
      if (w) place(w);
    updateGeometry();
  }
  return QWidget::event(event);
}

void AnimatedSwitcher::resizeEvent(QResizeEvent*) {
  for (QWidget* w : {m_current.data(), m_previous.data()})
    if (w) place(w);
}

}  // namespace meridale
