#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <optional>

#include "app/window/display.h"

namespace meridale {

/// The screen edge that holds the tray; stored by its index.
enum class TrayEdge { up = 0, right = 1, down = 2, left = 3 };

/// The name of edge ("up", "down" ...).
const char* trayEdgeName(TrayEdge edge);

/// The strip the tray panel occupies on a display.
struct SystemTrayInfo {
  QSizeF size;
  /// The top-left corner.
  QPointF position;
  TrayEdge edge = TrayEdge::up;
  Display display;

  QRectF rect() const { return QRectF(position, size); }
  friend bool operator==(const SystemTrayInfo&, const SystemTrayInfo&) = default;
};

/// The geometry of the tray window: which display a user action is on, how tall the panel is
/// and where a window of a given size goes next to the tray icon. The panel is along the top
/// edge, unless the icon sits in the lower half of its display, where it is along the bottom.
/// Everything but the display choice is a pure function of the display.
class PlatformTrayHelper {
 public:
  /// The window stays this far inside the visible area, in logical pixels.
  static constexpr double kMargin = 8;

  explicit PlatformTrayHelper(const ScreenInfo& screens) : m_screens(&screens) {}

  /// The display's full frame, else its full size at its visible origin (or at 0, 0).
  static QRectF boundsOf(const Display& display);
  /// The visible area when both its origin and size are known, else boundsOf.
  static QRectF visibleBoundsOf(const Display& display);

  /// The display under the mouse; else the first display whose bounds hold the cursor; else
  /// the primary display.
  Display displayForInteraction() const;
  QPointF getCursorPosition() const { return m_screens->cursorPosition(); }
  std::vector<Display> allDisplays() const { return m_screens->allDisplays(); }

  /// Down when icon lies in the lower half of the display's bounds, else up.
  static TrayEdge trayEdgeFor(const Display& display, std::optional<QPointF> icon);
  /// The panel strip between the display's bounds and its visible area on edge.
  static SystemTrayInfo getSystemTray(const Display& display, TrayEdge edge = TrayEdge::up);
  /// The tray window's size: the default size, shrunk to stay kMargin inside the visible area.
  static QSizeF fitToDisplay(const Display& display);
  /// Where the icon is assumed to be when the tray gives no usable bounds: the visible area's
  /// right end, on the display's outer edge.
  static QPointF estimateTrayIconPosition(const Display& display, TrayEdge edge = TrayEdge::up);
  /// Top-left corner of a tray window of size: centred on the icon (or on the estimate when
  /// none is given), kept kMargin inside the visible area, directly under the top panel or
  /// directly above the bottom one. With the icon's bounds known it also stays clear of the
  /// icon, for a tray bar that the desktop does not keep out of the visible area.
  static QPointF calculateWindowPosition(const Display& display, std::optional<QPointF> icon,
                                         QSizeF size,
                                         std::optional<QRectF> iconBounds = std::nullopt);
  /// Top-left corner of a window of size centred in the visible area.
  static QPointF centredPositionOn(const Display& display, QSizeF size);

  /// Centre of extent on centre, clamped kMargin inside [lowEdge, highEdge]; lowEdge itself
  /// when the extent does not fit between the margins.
  static double align(double centre, double highEdge, double lowEdge, double extent);

 private:
  const ScreenInfo* m_screens;
};

}  // namespace meridale
