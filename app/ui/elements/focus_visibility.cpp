/*
 * Filters the application's events and lets the latest key, mouse, touch or tablet press decide
 * the focus mode. Events pass on unconsumed, and `modeChanged` goes out only when the mode
 * differs.
 */
#include "app/ui/elements/focus_visibility.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include "app/ui/elements/focus_ring.h"

namespace meridale {

FocusVisibility& FocusVisibility::instance() {
  // Owned by the application; a new application gets a new tracker.
  static QPointer<FocusVisibility> tracker;
  if (!tracker) tracker = new FocusVisibility;
  return *tracker;
}

FocusVisibility::FocusVisibility() : QObject(QCoreApplication::instance()) {
  QCoreApplication::instance()->installEventFilter(this);
  // Passes `*this` because `instance()` has not stored the tracker yet; calling it here would
  // construct another one.
  m_ring = new FocusRing(*this);
}

void FocusVisibility::setMode(Mode mode) {
  if (mode == m_mode) return;
  m_mode = mode;
  emit modeChanged(mode);
}

bool FocusVisibility::eventFilter(QObject*, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      setMode(Mode::traditional);
      break;
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
      setMode(Mode::touch);
      break;
    default:
      break;
  }
  return false;
}

}  // namespace meridale
