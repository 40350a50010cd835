#include "app/ui/hints/slider_drag_hint.h"

#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/ui/hints/hint_hand.h"

namespace meridale {

SliderDragHint::SliderDragHint(QWidget* child, bool active, SliderDragHintParams params,
                               QWidget* parent)
    : QWidget(parent),
      m_params(std::move(params)),
      m_child(child),
      // Repeats are not shortened under reduced motion: a hurried hand would only distract.
      m_controller(AnimationClock::of(this),
                   (m_params.sweepDuration + m_params.pauseDuration).count(),
                   AnimationBehavior::preserve),
      m_repeat(m_controller, AnimationClock::of(this), RepeatingRun::Mode::forwards) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  m_hand = new HintHand(this);
  connect(&m_controller, &AnimationController::valueChanged, this, [this] { updateHand(); });
  setActive(active);
}

SliderDragHint::~SliderDragHint() { delete m_hand; }

void SliderDragHint::setActive(bool active) {
  if (active == m_active) return;
  m_active = active;
  if (active)
    m_repeat.start();
  else
    m_repeat.stop();
  updateHand();
}

std::optional<SliderDragHint::HandFrame> SliderDragHint::frameAt(const SliderDragHintParams& params,
                                                                 double value, QSizeF size) {
  const double sweepMs = double(params.sweepDuration.count());
  const double cycleMs = sweepMs + double(params.pauseDuration.count());
  const double elapsedMs = value * cycleMs;
  if (elapsedMs > sweepMs || sweepMs <= 0) return std::nullopt;
  const double p = std::clamp(elapsedMs / sweepMs, 0.0, 1.0);
  const double travel = size.width() - 2 * params.inset - params.handSize;
  if (!(travel > 0) || !std::isfinite(travel)) return std::nullopt;

  const double left = params.inset + params.curve.valueForProgress(p) * travel;
  const double height = HintHand::heightFor(params.handSize);
  const double top = size.height() - params.bottom - height;
  const double f = double(params.fadeDuration.count()) / sweepMs;
  double opacity = 1.0;
  if (p < f)
    opacity = p / f;
  else if (p > 1 - f)
    opacity = (1 - p) / f;
  return HandFrame{QRectF(left, top, params.handSize, height), std::clamp(opacity, 0.0, 1.0)};
}

std::optional<SliderDragHint::HandFrame> SliderDragHint::hand() const {
  if (!m_active) return std::nullopt;
  return frameAt(m_params, m_controller.value(), size());
}

void SliderDragHint::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateHand();
}

void SliderDragHint::updateHand() {
  if (!m_hand) return;
  if (const auto frame = hand())
    m_hand->place(frame->rect, frame->opacity);
  else
    m_hand->clear();
}

}  // namespace meridale
