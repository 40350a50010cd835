/*
 * Checks a button that runs an asynchronous action and shows its progress and outcome as a mark
 * before the label. A press moves it from idle to loading; the end of the task decides between
 * success and error, and after a set time it returns to idle. The actions are coroutines that end
 * 100 ms after their start on the hand-driven clock, so advancing the clock both finishes tasks
 * and moves the marks. Only the clock's steps matter for the states, while the screenshot also
 * needs the event loop to lay out the buttons.
 */
#include <gtest/gtest.h>

// g++ 12 warns about designated initializers that leave options at their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/ui/elements/vell_async_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/kit/spinner.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "tests/support/log_capture.h"

namespace meridale {
namespace {

using State = AsyncButtonState;

struct AsyncButtonFixture : ::testing::Test {
  AsyncButtonFixture() {
    AncestorLookup::provide(&root, &clock);
    AncestorLookup::provide(&root, &theme);
    // The window paints the theme's page colour, so that screenshots show the buttons on their
    // real background.
    QPalette palette = root.palette();
    palette.setColor(QPalette::Window, theme.theme().pageBackground);
    root.setPalette(palette);
    root.setAutoFillBackground(true);
    root.resize(300, 200);
  }
  // A method of its own, since ASSERT cannot be used in a constructor.
  void show() {
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  }
  // A task that ends 100 ms later on the test clock with `make()`.
  template <class T, class Make>
  QCoro::Task<T> later(Make make) {
    // The callback completes a copy, so copies of a completer must share one future. The make
    // argument is taken by value: the coroutine keeps its own copy while it waits. What it throws
    // leaves through the task and so reaches the button.
    Completer<void> done;
    clock.callAfter(100, &root, [done]() mutable { done.complete(); });
    co_await done.future();
    if constexpr (std::is_void_v<T>) {
      make();
    } else {
      co_return make();
    }
  }
  VellAsyncButton* make(AsyncButtonAction action) {
    // The button is a child of the root but is not shown here: made before show(), it appears with
    // the root; made afterwards, it needs a show() of its own.
    auto* button = new VellAsyncButton(new QLabel("Sync"), {.onPressed = std::move(action)}, &root);
    button->move(10, 10);
    return button;
  }
  static void enter(QWidget* w) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(w, &event);
  }

  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  QWidget root;
  int runs = 0;
};

TEST_F(AsyncButtonFixture, OutcomeMarkFollowsTheResult) {
  const struct {
    const char* name;
    AsyncButtonAction action;
    State outcome;
    const char* mark;
    int unhandled;
  } cases[] = {
      {"none",
       [this] {
         ++runs;
         return later<void>([] {});
       },
       State::success, "success", 0},
      {"true",
       [this] {
         ++runs;
         return later<bool>([] { return true; });
       },
       State::success, "success", 0},
      {"a value",
       [this] {
         ++runs;
         // Zero still counts as success; among returned values it is a bool false that means an
         // error.
         return later<int>([] { return 0; });
       },
       State::success, "success", 0},
      {"false",
       [this] {
         ++runs;
         return later<bool>([] { return false; });
       },
       State::error, "error", 0},
      {"a throw",
       [this] {
         ++runs;
         return later<void>([] { throw std::runtime_error("sync failed"); });
       },
       State::error, "error", 1},
  };
  show();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new capture for each case, so the count at the end does not include messages from the case
    // before.
    test::LogCapture log;
    runs = 0;
    VellAsyncButton* button = make(c.action);
    button->show();
    VellWell* well = button->well();
    QTest::mouseClick(well, Qt::LeftButton);
    EXPECT_EQ(button->state(), State::loading);
    EXPECT_TRUE(button->findChild<Spinner*>("loading"));
    // A second press while loading. It must not start the action again, which the count of runs
    // proves further down.
    QTest::mouseClick(well, Qt::LeftButton);
    clock.advance(100);
    EXPECT_EQ(button->state(), c.outcome);
    clock.advance(VellAsyncButton::kSwitchMs);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the old mark
    EXPECT_TRUE(button->findChild<QWidget*>(c.mark));
    EXPECT_FALSE(button->findChild<Spinner*>("loading"));
    // Presses are ignored while a mark shows, and no state colour appears.
    enter(well);
    QTest::mouseClick(well, Qt::LeftButton);
    clock.advance(100);
    EXPECT_EQ(well->shownDecoration().color.alpha(), 0);
    EXPECT_EQ(runs, 1);
    // The outcome has been up for kSwitchMs + 100 by now. This step brings it to kOutcomeMs - 1,
    // where the mark must still stand, and the single millisecond after it ends the display.
    clock.advance(VellAsyncButton::kOutcomeMs - 100 - VellAsyncButton::kSwitchMs - 1);
    EXPECT_EQ(button->state(), c.outcome);
    clock.advance(1);
    EXPECT_EQ(button->state(), State::idle);
    const auto messages = log.messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Unhandled async error"), c.unhandled);
    // All cases put their button at (10, 10), so the old one has to go first.
    delete button;
  }
}

