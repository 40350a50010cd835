/*
 * Opens bottom sheets over a white page and checks where they rest, how they snap and what closes
 * them. A sheet is a task that stays pending while it is open: a test opens it, advances the
 * manual clock past the entrance, acts on the panel or the barrier, then advances the clock by 300
 * ms for the exit and runs the task to read its result.
 */
#include "app/ui/sheets/stupid_bottom_sheet.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

// Content with an exact preferred height, so that the panel's expected geometry can be worked out
// by hand.
class Tall : public QWidget {
 public:
  explicit Tall(int height) : m_height(height) {}
  QSize sizeHint() const override { return {100, m_height}; }

 private:
  int m_height;
};

// A notice whose text wraps: its height depends on the width it is given.
QWidget* wrappedNotice() {
  // The margin of 24 and the wrapping labels matter to the test that adds up the panel's height
  // from its last line.
  auto* notice = new QWidget;
  auto* column = new QVBoxLayout(notice);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(12);
  for (const char* text :
       {"Reminders need notifications",
        "Meridale shows a reminder as a notification on this device at the time you chose, even "
        "when the window is closed. Allow notifications when your desktop asks, or later in its "
        "settings, so that none of the reminders you set is missed."}) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    column->addWidget(label);
  }
  return notice;
}

// The builder passed to a sheet stores its widget in content, and panel() and entry() climb from
// there. Both therefore need an opened sheet and refer to the latest one.
struct StupidSheetTest : ::testing::Test {
  StupidSheetTest() {
    AncestorLookup::provide(&window, &clock);
    window.resize(400, 500);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    page = new QWidget;
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, Qt::white);
    page->setPalette(p);
    layout->addWidget(page);
    window.show();
    // A constructor can't use the ASSERT macros, which return from the function, so a failure here
    // is recorded and the test goes on.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }

  // Opens a sheet of `height` and lets the entrance finish.
  QCoro::Task<QVariant> open(int height, StupidSheetOptions options = {}) {
    auto task =
        showStupidBottomSheet([&] { return content = new Tall(height); }, page, std::move(options));
    clock.advance(StupidBottomSheet::kEnterMs);
    return task;
  }
  // The content's parent is the panel, and the panel's parent is the modal entry that also covers
  // the barrier.
  QWidget* panel() const { return content->parentWidget(); }
  ModalEntry* entry() const { return static_cast<ModalEntry*>(panel()->parentWidget()); }

  QWidget window;
  ManualAnimationClock clock;
  QWidget* page;
  QWidget* content = nullptr;
};

TEST_F(StupidSheetTest, RestsAtFullHeightBelowTheStripOverA70PercentBarrier) {
  auto task = open(200);
  // The window is 400 by 500, so a sheet 200 high starts at y 300.
  EXPECT_EQ(panel()->geometry(), QRect(0, 300, 400, 200));
  const QImage shot = window.grab().toImage();
  test::saveScreenshot(shot, "stupid_bottom_sheet");
  QColor barrier = ThemeProvider::colorSchemeOf(page).surfaceContainerLow;
  // This point lies above the panel's top at 300, so it shows just the barrier over the page.
  const QColor onWhite = shot.pixelColor(200, 100);
  // 70 % of the barrier colour over the white page.
  EXPECT_NEAR(onWhite.red(), 0.7 * barrier.red() + 0.3 * 255, 2);
  EXPECT_NEAR(onWhite.blue(), 0.7 * barrier.blue() + 0.3 * 255, 2);
  // The superellipse cuts the top corners: the barrier shows through there.
  EXPECT_EQ(shot.pixelColor(1, 301), onWhite);
  // The value given to close() comes back as the task's result.
  entry()->close(7);
  clock.advance(300);
  EXPECT_EQ(test::runTask(std::move(task)).toInt(), 7);

  // Far higher than the window, so the top inset limits the panel instead of its content.
  auto tall = open(2000);
  EXPECT_EQ(panel()->geometry().top(), sheetTopInset()) << "never above the title-bar strip";
  entry()->close();
  clock.advance(300);
  test::runTask(std::move(tall));
}

