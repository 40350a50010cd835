/*
 * Works out the tray window's size and place from plain display geometry. Everything derives from
 * two rectangles, the full bounds and the visible area, each with a fallback for displays that
 * lack the data. calculateWindowPosition joins the pieces: the icon decides the edge, the icon or
 * an estimate gives the anchor, and align settles the horizontal place. Of the functions here,
 * only displayForInteraction queries the screen service.
 */
#include "app/window/platform_tray_helper.h"

#include <algorithm>
#include <cmath>

#include "app/window/window_constants.h"

namespace meridale {

namespace {

// Left and top inclusive, right and bottom exclusive, so neighbouring displays never both hold
// a point on their shared edge.
bool holds(const QRectF& rect, QPointF point) {
  return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() &&
         point.y() < rect.bottom();
}

}  // namespace

const char* trayEdgeName(TrayEdge edge) {
  switch (edge) {
    case TrayEdge::up:
      return "up";
    case TrayEdge::right:
      return "right";
    case TrayEdge::down:
      return "down";
    case TrayEdge::left:
      return "left";
  }
  // Reached only for a value outside the enumerators, such as one cast from a bad index.
  return "up";
}

QRectF PlatformTrayHelper::boundsOf(const Display& display) {
  if (display.frame) return *display.frame;
  return QRectF(display.visiblePosition.value_or(QPointF(0, 0)), display.size);
}

QRectF PlatformTrayHelper::visibleBoundsOf(const Display& display) {
  if (display.visiblePosition && display.visibleSize)
    return QRectF(*display.visiblePosition, *display.visibleSize);
  return boundsOf(display);
}

Display PlatformTrayHelper::displayForInteraction() const {
  if (auto display = m_screens->screenUnderCursor()) return *display;
  const Display primary = m_screens->primaryDisplay();
  const std::vector<Display> displays = m_screens->allDisplays();
  const QPointF cursor = m_screens->cursorPosition();
  const auto found = std::find_if(displays.begin(), displays.end(), [&](const Display& display) {
    return holds(boundsOf(display), cursor);
  });
  return found != displays.end() ? *found : primary;
}

TrayEdge PlatformTrayHelper::trayEdgeFor(const Display& display, std::optional<QPointF> icon) {
  if (!icon) return TrayEdge::up;
  // An icon exactly on the centre line counts as up, because the comparison is strict.
  return icon->y() > boundsOf(display).center().y() ? TrayEdge::down : TrayEdge::up;
}

SystemTrayInfo PlatformTrayHelper::getSystemTray(const Display& display, TrayEdge edge) {
  const QRectF bounds = boundsOf(display);
  const QRectF visible = visibleBoundsOf(display);
  if (edge == TrayEdge::down) {
    // Bounds ending at 1024 and a visible area ending at 994 give a strip 30 high; without a
    // reserved panel it is 0.
    const double height = std::abs(bounds.bottom() - visible.bottom());
    return {QSizeF(bounds.width(), height), QPointF(visible.left(), visible.bottom()), edge,
            display};
  }
  // Left and right are handled as up, and the returned edge says so.
  const double height = std::abs(visible.top() - bounds.top());
  return {QSizeF(bounds.width(), height), QPointF(visible.left(), visible.top() - height),
          TrayEdge::up, display};
}

QSizeF PlatformTrayHelper::fitToDisplay(const Display& display) {
  const QRectF visible = visibleBoundsOf(display);
  const QSizeF preferred = systemTrayDefaultWindowSize;
  if (visible.width() <= 0 || visible.height() <= 0) return preferred;
  // The margin comes off both sides: a visible width of 300 leaves 284, while 10 would leave -6
  // and is held at 1.
  return QSizeF(std::min(preferred.width(), std::max(visible.width() - 2 * kMargin, 1.0)),
                std::min(preferred.height(), std::max(visible.height() - 2 * kMargin, 1.0)));
}

QPointF PlatformTrayHelper::estimateTrayIconPosition(const Display& display, TrayEdge edge) {
  const QRectF bounds = boundsOf(display);
  const QRectF visible = visibleBoundsOf(display);
  return QPointF(visible.right(), edge == TrayEdge::down ? bounds.bottom() : bounds.top());
}

double PlatformTrayHelper::align(double centre, double highEdge, double lowEdge, double extent) {
  const double upper = highEdge - kMargin - extent;
  const double lower = lowEdge + kMargin;
  // std::clamp requires lower <= upper, so this case must leave first. With an extent of 1 between
  // 0 and 10, upper is 1 and lower is 8, and the result is 0.
  if (upper < lower) return lowEdge;
  // For an extent of 400 between 0 and 1200 the range is 8 to 792: a centre of 600 gives 400, and
  // 1190 gives 990, held at 792.
  return std::clamp(centre - extent / 2, lower, upper);
}

QPointF PlatformTrayHelper::calculateWindowPosition(const Display& display,
                                                    std::optional<QPointF> icon, QSizeF size,
                                                    std::optional<QRectF> iconBounds) {
  const TrayEdge edge = trayEdgeFor(display, icon);
  const QPointF anchor = icon.value_or(estimateTrayIconPosition(display, edge));
  const QRectF visible = visibleBoundsOf(display);
  const double left = align(anchor.x(), visible.right(), visible.left(), size.width());
  // Icon bounds can only push the window further from the panel. With a visible bottom of 800 and
  // a height of 700 the top is 100; an icon top at 772 moves it to 72.
  double top = edge == TrayEdge::down ? visible.bottom() - size.height() : visible.top();
  if (iconBounds && edge == TrayEdge::down)
    top = std::min(top, iconBounds->top() - size.height());
  else if (iconBounds)
    top = std::max(top, iconBounds->bottom());
  return QPointF(left, top);
}

QPointF PlatformTrayHelper::centredPositionOn(const Display& display, QSizeF size) {
  const QRectF visible = visibleBoundsOf(display);
  // Nothing is clamped here, so a size larger than the visible area overhangs it equally on both
  // sides.
  return QPointF(visible.left() + (visible.width() - size.width()) / 2,
                 visible.top() + (visible.height() - size.height()) / 2);
}

}  // namespace meridale
