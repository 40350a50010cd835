/*
 * Turns window events into stored geometry and tray behaviour. Resize and move events arrive
 * through an event filter on the widget and start coroutines that write the new values. Focus
 * changes arrive from the application's focusWindowChanged signal, are reduced to real transitions
 * and update windowFocus. Losing focus also closes the window, but only once all the checks in
 * onBlur have passed.
 */
#include "app/window/app_window_listener.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWindow>
#include <string>

#include "app/window/window_focus.h"
#include "app/window/window_operations.h"
#include "packages/vell_logger/standard_output.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

// The writes are started, not awaited: an event handler cannot wait. A refused write is logged.
QCoro::Task<> persist(WindowOperations* window, const BoxSetting<double>& first, double a,
                      const BoxSetting<double>& second, double b) {
  // first and second are references held across the awaits, so callers must pass keys that outlive
  // the writes.
  auto box = window->settings();
  if (!box) co_return;
  try {
    // The values are written one after the other; if the first write throws, the second is not
    // attempted.
    co_await box->set(first, a);
    co_await box->set(second, b);
  } catch (const std::exception& error) {
    VellLogger::error<AppWindowListener>("Could not store the window geometry.",
                                         {.error = LogError(error)});
  }
}

}  // namespace

AppWindowListener::AppWindowListener(WindowOperations& window, std::function<bool()> trayAvailable,
                                     QObject* parent)
    : QObject(parent),
      m_window(&window),
      m_trayAvailable(std::move(trayAvailable)),
      m_focused(window.isFocused()) {
  if (QWidget* widget = window.window()) widget->installEventFilter(this);
  // Tool windows (the tray style) get no activation events, so focus is followed on the
  // window system's side; menus and dialogs of the window count as the window.
  connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] {
    const bool focused = m_window->isFocused();
    // The signal also fires when focus passes between the window and its own menus, which must not
    // count as a blur.
    if (focused == m_focused) return;
    m_focused = focused;
    focused ? onFocus() : onBlur();
  });
}

void AppWindowListener::onFocus() { windowFocus().set(true); }

void AppWindowListener::onBlur() {
  windowFocus().set(false);
  if (!windowTransitionSettled()) {
    VellLogger::info<AppWindowListener>(kMidTransition);
    return;
  }
  const auto box = m_window->settings();
  if (!box || !box->get(SettingsBox::kShowInSystemTray, false)) return;
  if (!m_trayAvailable()) return;
  // onBlur can be called directly too, so the real focus is read again before the window is
  // closed.
  if (!m_window->isFocused()) m_window->closeWindow();
}

void AppWindowListener::onResized() {
  const QSize size = m_window->size();
  persist(m_window, SettingsBox::kWindowWidth, size.width(), SettingsBox::kWindowHeight,
          size.height());
  debugPrint("Window resized to " + std::to_string(size.width()) + "x" +
             std::to_string(size.height()));
}

void AppWindowListener::onMoved() {
  const QPoint position = m_window->position();
  persist(m_window, SettingsBox::kWindowX, position.x(), SettingsBox::kWindowY, position.y());
}

bool AppWindowListener::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_window->window()) {
    switch (event->type()) {
      case QEvent::Resize:
        onResized();
        break;
      case QEvent::Move:
        onMoved();
        break;
      default:
        break;
    }
  }
  // The base filter returns false, so the widget still handles its own resize and move events.
  return QObject::eventFilter(watched, event);
}

}  // namespace meridale
