/*
 * Puts the keyboard focus back on a visible widget when the window has it but no widget does. The
 * window's Show event, a change of focus window and a focus change to no widget all go through
 * repairSoon, which folds a burst of them into one repair on the next event-loop turn.
 */
#include "app/window/window_focus_keeper.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

bool takesTab(const QWidget* widget) {
  return (widget->focusPolicy() & Qt::TabFocus) && widget->isVisible() && widget->isEnabled();
}

// The first control Tab reaches in `window`, in the chain's order, that shows: one a list
// has scrolled away is no place for the focus. Any Tab stop when none shows.
QWidget* firstTabStop(QWidget* window) {
  QWidget* first = nullptr;
  // The focus chain is a ring, so coming back to the window ends the walk.
  for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
    if (w->window() != window || !takesTab(w)) continue;
    if (w->visibleRegion().contains(w->rect().center())) return w;
    if (!first) first = w;
  }
  return first;
}

}  // namespace

WindowFocusKeeper::WindowFocusKeeper(QWidget* window) : QObject(window), m_window(window) {
  window->installEventFilter(this);
  connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { repairSoon(); });
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (!now) repairSoon();
  });
}

// Compares native windows rather than asking for the active widget window, which can be missing in
// the very case repair handles.
bool WindowFocusKeeper::windowHasFocus() const {
  const QWindow* handle = m_window->windowHandle();
  return m_window->isVisible() && handle && QGuiApplication::focusWindow() == handle;
}

void WindowFocusKeeper::repair() {
  if (!m_window || !windowHasFocus() || QApplication::activePopupWidget()) return;
  if (QApplication::activeWindow() != m_window) {
    VellLogger::info<WindowFocusKeeper>(
        "The window has the focus but no active widget; restoring it.");
    QApplication::setActiveWindow(m_window);
  }
  QWidget* focus = QApplication::focusWidget();
  // Focus on a hidden widget or in another window falls through to the choices below.
  if (focus && focus->window() == m_window && focus->isVisible()) return;
  // The window remembers its last focused child even while it is inactive, so the user's place is
  // preferred to the first Tab stop.
  if (QWidget* remembered = m_window->focusWidget(); remembered && remembered->isVisible()) {
    remembered->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (QWidget* first = firstTabStop(m_window)) first->setFocus(Qt::OtherFocusReason);
}

void WindowFocusKeeper::repairSoon() {
  if (m_pending) return;
  m_pending = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before repair runs, so a focus change that repair itself causes can queue another.
    m_pending = false;
    repair();
  });
}

bool WindowFocusKeeper::eventFilter(QObject* watched, QEvent* event) {
  // A new native window shows after a change of flags.
  if (watched == m_window && event->type() == QEvent::Show) repairSoon();
  return QObject::eventFilter(watched, event);
}

}  // namespace meridale
