// The main window's set-up: its saved size, position and flags, and how it shows.
#include "app/main/app_startup.h"

#include "app/tray/system_manager.h"
#include "app/window/app_window_listener.h"
#include "packages/tamsel/service_locator.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

// Serves both as the floor for a restored size and as the lower limit while the window can be
// resized.
const QSize kDefaultMinWindowSize(400, 700);

Qt::WindowFlags regularWindowFlags() { return WindowOperations::regularWindowFlags(); }

}  // namespace

// Needs m_settings, m_window and m_windowOperations in place. Flags come first, then limits and
// size, then position, and only then is the window shown, so it appears once in its final form.
QCoro::Task<> AppStartup::setupWindowManager(bool isFirstRun) {
  if (m_options.beforeWindowSetup) m_options.beforeWindowSetup();
  if (isFirstRun)
    VellLogger::info<AppStartup>(
        "First run detected. Setting up default window size and position.");
  const SettingsBox& settings = *m_settings;
  const bool trayMode = settings.get(SettingsBox::kShowInSystemTray, false);
  const bool alwaysOnTop = settings.get(SettingsBox::kAlwaysOnTop, false);
  const bool resizable = settings.get(SettingsBox::kResizableWindow, false);
  const std::optional<QPointF> position = settings.windowPosition();
  // Each side is raised on its own: a saved 380 by 900 becomes 400 by 900, and with nothing saved
  // the result is 400 by 760.
  const QSize size = QSizeF(settings.get(SettingsBox::kWindowWidth, 400.0),
                            settings.get(SettingsBox::kWindowHeight, 760.0))
                         .toSize()
                         .expandedTo(kDefaultMinWindowSize);

  // No maximise button; in tray mode a frameless window without a task-bar entry.
  Qt::WindowFlags flags =
      trayMode ? WindowOperations::trayWindowFlags() : WindowOperations::regularWindowFlags();
  m_windowOperations->restoreWindowDragging();
  flags.setFlag(Qt::WindowStaysOnTopHint, alwaysOnTop);
  // Qt hides a widget whose window flags change, so this has to come before any show().
  m_window->setWindowFlags(flags);
  m_window->setWindowTitle(QString());

  VellLogger::info<AppStartup>("Window is ready to show callback triggered.");
  VellLogger::info<AppStartup>("Window is ready to show.");
  m_window->setMinimumSize(kDefaultMinWindowSize);
  m_window->resize(size);
  // A fixed size sets both the minimum and the maximum, replacing the minimum set above.
  if (!resizable) m_window->setFixedSize(size);
  if (position) m_window->move(position->toPoint());
  if (m_options.startInBackground) {
    // Started at login for the reminders: a later launch or the tray icon shows the window.
    VellLogger::info<AppStartup>("Started in the background; the window stays hidden.");
  } else if (!trayMode) {
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
  } else if (!m_locator->get<SystemManager>().hasTrayIcon()) {
    // Hidden with no tray icon to bring it back, the app would be unreachable.
    VellLogger::warning<AppStartup>(
        "Tray mode is on but there is no tray icon to reveal the window. Showing it.");
    showRegularWindow();
  }
  // Created once and kept if set-up runs again. The callback asks the locator at each call, so it
  // answers for the tray icon of that moment.
  if (!m_windowListener) {
    m_windowListener = std::make_unique<AppWindowListener>(*m_windowOperations, [this] {
      return m_locator->isRegistered<SystemManager>() &&
             m_locator->get<SystemManager>().hasTrayIcon();
    });
  }
  co_await m_windowOperations->setWindowSpacesBehaviour(trayMode);
}

void AppStartup::showRegularWindow() {
  // Read before the flags are replaced, since the regular flags are built afresh and would drop
  // the user's stay-on-top choice.
  const bool alwaysOnTop = m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
  Qt::WindowFlags flags = regularWindowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, alwaysOnTop);
  m_window->setWindowFlags(flags);
  m_window->show();
  m_window->raise();
  m_window->activateWindow();
}

// Reads neither settings nor the locator, so it does not depend on how far start-up got. A
// standard exception is logged and goes no further.
QCoro::Task<> AppStartup::revealStartupFailureWindow() {
  try {
    m_window->setWindowFlags(regularWindowFlags());
    m_window->setWindowTitle("Meridale");
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
  } catch (const std::exception& error) {
    VellLogger::error<AppStartup>("Could not reveal the window for the startup failure screen.",
                                  {.error = LogError(error)});
  }
  co_return;
}

// Locks the window at its present size, or lifts the lock.
void AppStartup::setWindowResizable(bool resizable) {
  if (!resizable) {
    m_window->setFixedSize(m_window->size());
    return;
  }
  // The lock set both limits, so both must be reset; lifting the minimum alone would still stop
  // the window from growing.
  m_window->setMinimumSize(kDefaultMinWindowSize);
  m_window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

}  // namespace meridale
