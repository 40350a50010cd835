#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>
#include <vector>

#include "meridale_export.h"

class QScreen;

namespace meridale {

/// A display as the screen-information service reports it, in logical pixels of the global
/// coordinate space (origin top left, y down).
struct Display {
  QString id;
  QString name;
  /// The full size.
  QSizeF size;
  /// The area not covered by panels; either may be missing.
  std::optional<QPointF> visiblePosition;
  std::optional<QSizeF> visibleSize;
  double scaleFactor = 1.0;
  /// The full frame, when the service gives one.
  std::optional<QRectF> frame;

  friend bool operator==(const Display&, const Display&) = default;
};

/// The display of `screen`: its geometry as the frame, its available geometry as the visible area.
Display displayOf(const QScreen& screen);

/// What the tray geometry asks of the screen-information service.
class MERIDALE_EXPORT ScreenInfo {
 public:
  virtual ~ScreenInfo() = default;
  /// The display under the mouse, or none.
  virtual std::optional<Display> screenUnderCursor() const = 0;
  virtual Display primaryDisplay() const = 0;
  virtual std::vector<Display> allDisplays() const = 0;
  virtual QPointF cursorPosition() const = 0;
};

/// ScreenInfo over QGuiApplication's screens and QCursor.
class MERIDALE_EXPORT QtScreenInfo : public ScreenInfo {
 public:
  std::optional<Display> screenUnderCursor() const override;
  Display primaryDisplay() const override;
  std::vector<Display> allDisplays() const override;
  QPointF cursorPosition() const override;
};

}  // namespace meridale
