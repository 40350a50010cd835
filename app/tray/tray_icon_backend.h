#pragma once

#include <QIcon>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace meridale {

/// Which mouse button went down on the tray icon.
enum class TrayIconClick { left = 0, right = 1 };

const char* trayIconClickName(TrayIconClick click);

/// One entry of the tray menu.
struct TrayMenuEntry {
  QString label;
  std::function<void()> action;
};

/// The desktop's tray service: one icon with a menu.
class TrayIconBackend {
 public:
  using ClickHandler = std::function<void(TrayIconClick)>;

  virtual ~TrayIconBackend() = default;
  /// Whether the desktop has a tray that can show the icon.
  virtual bool isAvailable() const = 0;
  /// Shows icon with its tool tip and menu; clicks on the icon go to onClick.
  virtual void init(QIcon icon, std::vector<TrayMenuEntry> entries, ClickHandler onClick,
                    QString toolTip) = 0;
  /// The icon's bounds in global coordinates; none when the tray does not say.
  virtual std::optional<QRectF> getIconBounds() const = 0;
  /// Shows the menu at the pointer.
  virtual void popUpContextMenu() = 0;
  /// Forgets the click handler and removes the icon.
  virtual void destroy() = 0;
};

/// The backend over QSystemTrayIcon.
std::unique_ptr<TrayIconBackend> createTrayIconBackend();

}  // namespace meridale
