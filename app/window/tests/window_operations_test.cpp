/*
 * Runs WindowOperations, AppWindowListener and WindowDragHandle against a real widget, settings
 * boxes in a temporary folder and a window channel that records its calls. Each test arranges
 * settings or window state, then drives the window through events or awaited tasks. The results
 * are read back from the boxes, the widget, the log or the recorded calls.
 */
#include "app/window/window_operations.h"

#include <gtest/gtest.h>

#include "app/window/app_window_listener.h"
#include "app/window/tests/window_fixture.h"
#include "app/window/window_drag_handle.h"
#include "app/window/window_focus.h"
#include "tests/support/log_capture.h"

namespace meridale {
namespace {

using test::runTask;

class WindowOperationsTest : public ::testing::Test, public test::WindowFixture {
 protected:
  // The flag outlives the fixture, so a test that ends while it is false would otherwise affect
  // the next one.
  void TearDown() override { windowTransitionSettled() = true; }
};

TEST_F(WindowOperationsTest, SavedGeometryNeedsBothCoordinates) {
  struct Case {
    std::optional<double> x, y;
    bool hasPosition;
  };
  for (const Case& c : {Case{10, 20, true}, Case{10, std::nullopt, false},
                        Case{std::nullopt, 20, false}, Case{std::nullopt, std::nullopt, false}}) {
    SettingsBox box = settings();
    // The boxes persist between cases. Without clearing, the x of 10 from the first case would
    // join the y of 20 in the third and make a complete position.
    runTask(box.remove(SettingsBox::kWindowX));
    runTask(box.remove(SettingsBox::kWindowY));
    runTask(box.remove(SettingsBox::kTrayPositionX));
    runTask(box.remove(SettingsBox::kTrayPositionY));
    if (c.x) runTask(box.set(SettingsBox::kWindowX, *c.x));
    if (c.y) runTask(box.set(SettingsBox::kWindowY, *c.y));
    if (c.x) runTask(box.set(SettingsBox::kTrayPositionX, *c.x));
    if (c.y) runTask(box.set(SettingsBox::kTrayPositionY, *c.y));
    EXPECT_EQ(operations->getSavedWindowPosition().has_value(), c.hasPosition);
    EXPECT_EQ(operations->getSavedTrayPosition().has_value(), c.hasPosition);
  }
  runTask(settings().set(SettingsBox::kWindowHeight, 700.0));
  // This test stores only a height; the width of 400 is the fallback, so each dimension is
  // resolved on its own.
  EXPECT_EQ(operations->getSavedWindowSize(), QSizeF(400, 700));
}

TEST_F(WindowOperationsTest, BlurHidesOnlyASettledTrayWindow) {
  struct Case {
    const char* what;
    bool trayMode;
    bool settled;
    bool trayAvailable;
    bool hidden;
  };
  // The first case meets every condition for hiding; each of the others fails exactly one of them.
  for (const Case& c : {Case{"tray mode, settled", true, true, true, true},
                        Case{"tray mode, mid switch", true, false, true, false},
                        Case{"regular mode", false, true, true, false},
                        Case{"tray mode without a tray", true, true, false, false}}) {
    test::LogCapture log;
    runTask(settings().set(SettingsBox::kShowInSystemTray, c.trayMode));
    windowTransitionSettled() = c.settled;
    // The listener must exist before the window is activated. Built afterwards, it would start out
    // as focused, see no transition and leave windowFocus unset.
    AppWindowListener listener(*operations, [&] { return c.trayAvailable; });
    showActive();
    EXPECT_TRUE(windowFocus().value()) << c.what;
    focusElsewhere();
    EXPECT_FALSE(windowFocus().value()) << c.what;
    EXPECT_EQ(window->isHidden(), c.hidden) << c.what;
    const auto messages = log.messages();
    // The message is expected once when the transition check stops the blur; the other cases must
    // not log it, whether or not the window is hidden.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), AppWindowListener::kMidTransition),
              c.settled ? 0 : 1)
        << c.what;
    // Gives the next case a hidden window, so that showActive activates it anew.
    window->hide();
  }
}

TEST_F(WindowOperationsTest, ResizeAndMoveAreStored) {
  AppWindowListener listener(*operations, [] { return true; });
  window->show();
  window->resize(420, 710);
  window->move(33, 44);
  // The listener starts its writes without awaiting them, so the test keeps the event loop running
  // until the value arrives.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return settings().get(SettingsBox::kWindowWidth, 0.0) == 420.0; }));
  EXPECT_EQ(settings().get(SettingsBox::kWindowHeight, 0.0), 710.0);
  EXPECT_TRUE(QTest::qWaitFor(
      [&] { return settings().windowPosition() == std::optional(QPointF(33, 44)); }));
}

TEST_F(WindowOperationsTest, ChannelFailuresAreLoggedAndTheWindowStillShows) {
  // An empty handler replaces the fixture's recorder, so both calls below fail on the channel.
  channels.methodChannel(WindowOperations::kWindowChannel).setMethodCallHandler({});
  test::LogCapture log;
  runTask(operations->revealWindowOnActiveSpace());
  runTask(operations->setWindowSpacesBehaviour(true));
  EXPECT_TRUE(window->isVisible());
  std::vector<std::string> errors;
  for (const LogEntry& entry : log.entries)
    if (entry.level == LogLevel::error) errors.push_back(entry.message);
  // Comparing whole vectors also fixes the order of the two errors and rules out a third.
  EXPECT_EQ(errors, (std::vector<std::string>{WindowOperations::kBringToActiveSpaceFailed,
                                              WindowOperations::kSpacesBehaviourFailed}));
}

TEST_F(WindowOperationsTest, StyleChangesKeepTheWindowShownWhereItWas) {
  window->show();
  window->move(120, 80);
  operations->setTrayStyle(true);
  EXPECT_TRUE(operations->hasTrayStyle());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->pos(), QPoint(120, 80));
  operations->setAlwaysOnTop(true);
  EXPECT_TRUE(operations->isAlwaysOnTop());
  // The native window is checked as well, because the widget's flags alone do not show what the
  // window system was given.
  EXPECT_TRUE(window->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_TRUE(window->isVisible());
  operations->setTrayStyle(false);
  EXPECT_FALSE(operations->hasTrayStyle());
  // On top is its own choice, kept across styles.
  EXPECT_TRUE(operations->isAlwaysOnTop());
}

TEST_F(WindowOperationsTest, RestoreRegularWindowMode) {
  struct Case {
    bool wasTray;
    bool shown;
    QPoint position;
  };
  // From tray mode it is centred on the display under the mouse and shown; from regular mode
  // it neither moves nor shows.
  for (const Case& c : {Case{true, true, QPoint(400, 45)}, Case{false, false, QPoint(5, 6)}}) {
    window->hide();
    operations->setTrayStyle(c.wasTray);
    window->move(5, 6);
    runTask(settings().set(SettingsBox::kShowInSystemTray, c.wasTray));
    // In the tray case both settings start as the opposite of what is expected below, so a pass
    // shows that they were written.
    runTask(settings().set(SettingsBox::kShouldPreserveWindowPosition, !c.wasTray));
    // Drops the calls of earlier steps, so that the last one recorded belongs to this restore.
    calls.clear();
    runTask(operations->restoreRegularWindowMode());
    // The fallback is the opposite of the expected value, so a missing entry fails too.
    EXPECT_FALSE(settings().get(SettingsBox::kShowInSystemTray, true));
    EXPECT_TRUE(settings().get(SettingsBox::kShouldPreserveWindowPosition, false));
    EXPECT_FALSE(operations->hasTrayStyle());
    EXPECT_EQ(window->isVisible(), c.shown);
    EXPECT_EQ(window->pos(), c.position);
    EXPECT_EQ(spacesArguments.toMap().value("trayMode"), QVariant(false));
    // From tray mode the window is brought to the active space last; from regular mode nothing
    // follows the change of spaces behaviour.
    EXPECT_EQ(calls.back(), c.wasTray ? "bringToActiveSpace" : "setSpacesBehaviour");
  }
}

TEST_F(WindowOperationsTest, RestoreRegularWindowModeNeedsTheOpenBox) {
  BoxStore closed(folder.path() + "/elsewhere");
  WindowOperations unopened(*window, closed, screens, {});
  operations->setTrayStyle(true);
  runTask(unopened.restoreRegularWindowMode());
  // Both operations objects act on the same widget, so the tray style set through the other one
  // must still be there.
  EXPECT_TRUE(unopened.hasTrayStyle());
}

TEST_F(WindowOperationsTest, DragStartsOnlyPastTheDragDistanceAndLetsThePressThrough) {
  auto* handle = new WindowDragHandle(window.get());
  handle->setGeometry(0, 0, 400, 34);
  // Created after the handle, the button is stacked above it and is the widget that receives the
  // press.
  auto* button = new QWidget(window.get());
  button->setGeometry(0, 0, 100, 34);
  int pressesBehind = 0;
  struct Counter : QObject {
    int* count;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::MouseButtonPress) ++*count;
      // Returning false passes the event on, so counting does not change what the button receives.
      return false;
    }
  } counter;
  counter.count = &pressesBehind;
  button->installEventFilter(&counter);
  showActive();
  int started = 0;
  QObject::connect(handle, &WindowDragHandle::dragStarted, [&] { ++started; });

  QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
  // A move of one pixel stays within the drag distance.
  QTest::mouseMove(button, QPoint(11, 10));
  EXPECT_EQ(started, 0);
  // Built by hand so that the move reports the left button as held, which a drag needs; the button
  // that caused the event is none, as for any move. It lies 30 pixels from the press.
  QMouseEvent move(QEvent::MouseMove, QPointF(40, 10), button->mapToGlobal(QPointF(40, 10)),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(button, &move);
  EXPECT_EQ(started, 1);
  // The press reached the button exactly once, so the handle neither swallowed nor repeated it.
  EXPECT_EQ(pressesBehind, 1);
  QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(40, 10));

  // Below the strip nothing drags.
  auto* content = new QWidget(window.get());
  content->setGeometry(0, 40, 400, 300);
  // A child added to a window that is already visible stays hidden until it is shown itself.
  content->show();
  QTest::mousePress(content, Qt::LeftButton, {}, QPoint(10, 10));
  // The move covers 70 pixels, but the press was at y 50 of the window and the strip ends at 34,
  // so the count stays at 1.
  QMouseEvent below(QEvent::MouseMove, QPointF(80, 10), content->mapToGlobal(QPointF(80, 10)),
                    Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(content, &below);
  EXPECT_EQ(started, 1);
}

}  // namespace
}  // namespace meridale
