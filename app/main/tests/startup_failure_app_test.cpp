#include "app/main/startup_failure_app.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBrowser>

#include "app/ui/elements/focus_visibility.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

// Renders the screen at the default window size with a fixed font, saves it and returns it.
QImage render(StartupFailureApp& screen, const char* file) {
  screen.resize(400, 760);
  screen.show();
  EXPECT_TRUE(QTest::qWaitForWindowExposed(&screen));
  const QImage shot = screen.grab().toImage();
  shot.save(qEnvironmentVariable("MERIDALE_SCREENSHOT_DIR", test::tempRoot()) + "/" + file);
  return shot;
}

// The bounding box of the pixels close to `color`.
QRect areaOf(const QImage& image, QColor color) {
  QRect area;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (qAbs(c.red() - color.red()) + qAbs(c.green() - color.green()) +
              qAbs(c.blue() - color.blue()) <
          24)
        area |= QRect(x, y, 1, 1);
    }
  return area;
}

// The bounding box of the pixels of `box` that stand out from `background`, faint edges too.
QRect inkIn(const QImage& image, const QRect& box, QColor background) {
  QRect area;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
              qAbs(c.blue() - background.blue()) >
          48)
        area |= QRect(x, y, 1, 1);
    }
  return area;
}

class StartupFailureAppTest : public ::testing::Test {
 protected:
  // Pointer mode: an earlier test in the process may have left keyboard focus showing, and the
  // ring around the focused error would read as the title's white here.
  StartupFailureAppTest()
      : previousFont(QApplication::font()), previousMode(FocusVisibility::instance().mode()) {
    QApplication::setFont(QFont("DejaVu Sans"));
    FocusVisibility::instance().setMode(FocusVisibility::Mode::touch);
  }
  ~StartupFailureAppTest() override {
    QApplication::setFont(previousFont);
    FocusVisibility::instance().setMode(previousMode);
  }
  QFont previousFont;
  FocusVisibility::Mode previousMode;
};

TEST_F(StartupFailureAppTest, ShowsIconTitleExplanationAndErrorInAColumn) {
  StartupFailureApp screen("Box \"general\" is locked by another process.");
  const QImage shot = render(screen, "startup_failure.png");
  EXPECT_EQ(shot.pixelColor(5, 5), QColor("#101014"));

  const QRect icon = areaOf(shot, QColor("#FF6B6B"));
  const QRect title = areaOf(shot, Qt::white);
  const QRect error = areaOf(shot, QColor("#FFB4B4"));
  ASSERT_TRUE(icon.isValid() && title.isValid() && error.isValid());
  // Start-aligned at the 24 px margin, stacked icon, title, error, centred as a column.
  EXPECT_NEAR(icon.left(), 24, 4);
  EXPECT_LE(icon.width(), 48);
  EXPECT_NEAR(title.left(), 24, 3);
  EXPECT_NEAR(error.left(), 24, 3);
  EXPECT_LT(icon.bottom(), title.top());
  EXPECT_LT(title.bottom(), error.top());
  EXPECT_NEAR(icon.top(), shot.height() - error.bottom(), 40);
  // A short error is shown whole, without scrolling.
  EXPECT_EQ(screen.findChild<QTextBrowser*>()->verticalScrollBar()->maximum(), 0);

  const auto labels = screen.findChildren<QLabel*>();
  QStringList texts;
  for (const QLabel* label : labels) texts << label->text();
  EXPECT_TRUE(texts.contains("Meridale couldn't start"));
  EXPECT_TRUE(texts.contains(
      "Initialization failed before the app could load. The error is below and in the logs."));
}

// In keyboard mode the focused error wears the ring; the ring must run clear of the glyphs on
// either side, while the text stays in line with the column's edge.
TEST_F(StartupFailureAppTest, TheFocusRingRunsClearOfTheErrorInBothDirections) {
  const struct {
    Qt::LayoutDirection direction;
    const char* error;
    const char* file;
  } cases[] = {
      {Qt::LeftToRight, "Box \"general\" is locked by another process.",
       "startup_failure_ring.png"},
      {Qt::RightToLeft,
       "\u062A\u0639\u0630\u0651\u0631 \u0641\u062A\u062D "
       "\u0627\u0644\u0635\u0646\u062F\u0648\u0642",
       "startup_failure_ring_rtl.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    StartupFailureApp screen(QString::fromUtf8(c.error));
    screen.setLayoutDirection(c.direction);
    auto* text = screen.findChild<QTextBrowser*>();
    ASSERT_NE(text, nullptr);
    // The glyphs without the ring, which would hide those it covers.
    const QRect glyphs = inkIn(render(screen, c.file), text->geometry(), QColor("#101014"));
    FocusVisibility::instance().setMode(FocusVisibility::Mode::traditional);
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    text->clearFocus();
    text->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(text->hasFocus());
    const QImage shot = render(screen, c.file);
    FocusVisibility::instance().setMode(FocusVisibility::Mode::touch);
    const QRect box = text->geometry();
    // The ring is white; the title above lies outside the text's box.
    const QRect ring = areaOf(shot.copy(box), Qt::white).translated(box.topLeft());
    ASSERT_TRUE(ring.isValid() && glyphs.isValid());
    // Inside the ring's two pixels and its one-pixel halo, with a pixel to spare.
    EXPECT_TRUE(ring.adjusted(4, 4, -4, -4).contains(glyphs))
        << "ring " << ring.x() << "," << ring.y() << " " << ring.width() << "x" << ring.height()
        << ", glyphs " << glyphs.x() << "," << glyphs.y() << " " << glyphs.width() << "x"
        << glyphs.height();
    if (c.direction == Qt::LeftToRight)
      EXPECT_NEAR(glyphs.left(), 24, 3);
    else
      EXPECT_NEAR(glyphs.right(), shot.width() - 1 - 24, 3);
  }
}

TEST_F(StartupFailureAppTest, LongErrorScrollsAndKeepsItsMarkupAsText) {
  QString error = "<b>not bold</b>\n";
  for (int i = 0; i < 80; ++i) error += QString("frame %1: a long stack line\n").arg(i);
  StartupFailureApp screen(error);
  const QImage shot = render(screen, "startup_failure_long.png");
  auto* text = screen.findChild<QTextBrowser*>();
  ASSERT_NE(text, nullptr);
  EXPECT_GT(text->verticalScrollBar()->maximum(), 0);
  // The column still fits the window: the title stays in view.
  EXPECT_TRUE(areaOf(shot, Qt::white).isValid());
  EXPECT_TRUE(text->toPlainText().startsWith("<b>not bold</b>"));
}

TEST_F(StartupFailureAppTest, ARecoveryShowsUnderTheErrorAndRunsOnce) {
  int runs = 0;
  StartupFailureApp screen("file is not a database",
                           StartupFailureApp::Recovery{.explanation = "What setting aside means.",
                                                       .action = "Set aside and start again",
                                                       .run = [&] { ++runs; }});
  const QImage shot = render(screen, "startup_failure_recovery.png");
  auto* button = screen.findChild<QPushButton*>(StartupFailureApp::kRecoveryButtonName);
  ASSERT_NE(button, nullptr);
  EXPECT_GT(button->geometry().top(), screen.findChild<QTextBrowser*>()->geometry().bottom());
  EXPECT_TRUE(QRect(QPoint(), shot.size()).contains(button->geometry()));
  button->click();
  button->click();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(StartupFailureApp("x").findChild<QPushButton*>(), nullptr);
}

}  // namespace
}  // namespace meridale
