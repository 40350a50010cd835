/*
 * Drives the upload sheet from a fake task and checks what it shows and what its dialog answers.
 * Snapshots emitted by FakeUploadTask::move() set the sheet's situation, and a success snapshot
 * starts the follow-up, which waits on the fixture's followUp completer. Completing followUp
 * closes the sheet with that value, while the cancel button closes it with none. A test therefore
 * calls open() first, moves the task, lets events run so that the queued follow-up can start, and
 * calls settle() before it reads the dialog's result.
 */
#include "app/ui/sheets/loading_task_bottom_sheet.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QTest>

#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/tests/themed_page_test.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using Result = std::optional<QString>;

// An upload the test moves by hand.
class FakeUploadTask : public UploadTask {
 public:
  UploadSnapshot current() const override { return m_now; }
  bool pause() override { return false; }
  bool resume() override { return false; }
  // Counts each call, but changes the state and answers true only for a running or paused upload.
  // A canceled, failed or finished one keeps its snapshot and gives false.
  QCoro::Task<bool> cancel() override {
    ++cancels;
    const bool open = m_now.state == UploadState::running || m_now.state == UploadState::paused;
    if (open) move(UploadState::canceled);
    co_return open;
  }
  // The snapshot is stored before the signal goes out, so a slot that calls current() sees the
  // same values as the signal's argument. Without counts it reports 0 of 100 bytes, as cancel()
  // does.
  void move(UploadState state, qint64 sent = 0, qint64 total = 100) {
    m_now = {state, sent, total, "p/a.png"};
    emit snapshot(m_now);
  }
  // Reports a failure of the stream itself: m_now stays as it was, so current() can still say
  // running while the sheet has to show the error.
  void breakStream() { emit failed("connection lost"); }

  int cancels = 0;

 private:
  UploadSnapshot m_now{UploadState::running, 0, 100, "p/a.png"};
};

// Encodes a 64x64 PNG whose top-left 32x32 quarter has another colour, which makes a flipped or
// cropped preview visible in the screenshots.
QByteArray pictureBytes() {
  QImage image(64, 64, QImage::Format_RGB32);
  image.fill(QColor(0x3F, 0x7F, 0xBF));
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) image.setPixelColor(x, y, QColor(0xF0, 0xC0, 0x30));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

struct LoadingTaskSheetTest : test::ThemedPageTest {
  LoadingTaskSheetTest() : ThemedPageTest({400, 640}) {}

  // Opens the sheet with a follow-up that waits for `followUp` unless the test answers at once.
  QCoro::Task<Result> open() {
    // The lambda is no coroutine itself: it passes the completer on to answer(), whose frame keeps
    // its own copy during the wait. No lambda capture is needed after that call.
    auto dialog = uploadDialog<Result>(page, task, pictureBytes(), [this](Completer<Result> c) {
      ++followUps;
      return answer(c);
    });
    clock.advance(600);
    return dialog;
  }
  // Completes the sheet's completer with the value the test gives to followUp. If the test calls
  // followUp.completeError() instead, the co_await throws, the completer stays open and the
  // exception leaves through the returned task.
  QCoro::Task<Result> answer(Completer<Result> completer) {
    const Result url = co_await followUp.future();
    completer.complete(url);
    co_return url;
  }
  LoadingTaskBottomSheet* sheet() const { return window.findChild<LoadingTaskBottomSheet*>(); }
  // Needs an open sheet with a label of that object name, as neither lookup is checked for null.
  QString text(const char* name) const { return sheet()->findChild<QLabel*>(name)->text(); }
  bool cancelShown() const {
    // isVisibleTo() asks for the button's own state relative to the sheet, whether or not the
    // window is on screen.
    return sheet()->findChild<SecondaryButton*>("UploadCancel")->isVisibleTo(sheet());
  }
  // Lets the queued follow-up start and the exit animation end.
  void settle() { advanceAndSettle(300); }
  void shoot(const QString& name) { test::saveScreenshot(window.grab().toImage(), name); }

  std::shared_ptr<FakeUploadTask> task = std::make_shared<FakeUploadTask>();
  Completer<Result> followUp;
  int followUps = 0;
};

