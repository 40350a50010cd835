#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>
#include <cstdlib>

#include "tests/support/test_environment.h"

namespace meridale::test {

// Saves a screenshot to the temporary root, or to MERIDALE_SCREENSHOT_DIR for a look by eye.
inline void saveScreenshot(const QImage& image, const QString& name) {
  const QString dir = qEnvironmentVariable("MERIDALE_SCREENSHOT_DIR", tempRoot());
  image.save(dir + "/" + name + ".png");
}

// Where `widget` lies in `image`, a grab of `window`, in the image's own pixels.
inline QRect areaIn(const QImage& image, const QWidget& window, const QWidget& widget) {
  const double ratio = image.devicePixelRatio();
  const QRectF logical(widget.mapTo(&window, QPoint(0, 0)), widget.size());
  return QRectF(logical.topLeft() * ratio, logical.size() * ratio).toRect() & image.rect();
}

// The share of the pixels of `area` that differ from `background` by more than anti-aliasing's
// faint edges: what is drawn there, from 0 (nothing) to 1.
inline double inkShare(const QImage& image, const QRect& area, const QColor& background) {
  const QRect inside = area & image.rect();
  if (inside.isEmpty()) return 0;
  int inked = 0;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
              std::abs(c.blue() - background.blue()) >
          96)
        ++inked;
    }
  return double(inked) / (inside.width() * inside.height());
}

// The screenshot shows `widget` drawn over `background`: it lies inside the image and at least
// `minShare` of its area carries ink.
inline ::testing::AssertionResult showsInk(const QImage& image, const QWidget& window,
                                           const QWidget* widget, const QColor& background,
                                           double minShare = 0.02) {
  if (!widget) return ::testing::AssertionFailure() << "no such widget";
  if (!widget->isVisible()) return ::testing::AssertionFailure() << "the widget is hidden";
  const QRect area = areaIn(image, window, *widget);
  const double share = inkShare(image, area, background);
  if (share >= minShare) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "only " << share << " of " << area.width() << "x" << area.height() << " at " << area.x()
         << "," << area.y() << " is drawn";
}

// The pixel at `point` (in the window's coordinates) of `image`, a grab of that window.
inline QColor pixelAt(const QImage& image, QPoint point) {
  return image.pixelColor((QPointF(point) * image.devicePixelRatio()).toPoint());
}

}  // namespace meridale::test
