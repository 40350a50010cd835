/*
 * Drives the slider and clock tap hints with a clock moved by hand, so that hand positions can be
 * computed and compared. The slider hint is tested at two levels: frameAt called directly with
 * cycle progress and card size, then the widget whose hand follows the clock. The hand lies beside
 * the hint in the page, so the tests also check that it reaches past the child, goes away when
 * inactive and lets clicks through.
 */
#include <gtest/gtest.h>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "app/ui/hints/clock_tap_hint.h"
#include "app/ui/hints/hint_hand.h"
#include "app/ui/hints/slider_drag_hint.h"
#include "app/ui/tests/screenshot.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/cubic_bezier.h"

namespace meridale {
namespace {

// 3000 ms of sweep and 600 ms of pause.
constexpr double kCycleMs = 3600;

double easeInOutCubic(double p) { return cubicBezier(0.645, 0.045, 0.355, 1.0, p); }

// A page on the manual animation clock holding one hint over a button.
struct HintPage {
  HintPage() {
    AncestorLookup::provide(&root, &clock);
    root.setLayout(new QVBoxLayout);
    // The deeper bottom margin gives the drag hand room, as it hangs 16 pixels below the card.
    root.layout()->setContentsMargins(20, 20, 20, 40);
  }
  // The button has no parent yet; the caller passes it on to a hint.
  QPushButton* button(QSize size) {
    auto* b = new QPushButton("child");
    b->setFixedSize(size);
    return b;
  }
  QWidget root;
  ManualAnimationClock clock;
};

TEST(SliderDragHintTest, HandFramesOverOneCycle) {
  const SliderDragHintParams params;
  const QSizeF card(400, 120);
  // The hand is 48 wide and stays 48 from both card edges, which leaves 400 - 96 - 48 = 256 to
  // travel.
  const double travel = 400 - 2 * 48 - 48;
  // A fade takes 350 ms, written as a share of the 3000 ms sweep.
  const double f = 350.0 / 3000;
  struct Case {
    double elapsedMs;
    double opacity;  // below 0: no hand
  } cases[] = {
      {0, 0},
      {175, 0.5},         // half way through the fade-in
      {1500, 1},          // mid sweep
      {3000 - 175, 0.5},  // half way through the fade-out
      {3000, 0},          // the sweep's end
      {3001, -1},
      {3599, -1},  // the pause
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsedMs);
    // frameAt takes progress through the whole cycle, pause included: 1500 ms is 1500 / 3600. The
    // position and fade below use the share of the sweep, 1500 / 3000.
    const auto frame = SliderDragHint::frameAt(params, c.elapsedMs / kCycleMs, card);
    if (c.opacity < 0) {
      EXPECT_FALSE(frame);
      continue;
    }
    ASSERT_TRUE(frame);
    const double p = c.elapsedMs / 3000;
    EXPECT_NEAR(frame->opacity, c.opacity, 1e-9);
    EXPECT_NEAR(frame->opacity, p < f ? p / f : p > 1 - f ? (1 - p) / f : 1.0, 1e-9);
    // From 48 at the start to 304 at the end, where the hand's right edge is at 352, 48 short of
    // the card's.
    EXPECT_NEAR(frame->rect.left(), 48 + easeInOutCubic(p) * travel, 1e-3);
    EXPECT_EQ(frame->rect.width(), 48);
    EXPECT_DOUBLE_EQ(frame->rect.bottom(), 120 + 16) << "16 pixels below the card";
  }
  // Too narrow to travel: nothing at any time.
  for (const double width : {144.0, 100.0, 0.0})
    for (const double elapsed : {0.0, 1500.0})
      EXPECT_FALSE(SliderDragHint::frameAt(params, elapsed / kCycleMs, QSizeF(width, 120)));
  // At 144 the travel is 144 - 96 - 48 = 0; one pixel more is enough.
  EXPECT_TRUE(SliderDragHint::frameAt(params, 1500 / kCycleMs, QSizeF(145, 120)));
}

TEST(SliderDragHintTest, RunsWhileActiveAndReachesBelowItsChild) {
  HintPage page;
  auto* hint = new SliderDragHint(page.button({400, 120}), true, {}, &page.root);
  page.root.layout()->addWidget(hint);
  page.root.show();
  const HintHand* hand = hint->handWidget();

  page.clock.advance(1500);
  ASSERT_TRUE(hint->hand());
  EXPECT_TRUE(hand->isVisible());
  EXPECT_NEAR(hand->rectInHint().left(), 48 + easeInOutCubic(0.5) * 256, 1e-3);
  EXPECT_EQ(hand->parentWidget(), &page.root) << "a sibling, not clipped to the hint";
  EXPECT_GT(hand->geometry().bottom(), hint->geometry().bottom() + 10);

  page.clock.advance(1800);  // 3300 ms: the pause
  EXPECT_FALSE(hand->isVisible());
  page.clock.advance(1800);  // the next cycle, at 1500 ms again
  ASSERT_TRUE(hint->hand());
  EXPECT_NEAR(hand->rectInHint().left(), 48 + easeInOutCubic(0.5) * 256, 1e-3);

  hint->setActive(false);
  EXPECT_FALSE(hand->isVisible()) << "removed at once";
  EXPECT_EQ(hint->controller().value(), 0);
  page.clock.advance(1000);
  EXPECT_FALSE(hand->isVisible());
  hint->setActive(true);
  page.clock.advance(175);
  ASSERT_TRUE(hint->hand());
  EXPECT_NEAR(hint->hand()->opacity, 0.5, 1e-9) << "a new cycle from its start";
}

TEST(SliderDragHintTest, NarrowChildShowsNoHand) {
  HintPage page;
  auto* hint = new SliderDragHint(page.button({144, 120}), true, {}, &page.root);
  page.root.layout()->addWidget(hint);
  page.root.show();
  // Six steps of 500 ms pass through the sweep, where a wider child would show the hand.
  for (int i = 0; i < 6; ++i) {
    page.clock.advance(500);
    EXPECT_FALSE(hint->handWidget()->isVisible());
  }
}

TEST(ClockTapHintTest, PulsesAboutTheHandsTopLeftCorner) {
  HintPage page;
  auto* hint = new ClockTapHint(page.button({300, 120}), true, {}, &page.root);
  page.root.layout()->addWidget(hint);
  page.root.show();
  const HintHand* hand = hint->handWidget();
  EXPECT_EQ(hand->objectName(), "clock-tap-hint-hand");
  EXPECT_TRUE(hand->accessibleName().isEmpty());
  const QPointF corner(300 - 66 - 48, 20);

  struct Step {
    qint64 advanceMs;
    double scale;
  } steps[] = {{325, 1 - 0.22 * 0.5}, {325, 0.78}, {650, 1.0}, {650, 0.78}};
  // The pulse takes 650 ms each way: 0.89 at 325 ms, 0.78 at 650, full size at 1300 and 0.78 again
  // at 1950. The corner stays put all the while.
  for (const Step& s : steps) {
    page.clock.advance(s.advanceMs);
    EXPECT_NEAR(hint->scale(), s.scale, 1e-3) << page.clock.nowMs();
    EXPECT_NEAR(hand->handScale(), s.scale, 1e-3);
    EXPECT_EQ(hand->rectInHint().topLeft(), corner);
    EXPECT_TRUE(hand->isVisible());
  }
  hint->setActive(false);
  EXPECT_FALSE(hand->isVisible());
  EXPECT_EQ(hint->scale(), 1.0);
}

TEST(HintsTest, ClicksGoThroughTheHandToTheChild) {
  for (const bool drag : {true, false}) {
    SCOPED_TRACE(drag ? "drag hint" : "tap hint");
    HintPage page;
    QPushButton* child = page.button({400, 120});
    // The cast gives both branches a common type, which the conditional operator needs.
    QWidget* hint = drag ? static_cast<QWidget*>(new SliderDragHint(child, true, {}, &page.root))
                         : new ClockTapHint(child, true, {}, &page.root);
    page.root.layout()->addWidget(hint);
    page.root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page.root));
    page.clock.advance(1500);
    const HintHand* hand = drag ? static_cast<SliderDragHint*>(hint)->handWidget()
                                : static_cast<ClockTapHint*>(hint)->handWidget();
    ASSERT_TRUE(hand->isVisible());
    // The hand's top part lies over the child.
    const QPoint target = hand->geometry().topLeft() + QPoint(hand->width() / 2, 8);
    // The child's geometry is relative to the hint, so it is moved by the hint's position to
    // compare in page coordinates.
    ASSERT_TRUE(child->geometry().translated(hint->pos()).contains(target));
    QSignalSpy clicked(child, &QPushButton::clicked);
    // Clicking through the window lets Qt find the widget under the point; a click sent straight
    // to the child would succeed even with a hand that took the mouse.
    QTest::mouseClick(page.root.windowHandle(), Qt::LeftButton, {}, target);
    EXPECT_EQ(clicked.count(), 1);
  }
}

TEST(HintsTest, Screenshot) {
  HintPage page;
  page.root.setStyleSheet("QPushButton { background: #3a5f8f; color: white; border: none; }");
  auto* drag = new SliderDragHint(page.button({360, 110}), true, {}, &page.root);
  auto* tap = new ClockTapHint(page.button({360, 110}), true, {}, &page.root);
  // The gap keeps the drag hand's overhang clear of the tap hint's card.
  page.root.layout()->setSpacing(30);
  page.root.layout()->addWidget(drag);
  page.root.layout()->addWidget(tap);
  page.root.setAutoFillBackground(true);
  QPalette palette = page.root.palette();
  palette.setColor(QPalette::Window, QColor(0x1b1b1f));
  page.root.setPalette(palette);
  page.root.show();
  page.clock.advance(1000);  // drag hand a third of the way, tap hand at its smallest after 650
  test::saveScreenshot(page.root.grab().toImage(), "hints");
  EXPECT_TRUE(drag->handWidget()->isVisible());
  EXPECT_TRUE(tap->handWidget()->isVisible());
}

}  // namespace
}  // namespace meridale
