/*
 * Shrinks a widget's drawing while it is pressed, by watching its events. The event filter turns
 * presses and releases into setPressed, which gives the spring a new target, and each value the
 * spring reports becomes the widget's painted scale. The filter returns false on every path, so
 * the widget still gets its events.
 */
#include "app/ui/kit/pressable.h"

#include <QEvent>
#include <QMouseEvent>

#include "app/ui/kit/painted_scale.h"
#include "app/ui/kit/spring_motion.h"

namespace meridale {

Pressable::Pressable(QWidget* target, bool enabled, double scaleFactor)
    : QObject(target),
      m_target(target),
      m_enabled(enabled),
      m_scaleFactor(scaleFactor),
      m_motion(new SpringMotion(AnimationClock::of(target), 1.0, kSettlingMs, this)) {
  connect(m_motion, &SpringMotion::valueChanged, this, [this](double value) {
    if (m_target) setPaintedScale(m_target, value);
  });
  target->installEventFilter(this);
}

void Pressable::setEnabled(bool enabled) {
  if (enabled == m_enabled) return;
  // Once disabled, the filter ignores the coming release, so the scale must be sent back to 1
  // here.
  if (!enabled) setPressed(false);
  m_enabled = enabled;
}

double Pressable::scale() const { return m_motion->value(); }

double Pressable::targetScale() const { return m_motion->target(); }

bool Pressable::eventFilter(QObject* watched, QEvent* event) {
  if (watched != m_target || !m_enabled) return false;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    // Qt delivers the second press of a double click as this type, so without it that press would
    // show nothing.
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) setPressed(true);
      break;
    case QEvent::TouchBegin:
      setPressed(true);
      break;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) setPressed(false);
      break;
    // The press is given up when the widget goes away or the gesture is taken over.
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
      setPressed(false);
      break;
    default:
      break;
  }
  return false;
}

void Pressable::setPressed(bool pressed) {
  // With the default factor of 0.04 the pressed target is 0.96.
  const double target = pressed ? 1.0 - m_scaleFactor : 1.0;
  if (target != m_motion->target()) m_motion->animateTo(target);
}

}  // namespace meridale
