#pragma once

#include <QImage>
#include <QString>

#include "tests/support/test_environment.h"

namespace meridale::test {

// Saves a screenshot to the temporary root, or to MERIDALE_SCREENSHOT_DIR for a look by eye.
inline void saveScreenshot(const QImage& image, const QString& name) {
  const QString dir = qEnvironmentVariable("MERIDALE_SCREENSHOT_DIR", tempRoot());
  image.save(dir + "/" + name + ".png");
}

}  // namespace meridale::test
