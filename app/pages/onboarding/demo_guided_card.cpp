#include "app/pages/onboarding/demo_guided_card.h"

#include <QEvent>
#include <QVBoxLayout>

#include "app/ui/entity_card/entity_card.h"
#include "app/ui/hints/clock_tap_hint.h"
#include "app/ui/hints/hint_hand.h"
#include "app/ui/hints/slider_drag_hint.h"
#include "app/ui/kit/nudge.h"

namespace meridale {

namespace {

constexpr double kGuidedCardHeight = 96;
constexpr double kGuidedSliderHeight = 48;
constexpr double kGuidedCardRadius = 20;

QList<Decoration::Shadow> softLayeredShadow() {
  return {{.color = QColor(0, 0, 0, 36), .offset = {0, 2}, .blurRadius = 6},
          {.color = QColor(0, 0, 0, 28), .offset = {0, 10}, .blurRadius = 24}};
}

}  // namespace

DemoGuidedCard::DemoGuidedCard(Entity entity, Params params, Box& settings, QWidget* parent)
    : QWidget(parent) {
  EntityCardParams card;
  card.height = kGuidedCardHeight;
  card.sliderHeight = kGuidedSliderHeight;
  card.borderRadius = {kGuidedCardRadius, kGuidedCardRadius, kGuidedCardRadius, kGuidedCardRadius};
  card.margin = QMargins(0, 6, 0, 6);
  card.timeControls = params.store;
  card.title = params.title;
  card.shadows = softLayeredShadow();
  card.onTimeChanged = [onSlid = params.onSlid] {
    if (onSlid) onSlid();
  };
  // A time picked on the clock moves the card as a slide would.
  card.onTimePicked = [this, onSlid = params.onSlid] {
    setPointerDown(false);
    if (onSlid) onSlid();
  };
  card.onTimePickerClosed = [onClosed = params.onPickerClosed] {
    if (onClosed) onClosed();
  };
  m_card = new EntityCard(std::move(entity), std::move(card), settings);
  // Made with this card as parent, so their hands run on the animation clock above it.
  m_drag = new SliderDragHint(m_card, false, {}, this);
  m_clock = new ClockTapHint(m_drag, false, {}, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_clock);
  m_nudge = new Nudge(m_clock, false);
  watchPointer();
}

DemoGuidedCard::~DemoGuidedCard() = default;

void DemoGuidedCard::setGuidance(Guidance guidance) {
  m_guidance = guidance;
  apply();
}

void DemoGuidedCard::apply() {
  const bool guide = !m_pointerDown;
  m_card->setAttribute(Qt::WA_TransparentForMouseEvents, !m_guidance.enabled);
  // Keys too: a card the step has not reached is no Tab stop and takes no arrows.
  m_card->setEnabled(m_guidance.enabled);
  m_drag->setActive(guide && m_guidance.dragHint);
  m_clock->setActive(guide && m_guidance.clockHint);
  m_nudge->setEnabled(guide && m_guidance.pulse);
}

void DemoGuidedCard::setPointerDown(bool down) {
  if (m_pointerDown == down) return;
  m_pointerDown = down;
  apply();
}

void DemoGuidedCard::watchPointer() {
  // The card makes its slider and sky anew when its entity changes: watch whatever is there.
  m_card->installEventFilter(this);
  for (QWidget* child : m_card->findChildren<QWidget*>()) child->installEventFilter(this);
}

void DemoGuidedCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  watchPointer();
}

bool DemoGuidedCard::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
      setPointerDown(true);
      break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::UngrabMouse:
      setPointerDown(false);
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace meridale
