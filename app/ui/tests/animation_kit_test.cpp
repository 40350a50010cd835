/*
 * Checks the building blocks of animations: a value that runs towards a target, a spring, and a
 * switcher that cross-fades from one child to the next. Time is passed in as a number or comes
 * from a hand-driven clock, so states halfway through can be checked exactly. The switcher deletes
 * children through deferred deletes and follows their size through layout requests, and the tests
 * send these posted events themselves because no event loop is running.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>

#include "app/ui/kit/animated_switcher.h"
#include "app/ui/kit/critically_damped_spring.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animated_value.h"
#include "packages/tamsel_ui/hoverable.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {
namespace {

TEST(AnimationKitTest, AnimatedValueRetargetsFromWhereItIs) {
  ManualAnimationClock clock;
  AnimatedValue<double> value(
      &clock, 0.0, [](double a, double b, double t) { return a + (b - a) * t; }, 100,
      Curves::linear());
  value.animateTo(10.0);
  clock.advance(50);
  EXPECT_NEAR(value.value(), 5.0, 1e-9);
  value.animateTo(0.0);  // turns round at 5, not at 10
  EXPECT_NEAR(value.value(), 5.0, 1e-9);
  // The new run gets its full 100 ms, although it has only the way from 5 to 0 to go.
  clock.advance(100);
  EXPECT_NEAR(value.value(), 0.0, 1e-9);
  EXPECT_FALSE(value.isAnimating());
}

TEST(AnimationKitTest, CriticallyDampedSpringSettlesWithoutOvershoot) {
  const CriticallyDampedSpring spring(0.0, 1.0, 500);
  double last = 0.0;
  for (int ms = 0; ms <= 1000; ms += 10) {
    const double x = spring.position(ms);
    // The small tolerances allow for rounding alone: the position may neither pass the target of 1
    // nor fall behind the sample before it.
    EXPECT_LE(x, 1.0 + 1e-9);
    EXPECT_GE(x, last - 1e-12);
    last = x;
  }
  EXPECT_NEAR(spring.position(0), 0.0, 1e-12);
  EXPECT_TRUE(spring.isDone(1500));
  EXPECT_FALSE(spring.isDone(100));
}

// A cross-fade switcher of 200 ms on a hand-driven clock.
struct SwitcherFixture : ::testing::Test {
  SwitcherFixture() {
    // The switcher already exists here, as member initialisers run before this body, so it can
    // find the clock only after its construction.
    AncestorLookup::provide(&root, &clock);
    switcher->resize(100, 40);
  }
  QWidget root;
  ManualAnimationClock clock;
  AnimatedSwitcher* switcher =
      new AnimatedSwitcher(AnimatedSwitcher::Transition::crossFade, 200, &root);
};

TEST_F(SwitcherFixture, CrossFadeBlendsThenDropsTheOldChild) {
  QPointer<QLabel> first = new QLabel("one");
  switcher->setCurrent(first);
  // Lets the first child finish coming in, so the next change starts from a settled state.
  clock.advance(200);
  auto* second = new QLabel("two");
  switcher->setCurrent(second);
  clock.advance(100);
  auto opacity = [](QWidget* w) {
    auto* e = qobject_cast<TransformEffect*>(w->graphicsEffect());
    // Two factors make up what is seen. A widget without the effect is drawn fully opaque, hence
    // 1.0.
    return e ? e->values().opacity * e->values().fade : 1.0;
  };
  EXPECT_NEAR(opacity(second), 0.5, 0.01);
  EXPECT_NEAR(opacity(first), 0.5, 0.01);
  clock.advance(100);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());
  EXPECT_EQ(switcher->current(), second);
}

// Switching back to the child that is still fading out keeps it (and shows it).
TEST_F(SwitcherFixture, SwitchingBackToTheLeavingChildKeepsIt) {
  QPointer<QLabel> first = new QLabel("one");
  QPointer<QLabel> second = new QLabel("two");
  switcher->setCurrent(first);
  clock.advance(200);
  switcher->setCurrent(second);
  clock.advance(100);
  switcher->setCurrent(first);  // back before the change ended
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(switcher->current(), first.data());
  // Passes the moment at which the first change would have removed this child. If that removal
  // were still pending, flushing the deletes would leave the pointer null.
  clock.advance(200);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(first.isNull());
  EXPECT_EQ(switcher->current(), first.data());
}

// A shown child that grows (a clock going from 9:59 to 10:00) is placed at its new size, also
// through a hover wrapper, instead of being cut at its old width.
TEST_F(SwitcherFixture, AGrowingChildIsPlacedAgainAtItsNewSize) {
  switcher->setAnimatesSize(true);
  auto* label = new QLabel("9:59");
  auto* wrapper = new Hoverable(label, {});
  switcher->setCurrent(wrapper, false);
  root.show();
  QCoreApplication::processEvents();
  label->setText("10:00 and some more");
  // A layout request handled on one level can post another for the level above, from the label
  // through the wrapper to the switcher, so they are sent twice.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  EXPECT_GE(label->width(), label->sizeHint().width());
  EXPECT_GE(wrapper->width(), label->sizeHint().width());
}

}  // namespace
}  // namespace meridale
