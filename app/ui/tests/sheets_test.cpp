#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "app/ui/overlay/overlay_host.h"
#include "app/ui/sheets/bottom_sheet.h"
#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/sheets/snack_bar.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

class Block : public QWidget {
 public:
  Block(QColor color, int height) : m_color(color), m_height(height) {
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
  }
  QSize sizeHint() const override { return {100, m_height}; }

 private:
  QColor m_color;
  int m_height;
};

struct SheetFixture : ::testing::Test {
  SheetFixture() {
    AncestorLookup::provide(&window, &clock);
    window.resize(320, 400);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    page = new Block(Qt::white, 400);
    layout->addWidget(page);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  QWidget window;
  ManualAnimationClock clock;
  QWidget* page;
};

TEST_F(SheetFixture, BottomSheetOverPageWithBarrierReturnsItsResult) {
  auto* content = new Block(Qt::red, 120);
  auto task = BottomSheet::show(page, content);
  clock.advance(300);
  const QImage shot = window.grab().toImage();
  shot.save(qEnvironmentVariable("MERIDALE_SCREENSHOT_DIR", test::tempRoot()) +
            "/bottom_sheet.png");
  // The barrier dims the page; the sheet sits at the bottom, 120 high.
  const QColor dimmed = shot.pixelColor(160, 100);
  EXPECT_LT(dimmed.lightness(), 140);
  EXPECT_GT(dimmed.lightness(), 90);
  EXPECT_EQ(shot.pixelColor(160, 340), QColor(Qt::red));
  EXPECT_EQ(shot.pixelColor(160, 270), dimmed);

  // A tap on the content does not close it; closing from inside hands the result over.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(160, 340));
  EXPECT_TRUE(ModalEntry::closeFrom(content, 42));
  EXPECT_EQ(QCoro::waitFor(std::move(task)), QVariant(42));
  clock.advance(300);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(OverlayHost::of(page)->entries().isEmpty());
}

TEST_F(SheetFixture, BarrierTapDismissesUnlessNotDismissible) {
  ModalEntry::Options fixed;
  fixed.dismissible = false;
  auto* content = new Block(Qt::blue, 100);
  auto task = BottomSheet::show(page, content, fixed);
  clock.advance(300);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(160, 50));
  QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
  ASSERT_EQ(OverlayHost::of(page)->entries().size(), 1);
  EXPECT_FALSE(qobject_cast<ModalEntry*>(OverlayHost::of(page)->entries()[0])->isClosing());
  ModalEntry::closeFrom(content, {});

  auto dismissible = BottomSheet::show(page, new Block(Qt::blue, 100));
  clock.advance(300);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(160, 50));
  EXPECT_FALSE(QCoro::waitFor(std::move(dismissible)).isValid());
  QCoro::waitFor(std::move(task));
}

TEST_F(SheetFixture, DraggingTheSheetDownDismissesIt) {
  auto task = BottomSheet::show(page, new Block(Qt::green, 100));
  clock.advance(300);
  QWindow* w = window.windowHandle();
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(160, 320));
  QTest::mouseMove(w, QPoint(160, 350));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(160, 350));  // 30 %: springs back
  clock.advance(300);
  auto* sheet = qobject_cast<ModalEntry*>(OverlayHost::of(page)->entries().value(0));
  ASSERT_TRUE(sheet);
  EXPECT_FALSE(sheet->isClosing());
  EXPECT_EQ(sheet->panelWidget()->y(), 300);
  QTest::mousePress(w, Qt::LeftButton, {}, QPoint(160, 320));
  QTest::mouseMove(w, QPoint(160, 390));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(160, 390));
  EXPECT_TRUE(sheet->isClosing());
  EXPECT_FALSE(QCoro::waitFor(std::move(task)).isValid());
}

TEST_F(SheetFixture, DialogAndSnackBar) {
  auto* content = new Block(Qt::yellow, 80);
  auto task = ModalDialog::show(page, content);
  clock.advance(300);
  const QImage shot = window.grab().toImage();
  EXPECT_EQ(shot.pixelColor(160, 200), QColor(Qt::yellow));
  ModalEntry::closeFrom(content, "ok");
  EXPECT_EQ(QCoro::waitFor(std::move(task)), QVariant("ok"));

  SnackBar* bar = SnackBar::show(page, "Saved");
  QPointer<SnackBar> alive(bar);
  EXPECT_GT(bar->y(), 300);
  clock.advance(SnackBar::kDisplayMs - 10);
  EXPECT_TRUE(alive->isVisible());
  clock.advance(20);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(alive.isNull());
}

}  // namespace
}  // namespace meridale
