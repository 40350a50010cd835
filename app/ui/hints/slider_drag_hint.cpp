/*
 * Computes the drag hand as a pure function of controller value and view size, then places or
 * clears the picture accordingly. One controller run spans sweep and pause together, so the pause
 * is simply the part of the run that yields no frame.
 */
#include "app/ui/hints/slider_drag_hint.h"

#include <algorithm>
#include <cmath>

#include "app/ui/hints/hint_hand.h"

namespace meridale {

// The base reads the durations before params is moved into m_params.
SliderDragHint::SliderDragHint(QWidget* child, bool active, SliderDragHintParams params,
                               QWidget* parent)
    : GestureHint(child, params.sweepDuration + params.pauseDuration, RepeatingRun::Mode::forwards,
                  parent),
      m_params(std::move(params)) {
  setActive(active);
}

std::optional<SliderDragHint::HandFrame> SliderDragHint::frameAt(const SliderDragHintParams& params,
                                                                 double value, QSizeF size) {
  const double sweepMs = double(params.sweepDuration.count());
  const double cycleMs = sweepMs + double(params.pauseDuration.count());
  const double elapsedMs = value * cycleMs;
  // With the defaults the sweep ends at value 3000 / 3600, about 0.83. A zero sweep is refused
  // before it becomes a divisor.
  if (elapsedMs > sweepMs || sweepMs <= 0) return std::nullopt;
  const double p = std::clamp(elapsedMs / sweepMs, 0.0, 1.0);
  const double travel = size.width() - 2 * params.inset - params.handSize;
  // Written as a negation so that NaN is refused too. A view 400 wide leaves 400 - 96 - 48 = 256.
  if (!(travel > 0) || !std::isfinite(travel)) return std::nullopt;

  const double left = params.inset + params.curve.valueForProgress(p) * travel;
  const double height = HintHand::heightFor(params.handSize);
  const double top = size.height() - params.bottom - height;
  // The fade as a share of the sweep, 350 / 3000 or about 0.117 by default, so p = 0.06 gives
  // opacity 0.51. A zero fade takes neither branch, which avoids dividing by zero.
  const double f = double(params.fadeDuration.count()) / sweepMs;
  double opacity = 1.0;
  if (p < f)
    opacity = p / f;
  else if (p > 1 - f)
    opacity = (1 - p) / f;
  return HandFrame{QRectF(left, top, params.handSize, height), std::clamp(opacity, 0.0, 1.0)};
}

std::optional<SliderDragHint::HandFrame> SliderDragHint::hand() const {
  if (!isActive()) return std::nullopt;
  return frameAt(m_params, controller().value(), size());
}

void SliderDragHint::updateHand() {
  if (const auto frame = hand())
    handPicture().place(frame->rect, frame->opacity);
  else
    handPicture().clear();
}

}  // namespace meridale
