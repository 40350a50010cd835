#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointF>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "app/tray/tray_icon_backend.h"
#include "app/window/display.h"
#include "meridale_export.h"

namespace meridale {

class BoxStore;
class TimerSource;
class WindowOperations;

/// What toggleSystemTrayMode(true) fails with on a desktop without a tray: the window would
/// hide on blur with no icon to bring it back.
class TrayUnavailableError : public std::runtime_error {
 public:
  TrayUnavailableError()
      : std::runtime_error("There is no system tray on this desktop to keep the window in.") {}
};

/// The tray icon and its menu, and the two window modes: regular, with a title bar and a
/// task-bar entry, and tray mode, where the window drops from the tray icon and hides when the
/// user clicks elsewhere.
class MERIDALE_EXPORT SystemManager : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kToolTip = "Meridale";
  static constexpr std::chrono::milliseconds kForegroundWait{500};

  struct Options {
    /// The tray; null means the desktop's own.
    std::unique_ptr<TrayIconBackend> backend;
    /// Where the waits for the foreground get their time; null means Qt's timers.
    TimerSource* timers = nullptr;
    /// Shows a route ("/settings").
    std::function<void(const QString&)> navigate;
  };

  /// Works on window with the "settings" and "general" boxes of boxes; both outlive this.
  SystemManager(WindowOperations& window, BoxStore& boxes, Options options);
  ~SystemManager() override;

  /// Builds the menu in the stored language and shows the icon.
  QCoro::Task<> init();
  /// Whether the desktop has a tray to bring a hidden window back.
  bool hasTrayIcon() const;
  /// Removes the icon.
  QCoro::Task<> dispose();

  /// A left click in tray mode shows or hides the window; every other click opens the menu.
  void onSystemTrayEvent(TrayIconClick click);
  /// Hides the window when it is visible and focused, else shows it, under the icon in tray
  /// mode.
  QCoro::Task<> onToggleWindow();
  /// Shows the window and the settings.
  QCoro::Task<> onShowPreferences();
  /// Switches to tray mode (true) or regular mode (false). Throws TrayUnavailableError for
  /// tray mode without a tray, before anything changes; any other failure of a step is
  /// rethrown, with the settings written so far kept.
  QCoro::Task<> toggleSystemTrayMode(bool enable);
  /// Places the window under the tray icon on display.
  QCoro::Task<> moveWindowToSystemTray(bool animate, const Display& display);
  /// The centre of the icon's bounds when they are usable, else fallback.
  std::optional<QPointF> trayIconPosition(std::optional<QPointF> fallback = std::nullopt) const;
  /// The icon's usable bounds (non-empty, on a display), else none.
  std::optional<QRectF> trayIconBounds() const;
  /// The user's own always-on-top choice.
  bool isAlwaysOnTop() const;
  /// The corner last computed for the tray window.
  std::optional<QPointF> lastTrayPosition() const { return m_lastTrayPosition; }

 private:
  QCoro::Task<> logSystemTrayInfo(const Display& display);
  QCoro::Task<> dropBorrowedAlwaysOnTop();
  QCoro::Task<> wait(std::chrono::milliseconds delay);

  WindowOperations* m_window;
  BoxStore* m_boxes;
  Options m_options;
  std::optional<QPointF> m_lastTrayPosition;
};

}  // namespace meridale