TEST_F(AsyncButtonFixture, MarkTakesItsSpaceBeforeTheLabel) {
  VellAsyncButton* button = make([this] { return later<void>([] {}); });
  show();
  const int idle = button->well()->sizeHint().width();
  QTest::mouseClick(button->well(), Qt::LeftButton);
  clock.advance(VellAsyncButton::kSwitchMs);
  // Once the switch is over, the mark and its gap add 24 to the width the well asks for.
  EXPECT_EQ(button->well()->sizeHint().width(), idle + 24);
  // Long enough for the rest of the task, the display of the outcome and the switch back, after
  // which no extra width may remain.
  clock.advance(VellAsyncButton::kOutcomeMs + 2 * VellAsyncButton::kSwitchMs);
  EXPECT_EQ(button->well()->sizeHint().width(), idle);
}

TEST_F(AsyncButtonFixture, NewActionNeverResetsARunningButton) {
  int second = 0;
  VellAsyncButton* button = make([this] { return later<bool>([] { return false; }); });
  show();
  QTest::mouseClick(button->well(), Qt::LeftButton);
  // Replaces the action while the first is still running. The first returns false, so an error
  // below shows that its result was kept; had the new one been used, it would be a success.
  button->setOptions({.onPressed = [&, this] {
    ++second;
    return later<void>([] {});
  }});
  EXPECT_EQ(button->state(), State::loading);
  clock.advance(100);
  EXPECT_EQ(button->state(), State::error) << "the action in flight decides";
  // Shown marks go back to idle with a new action; the old timer then does nothing.
  button->setOptions({.onPressed = [&, this] {
    ++second;
    return later<void>([] {});
  }});
  EXPECT_EQ(button->state(), State::idle);
  QTest::mouseClick(button->well(), Qt::LeftButton);
  // The new task ends 100 ms into this step, so its mark has been up for 1850 ms and still shows.
  clock.advance(1950);
  EXPECT_EQ(button->state(), State::success);
  // Setting an action does not run it: of the two set here, only the one pressed has run.
  EXPECT_EQ(second, 1);
  EXPECT_EQ(toString(State::success), "AsyncButtonState.success");
}

TEST_F(AsyncButtonFixture, ScreenshotOfEachState) {
  auto* layout = new QVBoxLayout(&root);
  std::vector<VellAsyncButton*> buttons;
  // Buttons are made without a parent; addWidget() puts them under the root, where they can find
  // the clock and the theme. The last one, i = 3, returns false and ends in an error.
  for (int i = 0; i < 4; ++i) {
    auto* b =
        new VellAsyncButton(new QLabel(QStringLiteral("Sync now")),
                            {.onPressed = [this, i] { return later<bool>([i] { return i != 3; }); },
                             .backgroundColor = withOpacity(theme.theme().colors.onSurface, 0.08)});
    layout->addWidget(b, 0, Qt::AlignLeft);
    buttons.push_back(b);
  }
  show();
  // idle, loading (pressed last), success, error.
  QTest::mouseClick(buttons[2]->well(), Qt::LeftButton);
  QTest::mouseClick(buttons[3]->well(), Qt::LeftButton);
  // The two tasks end at 100 ms, and the other 150 ms let their marks come in.
  clock.advance(250);
  QTest::mouseClick(buttons[1]->well(), Qt::LeftButton);
  // Less than the 100 ms of the task, so this button is caught while loading as the other two
  // still show their outcome.
  clock.advance(80);
  EXPECT_EQ(buttons[1]->state(), State::loading);
  EXPECT_EQ(buttons[2]->state(), State::success);
  EXPECT_EQ(buttons[3]->state(), State::error);
  QCoreApplication::processEvents();  // the layout requests of the growing marks
  test::saveScreenshot(root.grab().toImage(), "async_button");
}

}  // namespace
}  // namespace meridale
