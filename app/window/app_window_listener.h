#pragma once

#include <QObject>
#include <functional>

#include "meridale_export.h"

namespace meridale {

class WindowOperations;

/// Follows the window's activation, size and position: keeps windowFocus, hides the window
/// when the user leaves it in tray mode, and stores the size and position in both modes.
class MERIDALE_EXPORT AppWindowListener : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kMidTransition =
      "Ignoring blur: the window is mid transition, not being left by the user";

  /// Listens to window's window. trayAvailable says whether a tray icon could bring a hidden
  /// window back; without one the window is never hidden on blur.
  explicit AppWindowListener(WindowOperations& window, std::function<bool()> trayAvailable,
                             QObject* parent = nullptr);

  void onFocus();
  void onBlur();
  void onResized();
  void onMoved();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  WindowOperations* m_window;
  std::function<bool()> m_trayAvailable;
  bool m_focused = false;
};

}  // namespace meridale
