#include "packages/tamsel_ui/hoverable.h"

#include <QMouseEvent>

namespace meridale {

Hoverable::Hoverable(QWidget* child, Builder builder, Qt::CursorShape cursor, QWidget* parent)
    : QWidget(parent), m_child(child), m_builder(std::move(builder)) {
  setMouseTracking(true);
  setCursor(cursor);
  if (child) {
    child->setParent(this);
    // The child keeps its clicks; we only watch the pointer cross it.
    child->installEventFilter(this);
  }
  if (m_builder) m_builder(m_hovering, m_child);
}

void Hoverable::setHovering(bool hovering) {
  if (hovering == m_hovering) return;
  m_hovering = hovering;
  if (m_builder) m_builder(m_hovering, m_child);
}

void Hoverable::enterEvent(QEnterEvent*) { setHovering(true); }
void Hoverable::leaveEvent(QEvent*) { setHovering(false); }
void Hoverable::mouseMoveEvent(QMouseEvent* event) {
  setHovering(true);
  event->ignore();
}

bool Hoverable::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_child && (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove))
    setHovering(true);
  return false;
}

QSize Hoverable::sizeHint() const { return m_child ? m_child->sizeHint() : QSize(); }

// The child asks for a new size through us (we have no layout): pass the request up.
bool Hoverable::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QWidget::event(event);
}

void Hoverable::resizeEvent(QResizeEvent*) {
  if (m_child) m_child->setGeometry(rect());
}

}  // namespace meridale
