/*
 * Turns the repeating controller's value into a hand that shrinks and grows at a fixed spot near
 * the view's top end corner. Only the scale changes from frame to frame; the position depends on
 * the view's width and layout direction.
 */
#include "app/ui/hints/clock_tap_hint.h"

#include "app/ui/hints/hint_hand.h"
#include "packages/tamsel_ui/curves.h"

namespace meridale {

ClockTapHint::ClockTapHint(QWidget* child, bool active, ClockTapHintParams params, QWidget* parent)
    : GestureHint(child, params.duration, RepeatingRun::Mode::forthAndBack, parent),
      m_params(params) {
  handPicture().setObjectName("clock-tap-hint-hand");
  handPicture().setAccessibleName(QString());
  // Comes last because it calls updateHand, which needs m_params and this class's override in
  // place.
  setActive(active);
}

double ClockTapHint::scale() const {
  static const QEasingCurve curve = Curves::easeInOut();
  // A curve output of 0.5 gives 1 - 0.22 * 0.5 = 0.89.
  return 1.0 + (kPressedScale - 1.0) * curve.valueForProgress(controller().value());
}

void ClockTapHint::updateHand() {
  if (!isActive()) {
    handPicture().clear();
    return;
  }
  const double size = m_params.handSize;
  // With the defaults in a view 400 wide, left is 400 - 66 - 48 = 286, or 66 when mirrored.
  const double left =
      layoutDirection() == Qt::RightToLeft ? m_params.end : width() - m_params.end - size;
  handPicture().place(QRectF(left, m_params.top, size, HintHand::heightFor(size)), 1.0, scale());
}

}  // namespace meridale
