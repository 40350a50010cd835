#include "packages/vell_effects/effect_widget.h"

#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

EffectWidget::EffectWidget(EffectPtr end, EffectPtr start, QWidget* child, QWidget* parent)
    : QWidget(parent),
      m_start(start ? start : end),
      m_end(std::move(end)),
      m_hasOwnStart(start != nullptr),
      m_child(child),
      m_effect(new TransformEffect(this)) {
  setGraphicsEffect(m_effect);
  if (child) {
    child->setParent(this);
    child->show();
  }
  rebuild();
}

void EffectWidget::setEnd(EffectPtr end) {
  if (!end || end->equals(*m_end) || !end->sameKind(*m_end) || !m_start->sameKind(*m_end)) return;
  if (m_query) m_start = m_start->lerp(*m_end, m_lastValue);
  m_end = std::move(end);
  rebuild();
}

void EffectWidget::setQuery(const std::optional<EffectQuery>& query) {
  if (query == m_query) return;
  m_query = query;
  m_lastValue = query ? query->value : 0.0;
  rebuild();
  emit queryChanged();
}

EffectLook EffectWidget::currentLook() const {
  EffectLook look;
  if (!m_start->sameKind(*m_end)) return look;
  const QSizeF childSize = m_child ? QSizeF(m_child->size()) : QSizeF();
  EffectPtr from = m_start;
  if (!m_hasOwnStart && m_query && m_query->resetValues) from = m_start->idle();
  from->lerp(*m_end, m_query ? m_query->value : 0.0)->apply(look, childSize);
  return look;
}

void EffectWidget::rebuild() {
  const EffectLook look = currentLook();
  m_effect->setValues(look.paint);
  if (look.aligned) updateGeometry();
  resizeEvent(nullptr);
}

QSize EffectWidget::sizeHint() const {
  if (!m_child) return {};
  const QSize hint = m_child->sizeHint();
  const EffectLook look = currentLook();
  if (!look.aligned) return hint;
  return QSize(qRound(hint.width() * look.widthFactor), qRound(hint.height() * look.heightFactor));
}

void EffectWidget::resizeEvent(QResizeEvent*) {
  if (!m_child) return;
  const EffectLook look = currentLook();
  if (!look.aligned) {
    m_child->setGeometry(rect());
    return;
  }
  // The alignment box: the child at its natural size, placed at the alignment.
  const QSize childSize = m_child->sizeHint().expandedTo(QSize(0, 0));
  const QPointF at = alignmentPoint(look.alignment, QSizeF(size() - childSize));
  m_child->setGeometry(QRect(at.toPoint(), childSize));
}

}  // namespace meridale
