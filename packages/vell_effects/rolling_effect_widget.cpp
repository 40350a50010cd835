#include "packages/vell_effects/rolling_effect_widget.h"

#include <QEvent>
#include <algorithm>

#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/transform_effect.h"
#include "packages/vell_effects/effect_widget.h"

namespace meridale {

namespace {

void moveBy(QWidget* w, QPointF offset) {
  if (!w) return;
  TransformEffect* effect = TransformEffect::of(w);
  if (!effect) return;
  TransformEffect::Values v = effect->values();
  v.translation = offset;
  effect->setValues(v);
}

QSizeF lerpSize(const QSizeF& a, const QSizeF& b, double t) { return a + (b - a) * t; }

// The size a child takes when nothing constrains it: its hint within its limits.
QSize naturalSizeOf(const QWidget* w) {
  if (!w) return {0, 0};
  const QSize hint = w->sizeHint().isValid() ? w->sizeHint() : QSize(0, 0);
  return hint.expandedTo(w->minimumSize()).boundedTo(w->maximumSize());
}

QPointF directed(RollDirection d, double amount) {
  switch (d) {
    case RollDirection::up:
      return {0, -amount};
    case RollDirection::down:
      return {0, amount};
    case RollDirection::left:
      return {-amount, 0};
    case RollDirection::right:
      return {amount, 0};
  }
  return {};
}

}  // namespace

RollingEffectWidget::RollingEffectWidget(QWidget* child, QVariant key, RollDirection enterDirection,
                                         RollDirection exitDirection, double distanceFactor,
                                         QWidget* parent)
    : QWidget(parent),
      m_child(child),
      m_key(std::move(key)),
      m_enter(enterDirection),
      m_exit(exitDirection),
      m_distanceFactor(distanceFactor) {
  if (child) child->setParent(this);
  follow();
}

void RollingEffectWidget::setChild(QWidget* child, const QVariant& key) {
  if (child == m_child) return;
  // The incoming child may be the one still leaving: it is never deleted.
  if (key != m_key) {
    m_rolling = true;
    if (m_previous && m_previous != child) m_previous->deleteLater();
    m_previous = m_child;
  } else {
    if (m_child) m_child->deleteLater();
    if (m_previous == child) m_previous = nullptr;
  }
  m_key = key;
  m_child = child;
  if (child) {
    child->setParent(this);
    child->show();
  }
  if (m_previous) m_previous->lower();
  relayout();
}

double RollingEffectWidget::progress() const {
  if (m_followed && m_followed->query()) return m_followed->query()->value;
  return 1.0;
}

QPointF RollingEffectWidget::enterOffset() const {
  // Before any roll the child is at rest, whatever the progress.
  if (!m_rolling) return {};
  // Towards rest: (1 - v) from the side the child travels from.
  const double v = progress();
  const QSizeF size = m_child ? QSizeF(m_child->size()) : QSizeF();
  const bool vertical = m_enter == RollDirection::up || m_enter == RollDirection::down;
  const double extent = vertical ? size.height() : size.width();
  // up and left enter from below/right (positive), down and right from above/left.
  const double sign = (m_enter == RollDirection::up || m_enter == RollDirection::left) ? 1 : -1;
  const double amount = sign * (1.0 - v) * m_distanceFactor * extent;
  return vertical ? QPointF(0, amount) : QPointF(amount, 0);
}

QPointF RollingEffectWidget::exitOffset() const {
  const QSizeF size = m_previous ? QSizeF(m_previous->size()) : QSizeF();
  const bool vertical = m_exit == RollDirection::up || m_exit == RollDirection::down;
  return directed(m_exit,
                  progress() * m_distanceFactor * (vertical ? size.height() : size.width()));
}

void RollingEffectWidget::follow() {
  auto* view = AncestorLookup::nearest<EffectWidget>(this);
  if (view == m_followed) return;
  if (m_followed) disconnect(m_followed, nullptr, this, nullptr);
  m_followed = view;
  if (view) connect(view, &EffectWidget::queryChanged, this, &RollingEffectWidget::relayout);
  relayout();
}

bool RollingEffectWidget::event(QEvent* event) {
  // The view above may still be under construction at the first parent change.
  const auto type = event->type();
  if (type == QEvent::ParentChange || type == QEvent::Polish || type == QEvent::Show) follow();
  // A child asking for a new size changes what the stack asks for.
  if (event->type() == QEvent::LayoutRequest) relayout();
  return QWidget::event(event);
}

void RollingEffectWidget::relayout() {
  // A stack that centres its children at their natural size.
  for (QWidget* w : {m_child.data(), m_previous.data()}) {
    if (!w) continue;
    // A child without a size of its own fills the stack.
    const QSize s = w->sizeHint().isValid() ? naturalSizeOf(w) : size();
    w->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
  }
  moveBy(m_child, enterOffset());
  moveBy(m_previous, exitOffset());
  followSize();
}

QSize RollingEffectWidget::naturalSize() const {
  QSize natural = naturalSizeOf(m_child);
  if (m_previous) {
    // The previous child's layer: an alignment box whose factors shrink to 0.
    const double keep = 1.0 - std::clamp(progress(), 0.0, 1.0);
    const QSizeF shrunk = QSizeF(naturalSizeOf(m_previous)) * keep;
    natural = natural.expandedTo(shrunk.toSize());
  }
  return natural;
}

void RollingEffectWidget::followSize() {
  // The size animation runs on the clock of wherever the view is now.
  AnimationClock* clock = AnimationClock::of(this);
  if (clock != m_sizeClock) {
    const QSizeF shown = m_size ? m_size->value() : QSizeF(naturalSize());
    m_sizeClock = clock;
    m_size = std::make_unique<AnimatedValue<QSizeF>>(clock, shown, lerpSize, 0, Curves::linear());
    m_size->onChanged([this](const QSizeF&) { updateGeometry(); });
  }
  const QSizeF target(naturalSize());
  if (target == m_size->target()) return;
  const std::optional<EffectQuery> query = m_followed ? m_followed->query() : std::nullopt;
  if (!query || query->durationMs <= 0) {
    m_size->jumpTo(target);
    return;
  }
  m_size->setDurationMs(query->durationMs);
  m_size->setCurve(query->curve);
  m_size->animateTo(target);
}

QSize RollingEffectWidget::sizeHint() const {
  return m_size ? m_size->value().toSize() : naturalSize();
}

void RollingEffectWidget::resizeEvent(QResizeEvent*) { relayout(); }

}  // namespace meridale
