/*
 * Paints small widgets through a TransformEffect and reads single pixels of the grabbed image to
 * check clipping, opacity, movement and scaling. Fill gives a solid red source, so another colour
 * inside the box comes from the effect or from the root behind it.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <QTest>

#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {
namespace {

class Fill : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::red); }
};

TEST(TransformEffectTest, ClipsChildrenWithAntialiasingAndMovesThem) {
  QWidget root;
  root.setAutoFillBackground(true);
  QPalette p = root.palette();
  p.setColor(QPalette::Window, Qt::white);
  root.setPalette(p);
  root.resize(100, 100);
  auto* box = new Fill(&root);
  box->setGeometry(10, 10, 60, 60);
  auto* effect = new TransformEffect(box);
  box->setGraphicsEffect(effect);
  TransformEffect::Values v;
  v.clip = true;
  // The top left arc is centred at (30, 30) in the root. The centre of pixel (11, 11) is about 26
  // away from it, beyond the radius of 20, so the root's white must show there.
  v.clipRadii = {20, 20, 20, 20};
  effect->setValues(v);
  QImage shot = root.grab().toImage();
  EXPECT_EQ(shot.pixelColor(11, 11), QColor(Qt::white));  // corner cut away
  EXPECT_EQ(shot.pixelColor(40, 40), QColor(Qt::red));
  // Somewhere along the curve the edge blends red into white.
  bool blended = false;
  // The diagonal crosses the arc near 30 − 20/√2 ≈ 15.9. White and red both have a red channel of
  // 255, so a green value strictly between 0 and 255 marks a blended pixel.
  for (int i = 10; i < 30 && !blended; ++i) {
    const QColor c = shot.pixelColor(i, i);
    blended = c.red() == 255 && c.green() > 0 && c.green() < 255;
  }
  EXPECT_TRUE(blended);

  v.clip = false;
  // The box now covers x from 30 to 90, which uncovers x = 15 and reaches x = 80, outside its old
  // place.
  v.translation = QPointF(20, 0);
  v.opacity = 0.5;
  effect->setValues(v);
  shot = root.grab().toImage();
  EXPECT_EQ(shot.pixelColor(15, 40), QColor(Qt::white));  // moved away
  const QColor half = shot.pixelColor(80, 40);
  EXPECT_NEAR(half.green(), 128, 2);  // half-transparent red over white
}

TEST(TransformEffectTest, ScaledChildIsPaintedWholeFarFromItsParentsOrigin) {
  QWidget root;
  root.resize(400, 100);
  auto* box = new Fill(&root);
  box->setGeometry(300, 10, 80, 60);
  root.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  auto* effect = new TransformEffect(box);
  box->setGraphicsEffect(effect);
  TransformEffect::Values v;
  v.scale = 0.9;
  v.scaleOrigin = QPointF(40, 30);
  effect->setValues(v);
  // The parent clips its repaint to the effect's bounds in its own coordinates.
  EXPECT_EQ(effect->boundingRectFor(QRectF(300, 10, 80, 60)), QRectF(304, 13, 72, 54));
  // Scaling the parent's coordinates about (40, 30) directly would give bounds from 274 to 346 and
  // cut off the pixel at x = 372.
  const QImage shot = root.grab().toImage();
  EXPECT_EQ(shot.pixelColor(372, 40), QColor(Qt::red));
}

}  // namespace
}  // namespace meridale
