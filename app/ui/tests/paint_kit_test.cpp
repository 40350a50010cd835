/*
 * Checks painted pixels, path geometry and blended decorations against values worked out by hand
 * or by a second, plainer routine. The blur test runs ShadowCache::blurAlpha and blurredByTurning
 * on the same images and demands equal pixels. The decoration from card() is painted into an image
 * for colour probes and serves again as the far end of the lerp test. The shape tests ask the
 * paths whether chosen points lie inside.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/ui/kit/decoration.h"
#include "app/ui/kit/shadow_cache.h"
#include "app/ui/kit/shapes.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

// The numbers here fix the probes below: a changed border width moves the white pixel expected at
// y 21, and changed radii or shadow alpha move the halves expected from lerp.
Decoration card() {
  Decoration d;
  d.shape = Decoration::Shape::roundedSuperellipse;
  d.radii = {16, 16, 16, 16};
  d.gradient = Decoration::Gradient{{0.5, 0}, {0.5, 1}, {QColor(0xff8040), QColor(0x4060ff)}, {}};
  d.border = Decoration::Border{QColor(Qt::white), 2, Decoration::BorderPosition::inside};
  d.shadows = {{QColor(0, 0, 0, 160), {0, 6}, 12, 0}};
  return d;
}

// The blur as first written: three box passes along the rows, the plane turned, three more.
std::vector<int> blurredByTurning(const QImage& image, double sigma) {
  int w = image.width(), h = image.height();
  std::vector<int> plane;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) plane.push_back(qAlpha(image.pixel(x, y)));
  // Three boxes of width 2r+1 have a variance of ((2r+1)^2 - 1) / 4; setting that to sigma squared
  // and solving gives r. Sigma 3 gives (sqrt(37) - 1) / 2 = 2.54, rounded to 3; sigma 0.5 gives
  // 0.21, which the lower bound lifts to 1.
  const int r = std::max(1, int(std::lround((std::sqrt(4.0 * sigma * sigma + 1.0) - 1) / 2)));
  const auto rows = [&] {
    for (int y = 0; y < h; ++y) {
      int* line = plane.data() + y * w;
      // Results go to a separate line because the running sum still has to subtract unblurred
      // values up to r places behind x.
      std::vector<int> out(w);
      int sum = 0;
      // Places beyond an edge repeat the edge pixel, so a line one pixel long sums 2r+1 copies of
      // it and keeps its level.
      for (int x = -r; x <= r; ++x) sum += line[std::clamp(x, 0, w - 1)];
      for (int x = 0; x < w; ++x) {
        // The remainder is dropped in each pass, so the number and order of passes show in the
        // exact levels compared.
        out[x] = sum / (2 * r + 1);
        sum += line[std::min(x + r + 1, w - 1)] - line[std::max(x - r, 0)];
      }
      std::copy(out.begin(), out.end(), line);
    }
  };
  // Swaps w and h along with the pixels, so rows(), which captures both by reference, then runs
  // along the former columns. A second turn restores the layout.
  const auto turn = [&] {
    std::vector<int> turned(plane.size());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) turned[x * h + y] = plane[y * w + x];
    plane = turned;
    std::swap(w, h);
  };
  for (int pass = 0; pass < 3; ++pass) rows();
  turn();
  for (int pass = 0; pass < 3; ++pass) rows();
  turn();
  return plane;
}

TEST(PaintKitTest, BlurIsThreeBoxPassesEachWayToTheLevel) {
  // Glyph-like strokes near the edges, noise, and planes one pixel wide or tall.
  QImage strokes(61, 23, QImage::Format_ARGB32_Premultiplied);
  strokes.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the image is copied and read. The bar 3.5 pixels
    // wide leaves a partly covered column at x = 3.
    QPainter p(&strokes);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(QFont("Inter", 20));
    p.drawText(strokes.rect(), Qt::AlignCenter, "12:45");
    p.fillRect(QRectF(0, 0, 3.5, 23), Qt::black);
  }
  QImage noise(40, 33, QImage::Format_ARGB32_Premultiplied);
  // A fixed seed gives the same noise on each run.
  QRandomGenerator random(7);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x)
      noise.setPixel(x, y, qRgba(0, 0, 0, random.bounded(256)));
  QImage column(1, 17, QImage::Format_ARGB32_Premultiplied), row(17, 1, column.format());
  column.fill(Qt::black);
  row.fill(QColor(0, 0, 0, 200));
  for (const QImage& image : {strokes, noise, column, row})
    for (const double sigma : {0.5, 1.5, 3.0, 7.2}) {
      QImage blurred = image.copy();
      ShadowCache::blurAlpha(blurred, sigma);
      const std::vector<int> expected = blurredByTurning(image, sigma);
      // Counted instead of expected pixel by pixel, so a wrong blur reports one failure for each
      // image and sigma.
      int mismatches = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          mismatches += blurred.pixel(x, y) != qRgba(0, 0, 0, expected[y * image.width() + x]);
      EXPECT_EQ(mismatches, 0) << image.width() << "x" << image.height() << " sigma " << sigma;
    }
}

TEST(PaintKitTest, SuperellipseCardWithGradientBorderAndShadow) {
  QImage image(240, 200, QImage::Format_ARGB32);
  image.fill(QColor(0xeeeeee));
  QPainter p(&image);
  // The box spans x 20 to 220 and y 20 to 160. The probes at y 166, 180 and 199 therefore lie 6,
  // 20 and 39 pixels below the card, the last one past the reach of the shadow.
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
  // The circle's centre is (20, 20), and (15, 1) lies sqrt(25 + 361) = 19.6 from it, just inside
  // the radius of 20.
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
  // The corner's centre is (88, 12), so this point is about 16.3 away, beyond the radius of 12.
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
  // The plain side has no border or shadow, so at 0.5 the rich side's parts appear at half alpha:
  // 160 becomes 80 for the shadow.
  ASSERT_TRUE(half.border);
  EXPECT_NEAR(half.border->color.alphaF(), 0.5, 0.01);
  ASSERT_EQ(half.shadows.size(), 1);
  EXPECT_NEAR(half.shadows[0].color.alpha(), 80, 1);
  EXPECT_EQ(Decoration::lerp(plain, rich, 0.0).color, plain.color);
  EXPECT_EQ(Decoration::lerp(plain, rich, 1.0).shape, rich.shape);
}

}  // namespace
}  // namespace meridale
