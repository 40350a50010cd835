/*
 * Copies Qt's screen data into plain Display values, so a result stays usable after its QScreen is
 * gone. Lookups that find a screen convert it through displayOf.
 */
#include "app/window/display.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace meridale {

Display displayOf(const QScreen& screen) {
  const QRect frame = screen.geometry();
  const QRect visible = screen.availableGeometry();
  // A screen that reports no serial number is identified by its name instead.
  return Display{.id = screen.serialNumber().isEmpty() ? screen.name() : screen.serialNumber(),
                 .name = screen.name(),
                 .size = frame.size(),
                 .visiblePosition = QPointF(visible.topLeft()),
                 .visibleSize = QSizeF(visible.size()),
                 .scaleFactor = screen.devicePixelRatio(),
                 .frame = QRectF(frame)};
}

std::optional<Display> QtScreenInfo::screenUnderCursor() const {
  const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
  // screenAt returns null when the cursor is on no screen, such as in the gap beside a shorter
  // monitor.
  if (!screen) return std::nullopt;
  return displayOf(*screen);
}

Display QtScreenInfo::primaryDisplay() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // A session without any screen still gets a usable answer: the default window fits it.
  if (!screen) return Display{.size = QSizeF(1280, 800)};
  return displayOf(*screen);
}

std::vector<Display> QtScreenInfo::allDisplays() const {
  std::vector<Display> displays;
  for (const QScreen* screen : QGuiApplication::screens()) displays.push_back(displayOf(*screen));
  return displays;
}

QPointF QtScreenInfo::cursorPosition() const { return QCursor::pos(); }

}  // namespace meridale
