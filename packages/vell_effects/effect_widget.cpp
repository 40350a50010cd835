/*
 * Blends a start and an end effect by the published progress and shows the result. setEnd and
 * setQuery change the state, then rebuild passes the paint values to the TransformEffect and
 * places the child. The look is not stored: currentLook works it out anew for painting, size hints
 * and placement, so these agree.
 */
#include "packages/vell_effects/effect_widget.h"

#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

// m_start is initialised before m_end, in declaration order, so `end` is copied before it is moved
// from.
EffectWidget::EffectWidget(EffectPtr end, EffectPtr start, QWidget* child, QWidget* parent)
    : SingleChildView(child, parent),
      m_start(start ? start : end),
      m_end(std::move(end)),
      m_hasOwnStart(start != nullptr) {
  rebuild();
}

void EffectWidget::setEnd(EffectPtr end) {
  if (!end || end->equals(*m_end) || !end->sameKind(*m_end) || !m_start->sameKind(*m_end)) return;
  // The blend at the last progress becomes the new start: 0 to 100 at 0.25 goes on from 25.
  if (m_query) m_start = m_start->lerp(*m_end, m_lastValue);
  m_end = std::move(end);
  rebuild();
}

void EffectWidget::setQuery(const std::optional<EffectQuery>& query) {
  if (query == m_query) return;
  m_query = query;
  m_lastValue = query ? query->value : 0.0;
  rebuild();
  // Emitted last, so listeners calling query() read the new value.
  emit queryChanged();
}

EffectLook EffectWidget::currentLook() const {
  EffectLook look;
  // lerp casts unchecked, so ends of different kinds give the default look instead.
  if (!m_start->sameKind(*m_end)) return look;
  const QSizeF childSize = child() ? QSizeF(child()->size()) : QSizeF();
  EffectPtr from = m_start;
  // A start given to the constructor wins over resetValues.
  if (!m_hasOwnStart && m_query && m_query->resetValues) from = m_start->idle();
  from->lerp(*m_end, m_query ? m_query->value : 0.0)->apply(look, childSize);
  return look;
}

void EffectWidget::rebuild() {
  const EffectLook look = currentLook();
  if (TransformEffect* effect = TransformEffect::of(this)) {
    TransformEffect::Values values = look.paint;
    // The fade is set from outside (a switcher this view sits in).
    values.fade = effect->values().fade;
    effect->setValues(values);
  }
  if (look.aligned) updateGeometry();
  placeChild();
}

QSize EffectWidget::sizeHint() const {
  if (!child()) return {};
  const QSize hint = child()->sizeHint();
  const EffectLook look = currentLook();
  if (!look.aligned) return hint;
  return QSize(qRound(hint.width() * look.widthFactor), qRound(hint.height() * look.heightFactor));
}

bool EffectWidget::hasHeightForWidth() const {
  return !currentLook().aligned && SingleChildView::hasHeightForWidth();
}

void EffectWidget::placeChild() {
  if (!child()) return;
  const EffectLook look = currentLook();
  if (!look.aligned) {
    SingleChildView::placeChild();
    return;
  }
  // The alignment box: the child at its natural size, placed at the alignment.
  const QSize childSize = child()->sizeHint().expandedTo(QSize(0, 0));
  // The slack is negative when the box is smaller than the child, as 20 - 40 = -20; the child
  // keeps its size and overhangs.
  const QPointF at = alignmentPoint(look.alignment, QSizeF(size() - childSize));
  child()->setGeometry(QRect(at.toPoint(), childSize));
}

}  // namespace meridale
