/*
 * Lays the child out over the full view and redraws the hand whenever the controller's value, the
 * size, the layout direction or the active state changes. The placing itself is left to the
 * subclass's updateHand.
 */
#include "app/ui/hints/gesture_hint.h"

#include <QEvent>
#include <QVBoxLayout>

#include "app/ui/hints/hint_hand.h"

namespace meridale {

GestureHint::GestureHint(QWidget* child, std::chrono::milliseconds runDuration,
                         RepeatingRun::Mode mode, QWidget* parent)
    : QWidget(parent),
      m_child(child),
      // Repeats are not shortened under reduced motion: a hurried hand would only distract.
      m_controller(AnimationClock::of(this), runDuration.count(), AnimationBehavior::preserve),
      m_repeat(m_controller, AnimationClock::of(this), mode) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  m_hand = new HintHand(this);
  connect(&m_controller, &AnimationController::valueChanged, this, [this] { updateHand(); });
}

// The hand is usually a child of the hint's parent, so destroying the hint would not delete it. If
// that parent destroyed it first, the QPointer is null and the delete does nothing.
GestureHint::~GestureHint() { delete m_hand; }

void GestureHint::setActive(bool active) {
  // Setting the same state again must not restart a cycle in progress.
  if (active == m_active) return;
  m_active = active;
  if (active)
    m_repeat.start();
  else
    m_repeat.stop();
  // Places or clears the hand at once, without waiting for the controller to report a new value.
  updateHand();
}

void GestureHint::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateHand();
}

void GestureHint::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LayoutDirectionChange) updateHand();
}

}  // namespace meridale
