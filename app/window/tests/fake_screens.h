#pragma once

#include "app/window/display.h"

namespace meridale::test {

/// Displays and a cursor that a test sets.
class FakeScreens : public ScreenInfo {
 public:
  std::optional<Display> underCursor;
  std::vector<Display> displays;
  QPointF cursor;

  std::optional<Display> screenUnderCursor() const override { return underCursor; }
  Display primaryDisplay() const override { return displays.at(0); }
  std::vector<Display> allDisplays() const override { return displays; }
  QPointF cursorPosition() const override { return cursor; }
};

/// A display with a full frame and a visible area.
inline Display makeDisplay(const QString& id, QRectF frame, QRectF visible) {
  return Display{.id = id,
                 .name = id,
                 .size = frame.size(),
                 .visiblePosition = visible.topLeft(),
                 .visibleSize = visible.size(),
                 .frame = frame};
}

/// The laptop screen of the examples: 1200 x 825 with a 25 px top panel.
inline Display laptop() {
  return makeDisplay("laptop", QRectF(0, 0, 1200, 825), QRectF(0, 25, 1200, 800));
}

}  // namespace meridale::test
