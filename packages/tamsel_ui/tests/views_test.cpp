/*
 * Exercises the small view helpers one by one: spacing, hover tracking, loading state, colour
 * shades and blank text. The gap and hover tests drive real widgets through layouts and Qt events.
 * The loading test holds a coroutine at a signal, so that the state can be read both while the
 * work runs and after it has failed.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <stdexcept>

#include "packages/tamsel_ui/async_loading_builder.h"
#include "packages/tamsel_ui/color_tamsel.h"
#include "packages/tamsel_ui/gap.h"
#include "packages/tamsel_ui/hoverable.h"
#include "packages/tamsel_ui/text_tamsel.h"
#include "packages/vell_logger/vell_logger.h"
#include "tests/support/log_capture.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

TEST(GapTest, ExtendsAlongItsRowColumnOrScrollArea) {
  QWidget column;
  auto* v = new QVBoxLayout(&column);
  auto* inColumn = new Gap(16);
  v->addWidget(inColumn);
  EXPECT_EQ(inColumn->sizeHint(), QSize(0, 16));

  QWidget row;
  auto* h = new QHBoxLayout(&row);
  auto* nested = new QVBoxLayout;
  // The row also holds a column, so the gap must take its axis from the layout it sits in itself,
  // not from another one under the same parent widget.
  h->addLayout(nested);
  auto* inRow = new Gap(16);
  h->addWidget(inRow);
  EXPECT_EQ(inRow->sizeHint(), QSize(16, 0));

  QScrollArea area;
  auto* inList = new Gap(16);
  area.setWidget(inList);
  EXPECT_EQ(inList->sizeHint(), QSize(0, 16));

  Gap alone(16);
  EXPECT_FALSE(alone.axis());
  // The capture has to exist before sizeHint() is called, since that call is expected to log the
  // one warning. Without an axis the gap takes no space.
  test::LogCapture log(false);
  EXPECT_EQ(alone.sizeHint(), QSize(0, 0));
  const std::vector<LogEntry> logged = log.entries;
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].message, Gap::kOutsideFlexMessage);
  EXPECT_EQ(logged[0].loggerName, "Gap");
  EXPECT_EQ(logged[0].level, LogLevel::warning);
}

TEST(GapTest, LaysOutAgainOnlyWhenTheExtentChanges) {
  QWidget column;
  auto* v = new QVBoxLayout(&column);
  auto* gap = new Gap(8);
  v->addWidget(gap);
  column.show();
  QCoreApplication::processEvents();
  // The layout settles at the old extent first, so the height of 12 at the end can only come from
  // a new layout pass.
  v->activate();
  gap->setMainAxisExtent(8);
  const QSize before = gap->sizeHint();
  gap->setMainAxisExtent(12);
  EXPECT_NE(gap->sizeHint(), before);
  QCoreApplication::processEvents();
  EXPECT_EQ(gap->height(), 12);
}

TEST(HoverableTest, FlagFollowsThePointer) {
  int builds = 0;
  bool lastFlag = false;
  Hoverable hoverable(new QLabel("x"), [&](bool hovering, QWidget*) {
    ++builds;
    lastFlag = hovering;
  });
  // Construction alone already runs the builder once; the counts below build on that.
  EXPECT_EQ(builds, 1);
  QMouseEvent move(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  // The event goes straight to the widget, so the test needs neither a shown window nor the real
  // pointer.
  QCoreApplication::sendEvent(&hoverable, &move);
  EXPECT_TRUE(lastFlag);
  EXPECT_EQ(builds, 2);
  QCoreApplication::sendEvent(&hoverable, &move);  // already hovering: nothing rebuilt
  EXPECT_EQ(builds, 2);
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(&hoverable, &leave);
  EXPECT_FALSE(lastFlag);
  EXPECT_EQ(builds, 3);
}

// Hover styling must not take the clicks of the widget it wraps.
TEST(HoverableTest, WrappedButtonStillTakesClicks) {
  QWidget window;
  window.resize(120, 60);
  auto* button = new QPushButton("go");
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  auto* hoverable = new Hoverable(
      button, [](bool, QWidget*) {}, Qt::PointingHandCursor, &window);
  hoverable->setGeometry(0, 0, 120, 60);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The click enters at the window, so Qt chooses the receiver by position. Sent to the button
  // directly, it would arrive even if the wrapper covered the button.
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(60, 30));
  EXPECT_EQ(clicks, 1);
}

// Lets the test decide when the work ends: waitFor stays suspended until opened is emitted.
class Gate : public QObject {
  Q_OBJECT
 signals:
  void opened();
};

QCoro::Task<void> waitFor(Gate* gate, bool fail) {
  // The emission must come after the coroutine has suspended here, because a signal sent earlier
  // is not remembered.
  co_await qCoro(gate, &Gate::opened);
  if (fail) throw std::runtime_error("work failed");
}

TEST(AsyncLoadingBuilderTest, LoadingWhileTheWorkRunsWhateverItsOutcome) {
  std::vector<bool> seen;
  AsyncLoadingBuilder view([&](bool loading) { seen.push_back(loading); });
  EXPECT_FALSE(view.loading());
  Gate gate;
  auto followed = view.setFuture(waitFor(&gate, true));
  EXPECT_TRUE(view.loading());
  // The zero timer fires only from the event loop, so loading() has been read above before the
  // gate opens.
  QTimer::singleShot(0, &gate, &Gate::opened);
  // The caller sees the failure through the task it got back.
  EXPECT_EQ(test::whatOf(test::failureOf(std::move(followed))), "work failed");
  EXPECT_FALSE(view.loading());
  // The first false comes from construction, the true from setFuture, and the last false from the
  // end of the work, which a failure brings about too.
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
}

// Level 500 keeps the channels, lower levels move towards white and higher ones towards black.
// Level 900 keeps 0.6 of each channel (200 → 120), level 1000 keeps half (200 → 100), and level 0
// goes halfway to white (127.5 → 128).
TEST(ColorTamselTest, ShadeAndChannels) {
  const struct {
    QColor in;
    int level;
    QColor out;
  } cases[] = {
      {QColor(10, 20, 30, 100), 500, QColor(10, 20, 30)},  // same channels, made opaque
      {QColor(0, 0, 0), 200, QColor(77, 77, 77)},          // 255 × 0.3 = 76.5 → 77
      {QColor(0, 0, 0), 0, QColor(128, 128, 128)},
      {QColor(200, 100, 50), 1000, QColor(100, 50, 25)},
      {QColor(200, 100, 50), 900, QColor(120, 60, 30)},
  };
  for (const auto& c : cases) EXPECT_EQ(ColorTamsel::shade(c.in, c.level), c.out) << c.level;
  // Each channel has a different value, so a mix-up between two of them would show.
  const QColor c(0x12, 0x34, 0x56);
  EXPECT_EQ(ColorTamsel::redValue(c), 0x12);
  EXPECT_EQ(ColorTamsel::greenValue(c), 0x34);
  EXPECT_EQ(ColorTamsel::blueValue(c), 0x56);
}

// Three spaces trim to nothing and count as blank; " a " keeps its letter.
TEST(TextTamselTest, BlankInput) {
  QLineEdit input("   ");
  EXPECT_TRUE(TextTamsel::isBlank(input));
  input.setText(" a ");
  EXPECT_TRUE(TextTamsel::isNotBlank(input));
}

}  // namespace
}  // namespace meridale

#include "views_test.moc"
