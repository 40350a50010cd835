/*
 * Turns a left press and release over the widget into one call of the tap callback; releasing
 * outside the area cancels the tap.
 */
#include "app/ui/kit/gesture_detector_with_cursor.h"

#include <QMouseEvent>
#include <QVBoxLayout>

namespace meridale {

GestureDetectorWithCursor::GestureDetectorWithCursor(QWidget* child, std::function<void()> onTap,
                                                     Qt::CursorShape cursor, QWidget* parent)
    : QWidget(parent), m_child(child), m_onTap(std::move(onTap)) {
  setCursor(cursor);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
}

void GestureDetectorWithCursor::mousePressEvent(QMouseEvent* event) {
  m_pressed = event->button() == Qt::LeftButton;
  // Accepting the press makes Qt send the release here too, even from outside the widget.
  event->accept();
}

void GestureDetectorWithCursor::mouseReleaseEvent(QMouseEvent* event) {
  const bool tapped = m_pressed && event->button() == Qt::LeftButton &&
                      rect().contains(event->position().toPoint());
  // Cleared before the callback runs, which thus finds no press pending.
  m_pressed = false;
  if (tapped && m_onTap) m_onTap();
}

}  // namespace meridale