TEST_F(StupidSheetTest, OpensAtTheLowestSnappingPositionAndDragsBetweenThem) {
  // 500 high, 34 kept free at the top: 466 of room, 70 % of it is 326.
  auto task = open(2000, {.snappingPositions = {0.7, 1.0}});
  EXPECT_EQ(panel()->geometry(), QRect(0, 500 - 326, 400, 326));
  // Positions are relative to the panel. The move is made in two steps before the release, after
  // which the sheet settles or closes.
  const auto drag = [&](int dy) {
    QTest::mousePress(panel(), Qt::LeftButton, {}, QPoint(200, 100));
    QTest::mouseMove(panel(), QPoint(200, 100 + dy / 2));
    QTest::mouseMove(panel(), QPoint(200, 100 + dy));
    QTest::mouseRelease(panel(), Qt::LeftButton, {}, QPoint(200, 100 + dy));
  };
  // The two resting heights, 326 and 466, are 140 apart, so a pull of 60 reaches the other one by
  // snapping, not by distance alone.
  drag(-60);
  EXPECT_EQ(panel()->geometry(), QRect(0, sheetTopInset(), 400, 466)) << "up to the full height";
  drag(60);
  EXPECT_EQ(panel()->geometry().top(), 500 - 326) << "down to the lower position";
  EXPECT_FALSE(entry()->isClosing());
  // Half of the lowest height of 326 is 163, so a pull of 200 is enough to close.
  drag(200);
  EXPECT_TRUE(entry()->isClosing()) << "past half its height from the lowest position";
  clock.advance(300);
  test::runTask(std::move(task));

  // 70 % of the room would be 326, but the content wants just 200, and the smaller height wins.
  auto shortSheet = open(200, {.snappingPositions = {0.7, 1.0}});
  EXPECT_EQ(panel()->geometry(), QRect(0, 300, 400, 200)) << "never taller than its content";
  entry()->close();
  clock.advance(300);
  test::runTask(std::move(shortSheet));
}

TEST_F(StupidSheetTest, WrappedTextTakesTheHeightOfItsLinesAtEveryWidth) {
  // The plain size hint wraps at a guessed width: a gap in a wide window, clipping in a narrow.
  for (const int width : {320, 900}) {
    SCOPED_TRACE(width);
    window.resize(width, 500);
    auto task = showStupidBottomSheet([&] { return content = wrappedNotice(); }, page);
    clock.advance(StupidBottomSheet::kEnterMs);
    const QList<QLabel*> labels = content->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    for (QLabel* label : labels)
      EXPECT_EQ(label->height(), label->heightForWidth(label->width()))
          << label->text().toStdString();
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge, then 24
    // for the layout's lower margin.
    EXPECT_EQ(panel()->height(), labels.back()->geometry().bottom() + 1 + 24);
    EXPECT_EQ(panel()->geometry().bottom(), window.height() - 1);
    test::saveScreenshot(window.grab().toImage(),
                         QString("stupid_bottom_sheet_wrapped_%1").arg(width));
    // Closed within the loop, so that the next width starts without a sheet on the page.
    entry()->close();
    clock.advance(300);
    test::runTask(std::move(task));
  }
}

TEST_F(StupidSheetTest, FlagsDecideWhetherBarrierTapOrDragCloses) {
  for (const bool allowed : {false, true}) {
    auto task = open(200, {.barrierDismissible = allowed, .draggable = allowed});
    // Held as a QPointer because closing can delete the entry; the pointer then turns null instead
    // of dangling.
    QPointer<ModalEntry> sheet = entry();
    // Y 100 is above the panel, which starts at 300, so the click lands on the barrier.
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_EQ(sheet->isClosing(), allowed) << "barrier tap, allowed " << allowed;
    // When allowed, the tap has already begun the closing. Otherwise a drag of 160 on the panel of
    // 200 must fail too, and the sheet is then closed by hand.
    if (!allowed) {
      QTest::mousePress(panel(), Qt::LeftButton, {}, QPoint(200, 20));
      QTest::mouseMove(panel(), QPoint(200, 180));
      QTest::mouseRelease(panel(), Qt::LeftButton, {}, QPoint(200, 180));
      EXPECT_FALSE(sheet->isClosing()) << "drag with dragging off";
      sheet->close();
    }
    clock.advance(300);
    // Closing without a value gives an invalid QVariant, unlike the 7 passed in the first test.
    EXPECT_FALSE(test::runTask(std::move(task)).isValid());
  }
  // With default options dragging is on, and 130 is more than half of the height of 200.
  auto dragged = open(200);
  QTest::mousePress(panel(), Qt::LeftButton, {}, QPoint(200, 20));
  QTest::mouseMove(panel(), QPoint(200, 150));
  QTest::mouseRelease(panel(), Qt::LeftButton, {}, QPoint(200, 150));
  EXPECT_TRUE(entry()->isClosing()) << "dragged past half its height";
  clock.advance(300);
  EXPECT_FALSE(test::runTask(std::move(dragged)).isValid());
}

}  // namespace
}  // namespace meridale