TEST_F(LoadingTaskSheetTest, EachSituationShowsItsTitleBodyAndButton) {
  struct Case {
    const char* name;
    std::function<void(FakeUploadTask&)> move;
    UploadSheetSituation situation;
    const char* title;
    const char* message;
    const char* glyph;  // nullptr: the preview
    bool cancel;
  };
  const Case cases[] = {
      {"none", [](FakeUploadTask&) {}, UploadSheetSituation::noSnapshot, "Unknown state",
       "An unknown error occurred.", "error_outline", true},
      {"running", [](FakeUploadTask& t) { t.move(UploadState::running, 40, 100); },
       UploadSheetSituation::running, "Uploading", "Please wait while your file uploads.", nullptr,
       true},
      {"paused", [](FakeUploadTask& t) { t.move(UploadState::paused, 40, 100); },
       UploadSheetSituation::paused, "Paused", "Upload is paused.", "pause", true},
      {"canceled", [](FakeUploadTask& t) { t.move(UploadState::canceled); },
       UploadSheetSituation::canceled, "Canceled", "Upload canceled.", "cancel", true},
      {"error", [](FakeUploadTask& t) { t.move(UploadState::error, 40, 100); },
       UploadSheetSituation::error, "Error", "An error occurred while uploading.", "error_outline",
       true},
      {"broken stream", [](FakeUploadTask& t) { t.breakStream(); }, UploadSheetSituation::error,
       "Error", "An error occurred while uploading.", "error_outline", true},
      {"follow-up running", [](FakeUploadTask& t) { t.move(UploadState::success, 100, 100); },
       UploadSheetSituation::followUpRunning, "Uploading", "Please wait while your file uploads.",
       nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // open() passes on the current task, and answer() reads followUp when the follow-up starts, so
    // both are replaced before the sheet opens. Otherwise a case would begin with the state its
    // predecessor left.
    task = std::make_shared<FakeUploadTask>();
    followUp = {};
    auto dialog = open();
    c.move(*task);
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet()->situation(), c.situation);
    EXPECT_EQ(text("UploadTitle"), c.title);
    EXPECT_EQ(text("UploadMessage"), c.message);
    auto* icon = sheet()->findChild<KitIcon*>();
    EXPECT_EQ(icon->isVisibleTo(sheet()), c.glyph != nullptr);
    if (c.glyph) {
      EXPECT_EQ(icon->glyph(), c.glyph);
    }
    EXPECT_EQ(cancelShown(), c.cancel);
    if (c.situation == UploadSheetSituation::running) shoot("upload_sheet_running");
    if (c.situation == UploadSheetSituation::error) shoot("upload_sheet_error");
    if (c.cancel) {
      // Every state before success, the error states included, closes with none.
      QTest::mouseClick(sheet()->findChild<SecondaryButton*>("UploadCancel"), Qt::LeftButton);
      settle();
      EXPECT_EQ(test::runTask(std::move(dialog)), std::nullopt);
    } else {
      // Only the success case has no cancel button, so it has to be ended through its follow-up.
      followUp.complete("file:///a.png");
      settle();
      EXPECT_EQ(test::runTask(std::move(dialog)), "file:///a.png");
    }
    EXPECT_FALSE(sheet());
  }
}

TEST_F(LoadingTaskSheetTest, SuccessRunsTheFollowUpOnceAndClosesWithItsResult) {
  auto dialog = open();
  task->move(UploadState::running, 64, 100);
  task->move(UploadState::success, 100, 100);
  // The repeated success arrives before any event is processed, so the first follow-up is still
  // queued at this point; the count below must be 1 all the same.
  task->move(UploadState::success, 100, 100);
  QCoreApplication::processEvents();
  EXPECT_EQ(followUps, 1);
  followUp.complete("file:///a.png");
  // The sheet shows the finished upload while it slides away.
  EXPECT_EQ(sheet()->situation(), UploadSheetSituation::done);
  EXPECT_EQ(text("UploadTitle"), "Waiting");
  EXPECT_EQ(text("UploadMessage"), "Upload complete!");
  EXPECT_FALSE(cancelShown());
  // The picture is taken 100 ms into the exit; settle() then adds 300 ms to let the sheet go.
  clock.advance(100);
  shoot("upload_sheet_done");
  settle();
  EXPECT_EQ(test::runTask(std::move(dialog)), "file:///a.png");
}

TEST_F(LoadingTaskSheetTest, CancelWhilePausedCancelsTheTaskAndGivesNone) {
  auto dialog = open();
  task->move(UploadState::paused, 30, 100);
  QTest::mouseClick(sheet()->findChild<SecondaryButton*>("UploadCancel"), Qt::LeftButton);
  settle();
  EXPECT_EQ(task->cancels, 1);
  EXPECT_EQ(followUps, 0);
  EXPECT_EQ(test::runTask(std::move(dialog)), std::nullopt);
}

TEST_F(LoadingTaskSheetTest, AFailedFollowUpIsLoggedShownAndCanBeLeft) {
  test::LogCapture log;
  auto dialog = open();
  task->move(UploadState::success, 100, 100);
  QCoreApplication::processEvents();
  // The exception's text is shown as the second line of the message, below the general one.
  followUp.completeError(std::make_exception_ptr(std::runtime_error("object-not-found")));
  EXPECT_TRUE(log.contains("Additional action failed during upload"));
  EXPECT_EQ(sheet()->situation(), UploadSheetSituation::followUpFailed);
  EXPECT_EQ(text("UploadTitle"), "Error");
  EXPECT_EQ(text("UploadMessage"), "An error occurred while uploading.\nobject-not-found");
  EXPECT_EQ(sheet()->findChild<KitIcon*>()->color(), QColor(0xF4, 0x43, 0x36));
  ASSERT_TRUE(cancelShown());
  QTest::mouseClick(sheet()->findChild<SecondaryButton*>("UploadCancel"), Qt::LeftButton);
  settle();
  EXPECT_EQ(test::runTask(std::move(dialog)), std::nullopt);
}

}  // namespace
}  // namespace meridale
