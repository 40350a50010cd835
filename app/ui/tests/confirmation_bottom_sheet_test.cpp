/*
 * Shows the confirmation sheet on the fixture's page and checks what its task answers for each way
 * of leaving it, how its contents are laid out and which colour the confirm button takes. A test
 * starts the task, advances the manual clock by the entering time, acts on the top entry and only
 * then runs the task to its end. Where one test opens several sheets in a row, it advances the
 * clock by another 300 before the next.
 */
#include "app/ui/elements/confirmation_bottom_sheet.h"

#include <QLabel>

#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/tests/kit_sheet_fixture.h"
#include "app/ui/tests/screenshot.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using ConfirmationSheetTest = test::KitSheetFixture;

const ConfirmationBottomSheet::Options kOptions{
    "Sign out?", "You will need to sign in again to see your people.\nNothing is deleted.",
    "Sign out"};

TEST_F(ConfirmationSheetTest, ConfirmAnswersTrueWithOneClickAndCancelFalse) {
  for (const char* button : {"confirm", "cancel"}) {
    SCOPED_TRACE(button);
    haptics = 0;
    auto task = ConfirmationBottomSheet::show(page, kOptions);
    clock.advance(StupidBottomSheet::kEnterMs);
    // The lookup goes by object name, so the loop's strings must match the names the sheet gives
    // its buttons.
    auto* pressed = topEntry()->findChild<QAbstractButton*>(button);
    ASSERT_TRUE(pressed);
    QTest::mouseClick(pressed, Qt::LeftButton);
    EXPECT_EQ(haptics, 1);
    // The loop's own name supplies the expected answer: true for "confirm", false for "cancel".
    EXPECT_EQ(test::runTask(std::move(task)), QString(button) == "confirm");
    clock.advance(300);
  }
}

TEST_F(ConfirmationSheetTest, BarrierTapAndDragAnswerFalse) {
  auto tapped = ConfirmationBottomSheet::show(page, kOptions);
  clock.advance(StupidBottomSheet::kEnterMs);
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(200, 60));
  EXPECT_FALSE(test::runTask(std::move(tapped)));
  clock.advance(300);

  auto dragged = ConfirmationBottomSheet::show(page, kOptions);
  clock.advance(StupidBottomSheet::kEnterMs);
  const QRect panel = topEntry()->panelWidget()->geometry();
  QWindow* w = window.windowHandle();
  // The drag starts 5 pixels below the panel's top edge and ends on its last row, a travel of the
  // panel's height less 6.
  QTest::mousePress(w, Qt::LeftButton, {}, panel.topLeft() + QPoint(200, 5));
  QTest::mouseMove(w, panel.topLeft() + QPoint(200, panel.height() - 1));
  QTest::mouseRelease(w, Qt::LeftButton, {}, panel.topLeft() + QPoint(200, panel.height() - 1));
  EXPECT_FALSE(test::runTask(std::move(dragged)));
  EXPECT_EQ(haptics, 0);
}

TEST_F(ConfirmationSheetTest, LaysOutTextThenFullWidthButtons) {
  auto task = ConfirmationBottomSheet::show(page, kOptions);
  clock.advance(StupidBottomSheet::kEnterMs);
  QWidget* panel = topEntry()->panelWidget();
  auto* title = panel->findChild<QLabel*>("title");
  auto* message = panel->findChild<QLabel*>("message");
  auto* confirm = panel->findChild<QWidget*>("confirm");
  auto* cancel = panel->findChild<QWidget*>("cancel");
  auto inPanel = [panel](QWidget* w) { return QRect(w->mapTo(panel, QPoint()), w->size()); };
  EXPECT_EQ(inPanel(title).topLeft(), QPoint(20, 20));
  // QRect's bottom() is the last row inside, hence the + 1 before the gap of 8: a title 24 high at
  // 20 ends at 43, and the message then starts at 52.
  EXPECT_EQ(inPanel(message).top(), inPanel(title).bottom() + 1 + 8);
  EXPECT_EQ(inPanel(confirm).top(), inPanel(message).bottom() + 1 + 48);
  EXPECT_EQ(inPanel(cancel).top(), inPanel(confirm).bottom() + 1 + 12);
  EXPECT_EQ(panel->height() - inPanel(cancel).bottom() - 1, 16 + 24);
  for (QWidget* button : {confirm, cancel}) {
    EXPECT_EQ(inPanel(button).left(), 20);
    EXPECT_EQ(inPanel(button).width(), panel->width() - 40);
  }
  EXPECT_GT(message->height(), message->fontMetrics().height()) << "two lines";
  EXPECT_EQ(title->font().weight(), QFont::DemiBold);
  test::saveScreenshot(window.grab().toImage(), "confirmation_bottom_sheet");
  // Nothing has answered the sheet yet, so it is closed here to let the task finish.
  topEntry()->close();
  test::runTask(std::move(task));
}

TEST_F(ConfirmationSheetTest, OnlyADestructiveConfirmTakesTheErrorColour) {
  for (const bool destructive : {true, false}) {
    SCOPED_TRACE(destructive);
    ConfirmationBottomSheet::Options options = kOptions;
    options.destructive = destructive;
    auto task = ConfirmationBottomSheet::show(page, options);
    clock.advance(StupidBottomSheet::kEnterMs);
    auto* confirm = topEntry()->findChild<PrimaryButton*>("confirm");
    ASSERT_TRUE(confirm);
    const QColor bottom = confirm->backgroundGradient(300).first.last();
    // Comparing the match itself with the flag checks both ways: a plain confirm must not have the
    // error colour.
    EXPECT_EQ(bottom == theme.theme().colors.onError, destructive) << bottom.name().toStdString();
    topEntry()->close();
    test::runTask(std::move(task));
    clock.advance(300);
  }
}

}  // namespace
}  // namespace meridale
