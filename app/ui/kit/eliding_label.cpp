#include "app/ui/kit/eliding_label.h"

#include <QEvent>
#include <QFontMetrics>

#include "app/ui/kit/start_edge.h"

namespace meridale {

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  alignAtStartEdge(this);
  setFullText(text);
}

void ElidingLabel::setFullText(const QString& text) {
  m_full = text;
  setAccessibleName(text);
  updateGeometry();
  elide();
}

QSize ElidingLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  const QMargins margins = contentsMargins();
  return {metrics.horizontalAdvance(m_full) + margins.left() + margins.right() + 1,
          metrics.height() + margins.top() + margins.bottom()};
}

QSize ElidingLabel::minimumSizeHint() const { return {0, sizeHint().height()}; }

void ElidingLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidingLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) elide();
}

void ElidingLabel::elide() {
  const int room = contentsRect().width();
  const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(room, 0));
  // A label not yet laid out shows the whole text, so its first size comes from it.
  const QString next = room > 0 ? shown : m_full;
  if (next != QLabel::text()) QLabel::setText(next);
}

}  // namespace meridale
