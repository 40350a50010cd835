// The crawler's pixel judges, on pictures drawn here: they decide what the crawl reports.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPainterPath>

#include "tests/e2e/crawl_pixels.h"

namespace meridale::e2e {
namespace {

QImage filled(QColor colour) {
  QImage image(120, 40, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

// Strokes as thin as a small font's, anti-aliased (the journeys' binary has no fonts).
QImage withText(QColor background, QColor ink) {
  QImage image = filled(background);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(ink, 1.6));
  for (int x = 10; x < 110; x += 7) painter.drawLine(QPointF(x, 12), QPointF(x + 3.5, 28));
  return image;
}

TEST(CrawlPixels, ContrastRatioFollowsRelativeLuminance) {
  EXPECT_NEAR(contrastRatio(qRgb(0, 0, 0), qRgb(255, 255, 255)), 21.0, 0.01);
  EXPECT_NEAR(contrastRatio(qRgb(119, 119, 119), qRgb(255, 255, 255)), 4.48, 0.02);
  EXPECT_DOUBLE_EQ(contrastRatio(qRgb(10, 20, 30), qRgb(10, 20, 30)), 1.0);
}

TEST(CrawlPixels, TextContrastReadsTheInkAgainstTheCommonestColour) {
  const QRect box(0, 0, 120, 40);
  EXPECT_GT(*textContrast(withText(Qt::white, Qt::black), box), 15.0);
  // Near-black on near-black, as an unreadable menu.
  EXPECT_LT(*textContrast(withText(QColor(20, 20, 24), QColor(40, 40, 48)), box), 1.6);
  EXPECT_FALSE(textContrast(filled(Qt::white), box).has_value());
  // One stray pixel is no text.
  QImage speck = filled(Qt::white);
  speck.setPixel(5, 5, qRgb(0, 0, 0));
  EXPECT_FALSE(textContrast(speck, box).has_value());
}

TEST(CrawlPixels, ChangedShareCountsDifferingPixels) {
  QImage a = filled(Qt::white), b = a;
  EXPECT_DOUBLE_EQ(changedShare(a, b), 0.0);
  for (int x = 0; x < 12; ++x) b.setPixel(x, 0, qRgb(0, 0, 0));
  EXPECT_NEAR(changedShare(a, b), 12.0 / (120 * 40), 1e-9);
  EXPECT_DOUBLE_EQ(changedShare(a, b, QRect(0, 10, 120, 30)), 0.0);
  EXPECT_DOUBLE_EQ(changedShare(a, filled(Qt::white).scaled(60, 20)), 1.0);
}

// An arrow as the icon font draws it: a shaft and a head of two strokes.
QImage arrow(bool pointsLeft) {
  QImage image(40, 40, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(Qt::black, 3));
  painter.drawLine(8, 20, 32, 20);
  painter.drawLine(8, 20, 18, 10);
  painter.drawLine(8, 20, 18, 30);
  painter.end();
  return pointsLeft ? image : image.mirrored(true, false);
}

TEST(CrawlPixels, ArrowDirectionFindsTheHead) {
  EXPECT_EQ(arrowDirection(arrow(true), QRect(0, 0, 40, 40)), -1);
  EXPECT_EQ(arrowDirection(arrow(false), QRect(0, 0, 40, 40)), +1);
  EXPECT_EQ(arrowDirection(filled(Qt::white), QRect(0, 0, 40, 40)), 0);
}

}  // namespace
}  // namespace meridale::e2e
