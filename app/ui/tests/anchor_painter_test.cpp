#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cmath>

#include "app/ui/anchored_overlay/anchor_painter.h"
#include "app/ui/tests/screenshot.h"

namespace meridale {
namespace {

AnchorPainter painterFor(AnchorEdge edge, std::optional<double> offset = {}, double radius = 16) {
  AnchorPainter p;
  p.anchorEdge = edge;
  p.anchorOffset = offset;
  p.borderRadius = radius;
  p.color = Qt::white;
  p.shadows = AnchorPainter::defaultShadows();
  return p;
}

TEST(AnchorPainterTest, ArrowRectangleAlongTheEdge) {
  const QSizeF size(300, 200);
  struct Case {
    AnchorEdge edge;
    std::optional<double> offset;
    QRectF rect;
  };
  const Case cases[] = {
      {AnchorEdge::top, {}, {144.5, -7, 11, 7}},     // centred
      {AnchorEdge::top, 0.0, {16, -7, 11, 7}},       // clear of the corner
      {AnchorEdge::top, -20.0, {242, -7, 11, 7}},    // counted back from the end
      {AnchorEdge::top, 1000.0, {273, -7, 11, 7}},   // held at E - r - 11
      {AnchorEdge::bottom, 50.0, {50, 193, 11, 7}},  // inside, drawn down from the edge
      {AnchorEdge::left, {}, {-7, 94.5, 7, 11}},     // along the height
      {AnchorEdge::right, 20.0, {300, 20, 7, 11}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(painterFor(c.edge, c.offset).getAnchorRect(size), c.rect)
        << int(c.edge) << " " << c.offset.value_or(-1);
  }
}

TEST(AnchorPainterTest, OutlineTakesInTheArrowTip) {
  const QRectF body(0, 0, 300, 200);
  const struct {
    AnchorEdge edge;
    QPointF tip;
  } tips[] = {{AnchorEdge::top, {150, -6}},
              {AnchorEdge::bottom, {150, 206}},
              {AnchorEdge::left, {-6, 100}},
              {AnchorEdge::right, {306, 100}}};
  for (const auto& t : tips) {
    const QPainterPath outer = painterFor(t.edge).getOuterPath(body);
    EXPECT_TRUE(outer.contains(t.tip)) << int(t.edge);
    EXPECT_TRUE(outer.contains(QPointF(150, 100)));
    EXPECT_FALSE(outer.contains(QPointF(1, 1)));  // a rounded corner
  }
}

TEST(AnchorPainterTest, BorderedArrowSitsLowerOnlyOnTheTopEdge) {
  for (AnchorEdge edge : {AnchorEdge::top, AnchorEdge::bottom, AnchorEdge::left}) {
    AnchorPainter p = painterFor(edge);
    p.border = BorderSide{Qt::black, 1};
    const QRectF outer = p.getAnchorPath({300, 200}).boundingRect();
    const QRectF inner = p.getAnchorPath({300, 200}, true).boundingRect();
    // Compared at the tip: the inner path also has a tab reaching into the body.
    const double shift = edge == AnchorEdge::top      ? inner.top() - outer.top() - 0.7
                         : edge == AnchorEdge::bottom ? inner.bottom() - outer.bottom()
                                                      : inner.left() - outer.left();
    EXPECT_NEAR(shift, 0.0, 1e-9) << int(edge);
  }
}

TEST(AnchorPainterTest, SquareCornersGiveAFiniteOutline) {
  AnchorPainter p = painterFor(AnchorEdge::top, {}, 0);
  p.border = BorderSide{Qt::black, 1};
  const QRectF bounds = p.getInnerPath(QRectF(0, 0, 100, 60)).boundingRect();
  EXPECT_TRUE(std::isfinite(bounds.width()) && std::isfinite(bounds.height()));
  // Half the border inside the body, so the stroke ends on its edge.
  EXPECT_NEAR(bounds.left(), 0.5, 1e-9);
  EXPECT_NEAR(bounds.bottom(), 59.5, 1e-9);
}

TEST(AnchorPainterTest, EmptySizeDrawsNothing) {
  QImage image(80, 80, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.translate(40, 40);
  painterFor(AnchorEdge::top).paint(painter, QSizeF(0, 0));
  painter.end();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ASSERT_EQ(qAlpha(image.pixel(x, y)), 0);
}

TEST(AnchorPainterTest, PaintsAnArrowOnEachEdge) {
  QImage image(560, 200, QImage::Format_ARGB32);
  image.fill(QColor(0xe8e8e8));
  QPainter painter(&image);
  const QSizeF body(100, 80);
  const AnchorEdge edges[] = {AnchorEdge::top, AnchorEdge::bottom, AnchorEdge::left,
                              AnchorEdge::right};
  for (int i = 0; i < 4; ++i) {
    AnchorPainter p = painterFor(edges[i], {}, 16);
    if (i == 0) p.border = BorderSide{QColor(0x3060c0), 1};
    painter.save();
    painter.translate(30 + i * 135, 60);
    p.paint(painter, body);
    painter.restore();
  }
  painter.end();
  test::saveScreenshot(image, "anchor_painter_edges");
  // The bordered arrow, enlarged to check the outline runs round it without a seam.
  test::saveScreenshot(image.copy(60, 45, 50, 30).scaled(300, 180), "anchor_painter_border_zoom");

  // Each arrow's tip is filled, the space beside it is not.
  EXPECT_EQ(image.pixelColor(80, 56), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(165 + 50, 60 + 83), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(300 - 3, 60 + 40), QColor(Qt::white));
  EXPECT_EQ(image.pixelColor(435 + 103, 60 + 40), QColor(Qt::white));
  EXPECT_NE(image.pixelColor(165 + 20, 60 + 83), QColor(Qt::white));
  // The shadow darkens the page just outside the body, with no offset: on both sides.
  EXPECT_LT(image.pixelColor(165 + 50, 60 - 2).lightness(), 0xe8);
  EXPECT_LT(image.pixelColor(165 + 103, 60 + 40).lightness(), 0xe8);
  EXPECT_EQ(image.pixelColor(10, 190), QColor(0xe8e8e8));
}

}  // namespace
}  // namespace meridale
