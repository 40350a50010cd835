#include "app/ui/hints/clock_tap_hint.h"

#include <QEvent>
#include <QVBoxLayout>

#include "app/ui/hints/hint_hand.h"
#include "packages/tamsel_ui/curves.h"

namespace meridale {

ClockTapHint::ClockTapHint(QWidget* child, bool active, ClockTapHintParams params, QWidget* parent)
    : QWidget(parent),
      m_params(params),
      m_child(child),
      // Repeats are not shortened under reduced motion: a hurried hand would only distract.
      m_controller(AnimationClock::of(this), m_params.duration.count(),
                   AnimationBehavior::preserve),
      m_repeat(m_controller, AnimationClock::of(this), RepeatingRun::Mode::forthAndBack) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  m_hand = new HintHand(this);
  m_hand->setObjectName("clock-tap-hint-hand");
  m_hand->setAccessibleName(QString());
  connect(&m_controller, &AnimationController::valueChanged, this, [this] { updateHand(); });
  setActive(active);
}

ClockTapHint::~ClockTapHint() { delete m_hand; }

void ClockTapHint::setActive(bool active) {
  if (active == m_active) return;
  m_active = active;
  if (active)
    m_repeat.start();
  else
    m_repeat.stop();
  updateHand();
}

double ClockTapHint::scale() const {
  static const QEasingCurve curve = Curves::easeInOut();
  return 1.0 + (kPressedScale - 1.0) * curve.valueForProgress(m_controller.value());
}

void ClockTapHint::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateHand();
}

void ClockTapHint::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) updateHand();
}

void ClockTapHint::updateHand() {
  if (!m_hand) return;
  if (!m_active) {
    m_hand->clear();
    return;
  }
  const double size = m_params.handSize;
  const double left =
      layoutDirection() == Qt::RightToLeft ? m_params.end : width() - m_params.end - size;
  m_hand->place(QRectF(left, m_params.top, size, HintHand::heightFor(size)), 1.0, scale());
}

}  // namespace meridale
