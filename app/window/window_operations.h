#pragma once

#include <QCoro/QCoroTask>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <chrono>
#include <optional>

#include "app/settings_boxes/settings_box.h"
#include "app/window/display.h"
#include "app/window/platform_tray_helper.h"
#include "meridale_export.h"

namespace meridale {

class BoxStore;
class MethodChannel;

/// The window operations of the app over its one top-level window: the saved geometry, showing
/// and hiding, the two window styles and the client side of the window channel. Every
/// operation does nothing once the window is gone.
class MERIDALE_EXPORT WindowOperations {
 public:
  static constexpr const char* kWindowChannel = "meridale/window_diagnostics";
  static constexpr const char* kBringToActiveSpaceFailed =
      "Could not bring the window to the active desktop.";
  static constexpr const char* kSpacesBehaviourFailed =
      "Could not set the window Spaces behaviour.";

  struct Options {
    /// The host's window channel; none means there is no host to ask, and calls do nothing.
    MethodChannel* channel = nullptr;
    /// How long an animated move takes; zero moves at once.
    std::chrono::milliseconds animation{150};
  };

  /// Operations on window, with the settings in boxes' "settings" box and the displays of
  /// screens; all three must outlive this.
  WindowOperations(QWidget& window, BoxStore& boxes, const ScreenInfo& screens, Options options);

  QWidget* window() const { return m_window; }
  const PlatformTrayHelper& trayHelper() const { return m_helper; }
  /// The "settings" box, or none when it is not open.
  std::optional<SettingsBox> settings() const;

  /// The saved size, each side defaulting to the default window size's.
  QSizeF getSavedWindowSize() const;
  /// The saved position; none unless both coordinates are stored.
  std::optional<QPointF> getSavedWindowPosition() const;
  std::optional<QPointF> getSavedTrayPosition() const;
  QCoro::Task<> saveTrayPosition(QPointF position);
  QCoro::Task<> saveTrayEdge(TrayEdge edge);

  /// Prints "revealWindow", restores a minimised window, shows, raises and activates it.
  void revealWindow();
  /// revealWindow, then asks the host to bring the window to the active desktop; a failure of
  /// that call is logged.
  QCoro::Task<> revealWindowOnActiveSpace();
  /// Tells the host which desktop behaviour the window has; a failure is logged.
  QCoro::Task<> setWindowSpacesBehaviour(bool trayMode);
  /// Lets the user move the window again; windows here are always movable, so nothing changes.
  void restoreWindowDragging() {}
  /// Prints "closeWindow" and hides the window; the app keeps running.
  void closeWindow();
  /// Ends the event loop.
  void quitApp();
  /// Leaves tray mode at sign-out when the "settings" box is open: stores regular mode, gives
  /// the window its title bar and task-bar entry back and, when it was in tray mode, shows it
  /// centred on the display under the mouse.
  QCoro::Task<> restoreRegularWindowMode();

  /// Moves the window to the centre of display's visible area.
  void centreWindowOn(const Display& display, bool animate = false);
  /// Centres the window on the screen it is on.
  void centreOnScreen();
  /// Visible and not minimised.
  bool isVisible() const;
  /// The window is the active one, as the window system says.
  bool isFocused() const;
  QSize size() const;
  QPoint position() const;
  /// Moves the window's top-left corner to the position and gives it size.
  void setBounds(QRectF bounds, bool animate);
  void setAlwaysOnTop(bool onTop);
  bool isAlwaysOnTop() const;
  /// Tray style is a frameless tool window without a task-bar entry; regular style has the
  /// desktop's title bar. A changed style recreates the native window, shown again if it was.
  void setTrayStyle(bool tray);
  bool hasTrayStyle() const;

  /// The flags of the regular style (title bar without a maximise button).
  static Qt::WindowFlags regularWindowFlags();
  static Qt::WindowFlags trayWindowFlags();

 private:
  void applyFlags(Qt::WindowFlags flags);

  QPointer<QWidget> m_window;
  BoxStore* m_boxes;
  PlatformTrayHelper m_helper;
  Options m_options;
};

}  // namespace meridale
