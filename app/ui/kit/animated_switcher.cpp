#include "app/ui/kit/animated_switcher.h"

#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

namespace {
TransformEffect* effectOf(QWidget* w) {
  auto* effect = qobject_cast<TransformEffect*>(w->graphicsEffect());
  if (!effect) {
    effect = new TransformEffect(w);
    w->setGraphicsEffect(effect);
  }
  return effect;
}
}  // namespace

AnimatedSwitcher::AnimatedSwitcher(Transition transition, qint64 durationMs, QWidget* parent)
    : QWidget(parent), m_transition(transition), m_durationMs(durationMs) {}

void AnimatedSwitcher::setCurrent(QWidget* child) {
  if (child == m_current) return;
  // The child still leaving may come back: it swaps places with the current one.
  if (m_previous && m_previous != child) delete m_previous.data();
  m_previous = m_current;
  m_current = child;
  if (child) {
    child->setParent(this);
    child->setGeometry(rect());
    child->show();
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
  const QSizeF size = this->size();
  auto look = [&](QWidget* w, double shown, double towards) {
    if (!w) return;
    TransformEffect::Values v;
    if (m_transition == Transition::crossFade) {
      v.opacity = shown;
    } else {
      const double distance = m_transition == Transition::slideLeft ? size.width() : size.height();
      const double d = towards * distance;
      v.translation = m_transition == Transition::slideLeft ? QPointF(d, 0) : QPointF(0, d);
    }
    effectOf(w)->setValues(v);
  };
  look(m_current, t, 1.0 - t);
  look(m_previous, 1.0 - t, -t);
}

void AnimatedSwitcher::finish() {
  if (m_previous) m_previous->deleteLater();
  m_previous = nullptr;
  if (m_current) m_current->setGraphicsEffect(nullptr);
}

QSize AnimatedSwitcher::sizeHint() const {
  return m_current ? m_current->sizeHint() : QWidget::sizeHint();
}

void AnimatedSwitcher::resizeEvent(QResizeEvent*) {
  for (QWidget* w : {m_current.data(), m_previous.data()})
    if (w) w->setGeometry(rect());
}

}  // namespace meridale
