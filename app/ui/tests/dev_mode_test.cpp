/*
 * Checks the dev-mode switch and the widget that wraps a control meant for it. The switch is one
 * value shared through appDevMode(), so each test has to leave it off again.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "app/ui/dev_mode/dev_mode.h"
#include "app/ui/dev_mode/dev_mode_ui.h"

namespace meridale {
namespace {

TEST(DevMode, TogglingTwiceReturnsToOffAndSaysSoEachTime) {
  ASSERT_FALSE(appDevMode().value());
  qputenv("MERIDALE_LOG", "enabled");
  testing::internal::CaptureStdout();
  toggleDebugMode();
  // Kept for later instead of checked here, because a failure message printed during the capture
  // would end up in the captured text.
  const bool afterOne = appDevMode().value();
  toggleDebugMode();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Toggling dev mode\nToggling dev mode\n");
  qunsetenv("MERIDALE_LOG");
  EXPECT_TRUE(afterOne);
  EXPECT_FALSE(appDevMode().value());
}

TEST(DevModeUI, ShowsNothingInEitherState) {
  QWidget page;
  page.setAutoFillBackground(true);
  QPalette palette;
  palette.setColor(QPalette::Window, Qt::black);
  page.setPalette(palette);
  auto* layout = new QVBoxLayout(&page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* button = new QPushButton("Re-roll");
  auto* wrapper = new DevModeUI(button);
  layout->addWidget(wrapper);
  layout->addStretch();
  page.resize(120, 60);
  page.show();
  // A child of a window not yet shown is invisible anyway, so the visibility check below means
  // something only once the page is up.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));

  for (bool devMode : {false, true}) {
    SCOPED_TRACE(devMode);
    appDevMode() = devMode;
    QCoreApplication::processEvents();
    EXPECT_EQ(wrapper->size(), QSize(0, 0));
    EXPECT_FALSE(button->isVisible());
    const QImage shot = page.grab().toImage();
    bool allBlack = true;
    for (int y = 0; y < shot.height(); ++y)
      for (int x = 0; x < shot.width(); ++x) allBlack &= shot.pixelColor(x, y) == Qt::black;
    // The page is plain black without margins, so a single pixel of another colour betrays
    // something drawn.
    EXPECT_TRUE(allBlack);
  }
  appDevMode() = false;
}

}  // namespace
}  // namespace meridale
