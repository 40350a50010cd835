/*
 * Filters the target's drag events and passes them to the handlers. The decision made when a drag
 * enters is kept in m_accepted and steers its moves, its leaving and its drop, so `accepts` is
 * asked once per entry. These events stop here and do not reach the target's own handlers.
 */
#include "app/pages/entity/editors/picture_drop_target.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QWidget>

namespace meridale {

PictureDropTarget::PictureDropTarget(QWidget* target, Handlers handlers)
    : QObject(target), m_handlers(std::move(handlers)) {
  target->setAcceptDrops(true);
  target->installEventFilter(this);
}

bool PictureDropTarget::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter: {
      auto* drag = static_cast<QDragEnterEvent*>(event);
      // Without mime data or an `accepts` handler, the drag is refused.
      m_accepted = drag->mimeData() && m_handlers.accepts &&
                   m_handlers.accepts(*drag->mimeData(), drag->possibleActions());
      if (!m_accepted) {
        drag->ignore();
        return true;
      }
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
      if (m_handlers.onHighlight) m_handlers.onHighlight(true);
      return true;
    }
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (!m_accepted) {
        drag->ignore();
        return true;
      }
      drag->setDropAction(Qt::CopyAction);
      drag->accept();
      return true;
    }
    case QEvent::DragLeave:
      if (m_accepted && m_handlers.onHighlight) m_handlers.onHighlight(false);
      m_accepted = false;
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      if (!m_accepted || !drop->mimeData()) {
        drop->ignore();
        return true;
      }
      drop->setDropAction(Qt::CopyAction);
      drop->accept();
      // No leave follows a drop here: the drop ends the hover.
      m_accepted = false;
      if (m_handlers.onHighlight) m_handlers.onHighlight(false);
      // Called after the highlight is off. The data belongs to the event, so a handler that works
      // on later must copy what it needs before it returns.
      if (m_handlers.onDrop) m_handlers.onDrop(*drop->mimeData());
      return true;
    }
    default:
      return QObject::eventFilter(watched, event);
  }
}

}  // namespace meridale
