#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "app/ui/kit/decoration.h"
#include "app/ui/kit/shapes.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

Decoration card() {
  Decoration d;
  d.shape = Decoration::Shape::roundedSuperellipse;
  d.radii = {16, 16, 16, 16};
  d.gradient = Decoration::Gradient{{0.5, 0}, {0.5, 1}, {QColor(0xff8040), QColor(0x4060ff)}, {}};
  d.border = Decoration::Border{QColor(Qt::white), 2, Decoration::BorderPosition::inside};
  d.shadows = {{QColor(0, 0, 0, 160), {0, 6}, 12, 0}};
  return d;
}

TEST(PaintKitTest, SuperellipseCardWithGradientBorderAndShadow) {
  QImage image(240, 200, QImage::Format_ARGB32);
  image.fill(QColor(0xeeeeee));
  QPainter p(&image);
  card().paint(p, QRectF(20, 20, 200, 140));
  p.end();
  image.save(qEnvironmentVariable("MERIDALE_SCREENSHOT_DIR", test::tempRoot()) + "/card.png");

  const QColor top = image.pixelColor(120, 30), bottom = image.pixelColor(120, 150);
  EXPECT_GT(top.red(), top.blue());                         // gradient starts orange
  EXPECT_GT(bottom.blue(), bottom.red());                   // and ends blue
  EXPECT_EQ(image.pixelColor(120, 21), QColor(Qt::white));  // inside border
  const QColor corner = image.pixelColor(21, 21);           // cut away: only grey shadow there
  EXPECT_TRUE(corner.red() == corner.green() && corner.green() == corner.blue());
  // The shadow darkens below the card and fades with distance.
  const int justBelow = image.pixelColor(120, 166).lightness();
  const int further = image.pixelColor(120, 180).lightness();
  EXPECT_LT(justBelow, further);
  EXPECT_LT(justBelow, 0xee);
  EXPECT_EQ(image.pixelColor(120, 199), QColor(0xeeeeee));
}

TEST(PaintKitTest, SuperellipseCornerEasesFartherThanACircle) {
  const QRectF box(0, 0, 100, 100);
  const CornerRadii r{20, 20, 20, 20};
  const auto squircle = Shapes::roundedSuperellipse(box, r);
  const auto rounded = Shapes::roundedRect(box, r);
  // Near the top edge 15 px in, the circle is nearly straight; the superellipse not yet.
  EXPECT_TRUE(rounded.contains(QPointF(15, 1.0)));
  EXPECT_FALSE(squircle.contains(QPointF(15, 1.0)));
  EXPECT_TRUE(squircle.contains(QPointF(50, 0.3)));
}

TEST(PaintKitTest, SquareCornersStaySquare) {
  const QRectF box(0, 0, 100, 40);
  const QPainterPath square = Shapes::roundedRect(box, {});
  EXPECT_EQ(square.boundingRect(), box);
  EXPECT_TRUE(square.contains(QPointF(0.5, 0.5)));
  EXPECT_TRUE(square.contains(QPointF(99.5, 39.5)));
  // Square on the left only: those two corners are filled, the right ones cut.
  const QPainterPath half = Shapes::roundedRect(box, {0, 12, 12, 0});
  EXPECT_TRUE(half.contains(QPointF(0.5, 0.5)));
  EXPECT_TRUE(half.contains(QPointF(0.5, 39.5)));
  EXPECT_FALSE(half.contains(QPointF(99.5, 0.5)));
  EXPECT_FALSE(half.contains(QPointF(99.5, 39.5)));
}

TEST(PaintKitTest, LerpBlendsAndFadesInMissingParts) {
  Decoration plain;
  plain.color = QColor(0, 0, 0);
  Decoration rich = card();
  rich.color = QColor(200, 100, 0);
  const Decoration half = Decoration::lerp(plain, rich, 0.5);
  EXPECT_EQ(half.color, QColor(100, 50, 0));
  EXPECT_DOUBLE_EQ(half.radii.topLeft, 8);
  ASSERT_TRUE(half.border);
  EXPECT_NEAR(half.border->color.alphaF(), 0.5, 0.01);
  ASSERT_EQ(half.shadows.size(), 1);
  EXPECT_NEAR(half.shadows[0].color.alpha(), 80, 1);
  EXPECT_EQ(Decoration::lerp(plain, rich, 0.0).color, plain.color);
  EXPECT_EQ(Decoration::lerp(plain, rich, 1.0).shape, rich.shape);
}

}  // namespace
}  // namespace meridale
