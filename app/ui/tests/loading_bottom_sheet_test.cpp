/*
 * Checks that showLoadingBottomSheet() awaits a task and shows a sheet only if the task outlasts a
 * 2 ms delay. Each test starts it, moves the manual clock by hand and then reads the
 * LoadingSheetResult through runTask(). The result holds a value on success, an error on failure,
 * and neither when the calling widget is deleted before the sheet opens. The work and the sheet
 * run on the same clock, so their order follows from the millisecond counts.
 */
#include "app/ui/elements/loading_bottom_sheet.h"

#include <QLabel>
#include <stdexcept>

#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/tests/kit_sheet_fixture.h"
#include "app/ui/tests/screenshot.h"
#include "packages/tamsel/completer.h"
#include "tests/support/qt_message_capture.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

struct LoadingSheetTest : test::KitSheetFixture {
  // Work on the test clock: ends `ms` later with 42 or fails.
  QCoro::Task<int> work(qint64 ms, bool fail) {
    Completer<void> done;
    // The lambda holds a copy of the completer that shares its future, so completing the copy
    // resumes the co_await below. The timer is tied to the window, not to the calling widget, and
    // so still fires after a test deletes the caller.
    clock.callAfter(ms, &window, [done]() mutable { done.complete(); });
    co_await done.future();
    if (fail) throw std::runtime_error("contact could not be linked");
    co_return 42;
  }
  static QCoro::Task<int> immediate() { co_return 7; }
  bool sheetShown() const { return topEntry() && topEntry()->findChild<LoadingBottomSheet*>(); }

  test::QtMessageCapture log;
};

TEST_F(LoadingSheetTest, FinishedWorkShowsNoSheet) {
  auto task = showLoadingBottomSheet(page, immediate(), "Linking");
  clock.advance(2);
  const LoadingSheetResult<int> result = test::runTask(std::move(task));
  EXPECT_EQ(result.value, 7);
  EXPECT_FALSE(result.error);
  EXPECT_TRUE(entries().isEmpty());
  EXPECT_EQ(log.lines().value(0), "Delaying display of loading bottom sheet by 0:00:00.002000");
  EXPECT_EQ(log.lines().value(1),
            "Future finished before given delay for showing loading bottom sheet. Skipping...");
}

TEST_F(LoadingSheetTest, FailingWorkKeepsTheSheetUntilItEndsThenAnswersTheError) {
  auto task = showLoadingBottomSheet(page, work(1000, true), "Linking contact");
  clock.advance(1);
  EXPECT_FALSE(sheetShown()) << "not before the 2 ms delay";
  clock.advance(1);
  ASSERT_TRUE(sheetShown());
  EXPECT_TRUE(log.lines().contains("Showing loading bottom sheet"));
  clock.advance(StupidBottomSheet::kEnterMs);
  test::saveScreenshot(window.grab().toImage(), "loading_bottom_sheet");

  // Neither Escape, a barrier tap nor a drag closes it while the work runs.
  QWindow* w = window.windowHandle();
  QTest::keyClick(w, Qt::Key_Escape);
  QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(200, 60));
  const QRect panel = topEntry()->panelWidget()->geometry();
  // The drag starts 5 px below the panel's top edge and ends at y 599, the last row of the 600 px
  // window.
  QTest::mousePress(w, Qt::LeftButton, {}, panel.topLeft() + QPoint(200, 5));
  QTest::mouseMove(w, QPoint(200, 599));
  QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(200, 599));
  clock.advance(400);
  settle();
  // The clock stands at 402 ms plus kEnterMs here, which has to stay below the 1000 ms of the work
  // for these checks to hold.
  ASSERT_TRUE(sheetShown());
  EXPECT_FALSE(topEntry()->isClosing());

  clock.advance(100);
  settle();
  const LoadingSheetResult<int> result = test::runTask(std::move(task));
  EXPECT_FALSE(result.value);
  ASSERT_TRUE(result.error);
  EXPECT_THROW(std::rethrow_exception(result.error), std::runtime_error);
  EXPECT_TRUE(log.lines().contains("contact could not be linked"));
}

TEST_F(LoadingSheetTest, ClosesItselfNotADialogOpenedAboveIt) {
  auto task = showLoadingBottomSheet(page, work(500, false), "Saving");
  clock.advance(2 + StupidBottomSheet::kEnterMs);
  ASSERT_TRUE(sheetShown());
  auto dialog = ModalDialog::show(page, new QLabel("above"));
  clock.advance(300);
  settle();
  const LoadingSheetResult<int> result = test::runTask(std::move(task));
  EXPECT_EQ(result.value, 42);
  clock.advance(300);
  settle();
  ASSERT_EQ(entries().size(), 1);
  EXPECT_FALSE(topEntry()->findChild<LoadingBottomSheet*>());
  EXPECT_FALSE(topEntry()->isClosing()) << "the dialog above is still open";
  // The dialog's task ends only once the dialog closes, so close it before waiting for that task.
  topEntry()->close();
  test::runTask(std::move(dialog));
}

TEST_F(LoadingSheetTest, CallerGoneBeforeTheSheetGivesNeitherSide) {
  auto* caller = new QWidget(page);
  caller->show();
  auto task = showLoadingBottomSheet(caller, work(100, false), "Saving");
  delete caller;
  clock.advance(2);
  const LoadingSheetResult<int> result = test::runTask(std::move(task));
  EXPECT_FALSE(result.value);
  EXPECT_FALSE(result.error);
  EXPECT_TRUE(entries().isEmpty());
  // The work's timer was still pending at 2 ms; this moves the clock to 102 ms, so it ends after
  // the result was given.
  clock.advance(100);
}

}  // namespace
}  // namespace meridale
