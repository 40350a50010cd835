/*
 * Watches the whole application's mouse events through a filter on qApp, since the handle itself
 * is transparent to them. A left press inside the strip is remembered in m_press, a later move
 * past the drag distance hands the window to the window system, and a release forgets the press.
 * The filter returns false on every path, so the widgets below still get their events.
 */
#include "app/window/window_drag_handle.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

namespace meridale {

WindowDragHandle::WindowDragHandle(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // Presses land on the widgets below, so the handle watches them on their way there.
  qApp->installEventFilter(this);
}

WindowDragHandle::~WindowDragHandle() { qApp->removeEventFilter(this); }

bool WindowDragHandle::passesDragDistance(QPoint press, QPoint current) {
  // Manhattan length adds both axes: with a start distance of 10, a move of 6 right and 4 down
  // already counts.
  return (current - press).manhattanLength() >= QApplication::startDragDistance();
}

bool WindowDragHandle::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove &&
      type != QEvent::MouseButtonRelease)
    return false;
  auto* target = qobject_cast<QWidget*>(watched);
  if (!target || target->window() != window() || !isVisible()) return false;
  const auto* mouse = static_cast<QMouseEvent*>(event);
  const QPoint global = mouse->globalPosition().toPoint();
  if (type == QEvent::MouseButtonPress) {
    const bool inside = rect().contains(mapFromGlobal(global));
    m_press = inside && mouse->button() == Qt::LeftButton ? std::optional(global) : std::nullopt;
  } else if (type == QEvent::MouseButtonRelease) {
    m_press.reset();
  } else if (m_press && (mouse->buttons() & Qt::LeftButton) &&
             passesDragDistance(*m_press, global)) {
    // Cleared first, so one press starts at most one move.
    m_press.reset();
    if (QWindow* handle = window()->windowHandle()) handle->startSystemMove();
    emit dragStarted();
  }
  return false;
}

}  // namespace meridale
