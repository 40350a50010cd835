/*
 * Checks the tray geometry against numbers worked out by hand. Most tests pass fixed displays to
 * the static functions and compare sizes, strips and corners exactly. The last one runs
 * displayForInteraction over fake screens whose answer and cursor change from case to case.
 */
#include "app/window/platform_tray_helper.h"

#include <gtest/gtest.h>

#include "app/window/tests/fake_screens.h"

namespace meridale {
namespace {

using test::laptop;
using test::makeDisplay;

TEST(PlatformTrayHelperTest, TopPanelStripAndWindowUnderTheIcon) {
  const Display display = laptop();
  const SystemTrayInfo tray = PlatformTrayHelper::getSystemTray(display);
  EXPECT_EQ(tray.rect(), QRectF(0, 0, 1200, 25));
  EXPECT_EQ(tray.edge, TrayEdge::up);
  const QSizeF size = PlatformTrayHelper::fitToDisplay(display);
  // The visible area leaves 1184 by 784 inside the margins, so nothing is shrunk and this is the
  // preferred size itself.
  EXPECT_EQ(size, QSizeF(400, 760));

  struct Case {
    std::optional<double> iconX;
    double left;
  };
  // The left edge may lie between 8 and 1200 - 8 - 400 = 792. An icon at 1000 would put it at 800
  // and one at 10 at -190, so both are clamped. Without an icon the estimate is the right end,
  // 1200, which also ends at 792.
  for (const Case& c :
       {Case{600, 400}, Case{1000, 792}, Case{1190, 792}, Case{10, 8}, Case{std::nullopt, 792}}) {
    const auto icon = c.iconX ? std::optional(QPointF(*c.iconX, 12)) : std::nullopt;
    EXPECT_EQ(PlatformTrayHelper::calculateWindowPosition(display, icon, size), QPointF(c.left, 25))
        << "icon x " << c.iconX.value_or(-1);
  }
}

TEST(PlatformTrayHelperTest, ATrayBarOutsideTheWorkAreaStaysUncovered) {
  // A 28 px bar at the top (or bottom) that the desktop leaves inside the visible area.
  const Display display = makeDisplay("bar", QRectF(0, 0, 1280, 800), QRectF(0, 0, 1280, 800));
  const QSizeF size(400, 700);
  // 1266 - 200 = 1066 lies beyond the limit of 1280 - 8 - 400 = 872. The visible top is 0, so the
  // icon's bottom at 28 decides the height.
  EXPECT_EQ(PlatformTrayHelper::calculateWindowPosition(display, QPointF(1266, 14), size,
                                                        QRectF(1252, 0, 28, 28)),
            QPointF(872, 28));
  // An icon y of 786 is below the centre at 400, so the window opens upwards: 800 - 700 = 100,
  // raised to 772 - 700 = 72 to clear the icon.
  EXPECT_EQ(PlatformTrayHelper::calculateWindowPosition(display, QPointF(1266, 786), size,
                                                        QRectF(1252, 772, 28, 28)),
            QPointF(872, 72));
  // Under a reserved panel the visible top already lies below the icon.
  EXPECT_EQ(PlatformTrayHelper::calculateWindowPosition(test::laptop(), QPointF(600, 12),
                                                        {400, 760}, QRectF(588, 0, 24, 24)),
            QPointF(400, 25));
}

TEST(PlatformTrayHelperTest, NarrowAndEmptyVisibleAreas) {
  struct Case {
    double visibleWidth;
    QSizeF size;
    double left;
  };
  // Width 300 leaves 284, which fits exactly with both limits at 8. Width 10 leaves the minimum of
  // 1, which does not fit between the margins, so the left edge 0 is used. Width 0 keeps the
  // default size.
  for (const Case& c : {Case{300, {284, 760}, 8}, Case{10, {1, 760}, 0}, Case{0, {400, 760}, 0}}) {
    const Display display =
        makeDisplay("narrow", QRectF(0, 0, 1200, 825), QRectF(0, 25, c.visibleWidth, 800));
    const QSizeF size = PlatformTrayHelper::fitToDisplay(display);
    EXPECT_EQ(size, c.size) << "visible width " << c.visibleWidth;
    // With an empty area only the size is checked, so that case's left value is not used.
    if (c.visibleWidth <= 0) continue;
    // Wherever the icon is, the narrow area decides.
    for (double iconX : {0.0, 150.0, 1190.0})
      EXPECT_EQ(PlatformTrayHelper::calculateWindowPosition(display, QPointF(iconX, 5), size).x(),
                c.left)
          << "visible width " << c.visibleWidth << ", icon x " << iconX;
  }
}

TEST(PlatformTrayHelperTest, MissingFrameOrVisibleOrigin) {
  Display noFrame = laptop();
  noFrame.frame.reset();
  // The full size is placed at the visible origin, so the bounds start at 25 as the visible area
  // does, and no strip remains between them.
  EXPECT_EQ(PlatformTrayHelper::boundsOf(noFrame), QRectF(0, 25, 1200, 825));
  EXPECT_EQ(PlatformTrayHelper::getSystemTray(noFrame).size.height(), 0);
  EXPECT_EQ(PlatformTrayHelper::estimateTrayIconPosition(noFrame), QPointF(1200, 25));

  Display bare{.id = "bare", .size = QSizeF(800, 600)};
  EXPECT_EQ(PlatformTrayHelper::boundsOf(bare), QRectF(0, 0, 800, 600));
  EXPECT_EQ(PlatformTrayHelper::visibleBoundsOf(bare), QRectF(0, 0, 800, 600));
}

TEST(PlatformTrayHelperTest, BottomPanelOpensAboveTheIcon) {
  // A 30 px panel along the bottom of a display to the right of another.
  const Display display =
      makeDisplay("right", QRectF(1920, 0, 1280, 1024), QRectF(1920, 0, 1280, 994));
  const QPointF icon(2500, 1009);
  // The display's centre is at y 512, and the icon at 1009 lies below it.
  EXPECT_EQ(PlatformTrayHelper::trayEdgeFor(display, icon), TrayEdge::down);
  const SystemTrayInfo tray = PlatformTrayHelper::getSystemTray(display, TrayEdge::down);
  EXPECT_EQ(tray.rect(), QRectF(1920, 994, 1280, 30));
  const QSizeF size = PlatformTrayHelper::fitToDisplay(display);
  // 2500 - 200 = 2300 is within the limits, and the window's bottom rests on the visible bottom at
  // 994.
  EXPECT_EQ(PlatformTrayHelper::calculateWindowPosition(display, icon, size),
            QPointF(2300, 994 - 760));
  // Near the far right it stops at the margin, as under a top panel.
  EXPECT_EQ(PlatformTrayHelper::calculateWindowPosition(display, QPointF(3195, 1009), size).x(),
            1920 + 1280 - 8 - 400);
}

TEST(PlatformTrayHelperTest, CentresInTheVisibleArea) {
  // (1200 - 400) / 2 = 400 across, and 25 + (800 - 760) / 2 = 45 down.
  EXPECT_EQ(PlatformTrayHelper::centredPositionOn(laptop(), QSizeF(400, 760)), QPointF(400, 45));
}

TEST(PlatformTrayHelperTest, DisplayForInteraction) {
  test::FakeScreens screens;
  const Display left = makeDisplay("left", QRectF(0, 0, 1000, 800), QRectF(0, 25, 1000, 775));
  const Display right =
      makeDisplay("right", QRectF(1000, 0, 1000, 800), QRectF(1000, 0, 1000, 800));
  // The fake's primary display is the first entry, so left is the fallback when no bounds hold the
  // cursor.
  screens.displays = {left, right};
  const PlatformTrayHelper helper(screens);

  struct Case {
    const char* what;
    std::optional<Display> underCursor;
    QPointF cursor;
    QString expected;
  };
  // In the first case the cursor is over left, so the answer right shows that the service is
  // preferred to the bounds search. At x 1000 left no longer holds the point, because right edges
  // are exclusive.
  for (const Case& c : {Case{"service answers", right, {10, 10}, "right"},
                        Case{"inside the second", std::nullopt, {1500, 10}, "right"},
                        Case{"shared edge is the right one's", std::nullopt, {1000, 0}, "right"},
                        Case{"off every display", std::nullopt, {5000, 5000}, "left"}}) {
    // The helper keeps a pointer to screens, so these changes reach it without building a new one.
    screens.underCursor = c.underCursor;
    screens.cursor = c.cursor;
    EXPECT_EQ(helper.displayForInteraction().id, c.expected) << c.what;
  }
}

}  // namespace
}  // namespace meridale
