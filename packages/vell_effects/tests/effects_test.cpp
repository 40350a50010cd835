/*
 * Drives effects with a clock moved by hand and compares their progress, looks, sizes and roll
 * offsets with computed numbers. A typical test builds its widgets from the inside out, mounts the
 * outermost one, changes a trigger, advances the clock and reads the result. The mid-run progress
 * numbers rest on elapsed time over duration, so 50 ms of a 100 ms run gives 0.5. The tests of
 * plain values and of the slide-in defaults need no clock and use no fixture.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/vell_effects/effect_extensions.h"

namespace meridale {
namespace {

struct EffectsFixture : ::testing::Test {
  EffectsFixture() {
    // The clock is attached to the root before a test mounts anything, so an effect placed below
    // the root can find it among its ancestors.
    AncestorLookup::provide(&root, &clock);
    root.resize(200, 100);
  }
  template <class W>
  W* mount(W* widget) {
    // The root becomes the owner, so a test need not delete what it mounts. Qt hides a widget when
    // its parent changes, which is why show() must follow.
    widget->setParent(&root);
    widget->resize(100, 50);
    widget->show();
    // On the first mount the widget becomes visible here, together with the root; on later mounts
    // the root is already visible and the widget's own show() does it.
    root.show();
    return widget;
  }
  // Reads the look at the present progress, so the result changes as the clock advances.
  double opacityOf(EffectWidget* view) { return view->currentLook().paint.opacity; }

  QWidget root;
  ManualAnimationClock clock;
};

TEST_F(EffectsFixture, EqualTriggerDoesNotReplayAndNewEndMovesWithoutJump) {
  EffectWidget* view = opacity(new QLabel("x"), 1.0, 0.0);
  // The trigger starts as 1. Setting 1 again below is no change, so 50 ms pass without progress.
  AnimatedEffect* effect = mount(animate(view, 1, 100, Curves::linear()));
  EXPECT_DOUBLE_EQ(effect->controllerValue(), 0.0);  // trigger type: not played at first
  effect->setTrigger(1);
  clock.advance(50);
  EXPECT_DOUBLE_EQ(effect->controllerValue(), 0.0);

  effect->setTrigger(2);
  clock.advance(50);
  EXPECT_NEAR(opacityOf(view), 0.5, 1e-9);
  // A new end while half way: the view continues from 0.5, not from its start.
  view->setEnd(std::make_shared<OpacityEffect>(0.0));
  // The progress still stands at 0.5, so half of the new way from 0.5 to 0.0 counts as covered and
  // the expected look is 0.25.
  EXPECT_NEAR(opacityOf(view), 0.5 + (0.0 - 0.5) * 0.5, 1e-9);
  effect->setTrigger(3);  // replays from 0: the look is where it was last shown
  EXPECT_NEAR(opacityOf(view), 0.5, 1e-9);
  // A full 100 ms takes the replay from 0.5 to the new end, 0.0.
  clock.advance(100);
  EXPECT_NEAR(opacityOf(view), 0.0, 1e-9);
}

TEST_F(EffectsFixture, OneShotWithEndlessReverseRunsBackAndForth) {
  AnimatedEffect* effect =
      oneShot(fadeIn(new QLabel("x")), 100,
              {.curve = Curves::linear(), .repeat = -1, .reverse = true, .animationBehavior = {}});
  // A one-shot waits to be shown, so before mounting its progress is still 0.
  EXPECT_DOUBLE_EQ(effect->controllerValue(), 0.0);
  mount(effect);  // first shown: plays
  std::vector<double> samples;
  // A 100 ms leg yields two samples, so eight samples cover two trips up and two back.
  for (int i = 0; i < 8; ++i) {
    clock.advance(50);
    samples.push_back(effect->controllerValue());
  }
  const std::vector<double> expected{0.5, 1.0, 0.5, 0.0, 0.5, 1.0, 0.5, 0.0};
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(samples[i], expected[i], 1e-9) << i;
}

TEST_F(EffectsFixture, AnimateAfterChainStartsAfterTheInnerRunThenAllReset) {
  EffectWidget* inner = fadeIn(new QLabel("x"));
  AnimatedEffect* innerEffect = animate(inner, 0, 200, Curves::linear());
  // The outer view wraps the inner effect, not the inner view, so that the chain can find the
  // inner run it has to wait for.
  EffectWidget* outer = scale(innerEffect, 2.0);
  AnimatedEffect* outerEffect = animateAfter(outer);
  mount(resetAll(outerEffect));
  // resetValues: the outer view shows the identity at value 0.
  EXPECT_DOUBLE_EQ(outer->currentLook().paint.scale, 1.0);

  innerEffect->setTrigger(1);
  // Exactly the inner duration: the inner run is complete and the outer delay begins.
  clock.advance(200);
  EXPECT_DOUBLE_EQ(innerEffect->controllerValue(), 1.0);
  EXPECT_DOUBLE_EQ(outerEffect->controllerValue(), 0.0);
  clock.advance(149);
  EXPECT_DOUBLE_EQ(outerEffect->controllerValue(), 0.0);  // still in its 150 ms delay
  // 149 + 151 = 300 ms after the inner end. Less the 150 ms delay, that is 150 ms of running, and
  // progress 0.5 means a 300 ms run.
  clock.advance(151);
  EXPECT_NEAR(outerEffect->controllerValue(), 0.5, 1e-9);
  // The progress is read before the curve and the look after it. A linear curve would give 1 + (2
  // - 1) * 0.5 = 1.5 here.
  EXPECT_GT(outer->currentLook().paint.scale, 1.5);  // ease-out-back runs ahead
  // Completes the 300 ms run. The reset happens within this same advance, so the test reads 0 and
  // not the final 1.
  clock.advance(150);
  // Done: reset-all put both back to 0, and nothing replays (the leaf is not one-shot).
  EXPECT_DOUBLE_EQ(outerEffect->controllerValue(), 0.0);
  EXPECT_DOUBLE_EQ(innerEffect->controllerValue(), 0.0);
  clock.advance(1000);
  EXPECT_DOUBLE_EQ(innerEffect->controllerValue(), 0.0);
}

TEST_F(EffectsFixture, SkipIfJumpsToTheEnd) {
  bool skip = true;
  EffectWidget* view = fadeIn(new QLabel("x"));
  // The lambda captures the flag by reference, so changing `skip` later changes the answer without
  // rebuilding the effect.
  AnimatedEffect* effect = mount(animate(
      view, 0, 100, Curves::linear(), {.skipIf = [&]() -> std::optional<bool> { return skip; }}));
  EXPECT_DOUBLE_EQ(effect->controllerValue(), 1.0);  // made while skipping
  EXPECT_DOUBLE_EQ(opacityOf(view), 1.0);
  // Reset before the trigger, so that the 1.0 read next is not just left over from mounting.
  effect->reset();
  effect->setTrigger(1);
  EXPECT_DOUBLE_EQ(effect->controllerValue(), 1.0);  // no run
  skip = false;
  // The trigger needs a value other than 1, since an equal one starts nothing.
  effect->setTrigger(2);
  clock.advance(50);
  EXPECT_NEAR(effect->controllerValue(), 0.5, 1e-9);
}

TEST_F(EffectsFixture, UseCurrentValuesStartsAtTheEnd) {
  EffectWidget* view = fadeIn(new QLabel("x"));
  AnimatedEffect* effect = mount(animate(
      view, 0, 100, Curves::linear(),
      {.resetValues = false, .skipIf = {}, .startState = AnimationStartState::useCurrentValues}));
  // Before any trigger the view shows its end look, opacity 1, instead of the start of the fade.
  EXPECT_DOUBLE_EQ(opacityOf(view), 1.0);
  effect->setTrigger(1);
  // No time has passed since the trigger, so this is the first moment of the run: the look has
  // gone from 1 to the start value 0.
  EXPECT_DOUBLE_EQ(opacityOf(view), 0.0);
}

TEST(EffectValuesTest, LerpRulesOfTheKinds) {
  // Opacity clamps t; alignment factors never go below 0; translate takes the other's mode.
  const OpacityEffect o(0.2);
  // Without the clamp the result would be 0.2 + 0.8 * 1.3 = 1.24, which is no valid opacity.
  EXPECT_DOUBLE_EQ(static_cast<const OpacityEffect&>(*o.lerp(OpacityEffect(1.0), 1.3)).opacity,
                   1.0);
  const AlignEffect a(QPointF(), 1.0, 0.5);
  // The plain result would be 0.5 - 0.5 * 1.4 = -0.2, a negative height, so it stops at 0.
  const auto past = a.lerp(AlignEffect(QPointF(), 1.0, 0.0), 1.4);
  EXPECT_DOUBLE_EQ(static_cast<const AlignEffect&>(*past).heightFactor, 0.0);
  const ScaleEffect s(1.0);
  // Scale is not clamped: 1 + 1 * 1.2 = 2.2. Curves that overshoot depend on this.
  EXPECT_DOUBLE_EQ(static_cast<const ScaleEffect&>(*s.lerp(ScaleEffect(2.0), 1.2)).scale, 2.2);
  // The numbers are equal but the kinds differ, and that is enough to make the effects unequal.
  EXPECT_FALSE(OpacityEffect(1.0).equals(ScaleEffect(1.0)));
  // The idle form of a clip drops its radii, so it equals a default clip.
  EXPECT_TRUE(ClipEffect().equals(*ClipEffect({1, 0, 0, 0}).idle()));

  EffectLook look;
  ClipEffect().apply(look, QSizeF(10, 10));
  // Zero radii do not switch clipping off; they leave a clip with square corners.
  EXPECT_TRUE(look.paint.clip);
  EXPECT_TRUE(look.paint.clipRadii.isZero());

  EXPECT_EQ(toString(AnimationTriggerType::afterLast), "AnimationTriggerType.afterLast");
  EXPECT_EQ(toString(AnimationStartState::useCurrentValues),
            "AnimationStartState.useCurrentValues");
}

TEST(EffectValuesTest, SlideInDefaults) {
  auto startOffset = [](EffectWidget* w) {
    auto* label = w->child();
    // The size must be set before the look is read, because the second case below takes the
    // child's height, 30, as its offset.
    label->resize(40, 30);
    EffectLook look = w->currentLook();
    // These widgets have no parent, so they are deleted by hand. The look is a local value and
    // outlives the widget.
    delete w;
    return look.paint.translation;
  };
  EXPECT_EQ(startOffset(slideInFromBottom(new QLabel("x"))), QPointF(0, 100));
  EXPECT_EQ(startOffset(slideInFromBottom(new QLabel("x"), true)), QPointF(0, 30));
  // Qt's y axis points down, so a start above the resting place is negative.
  EXPECT_EQ(startOffset(slideInFromTop(new QLabel("x"), -8)), QPointF(0, -8));
}

TEST_F(EffectsFixture, RollsOnlyWhenTheKeyChanges) {
  auto* first = new QLabel("1");
  first->setFixedSize(20, 10);
  EffectWidget* view = roll(first, 1, RollDirection::up, RollDirection::up);
  AnimatedEffect* effect = mount(animate(view, 0, 100, Curves::linear()));
  auto* rolling = qobject_cast<RollingEffectWidget*>(view->child());
  ASSERT_TRUE(rolling);
  // Mounting gave the effect 100 by 50. This brings the stack back to the label's size, so that a
  // height in the offsets below means 10.
  rolling->resize(20, 10);

  auto* same = new QLabel("1'");
  same->setFixedSize(20, 10);
  // The key is still 1, so the label is replaced in place, without a roll.
  rolling->setChild(same, 1);
  EXPECT_FALSE(rolling->rolling());
  EXPECT_EQ(rolling->enterOffset(), QPointF(0, 0));

  auto* second = new QLabel("2");
  second->setFixedSize(20, 10);
  rolling->setChild(second, 2);
  effect->setTrigger(1);
  EXPECT_TRUE(rolling->rolling());
  EXPECT_EQ(rolling->previousChild(), same);
  // At 0 the new child waits two heights below; the old one is still in place.
  EXPECT_EQ(rolling->enterOffset(), QPointF(0, 20));
  EXPECT_EQ(rolling->exitOffset(), QPointF(0, 0));
  // Half way, both have moved one height up: the new child from 20 to 10, the old one from 0 to
  // -10.
  clock.advance(50);
  EXPECT_EQ(rolling->enterOffset(), QPointF(0, 10));
  EXPECT_EQ(rolling->exitOffset(), QPointF(0, -10));
  clock.advance(50);
  EXPECT_EQ(rolling->enterOffset(), QPointF(0, 0));
  EXPECT_EQ(rolling->exitOffset(), QPointF(0, -20));
}

TEST_F(EffectsFixture, ReducedMotionShortensOnlyNormalRuns) {
  clock.setReducedMotion(true);
  const struct {
    std::optional<AnimationBehavior> behavior;
    double valueAfter5ms;
  } cases[] = {{std::nullopt, 1.0}, {AnimationBehavior::preserve, 0.05}};
  for (const auto& c : cases) {
    AnimatedEffect* effect =
        mount(oneShot(fadeIn(new QLabel("x")), 100,
                      {.curve = Curves::linear(), .animationBehavior = c.behavior}));
    clock.advance(5, 1);
    EXPECT_NEAR(effect->controllerValue(), c.valueAfter5ms, 1e-9);
    // Removes the effect from the root too, so the next case starts without it.
    delete effect;
  }
}

TEST_F(EffectsFixture, EndlessZeroLengthRunsAlternateOncePerFrame) {
  // Each run ends on the next frame, so showing the effect cannot recurse.
  AnimatedEffect* effect = mount(oneShot(fadeIn(new QLabel("x")), 0,
                                         {.repeat = -1, .reverse = true, .animationBehavior = {}}));
  // Taken before any advance: the first run has no length and already stands at its end, 1.
  std::vector<double> samples{effect->controllerValue()};
  for (int i = 0; i < 3; ++i) {
    clock.advance(16);
    samples.push_back(effect->controllerValue());
  }
  EXPECT_EQ(samples, (std::vector<double>{1.0, 0.0, 1.0, 0.0}));
}

TEST_F(EffectsFixture, RollingSizeFollowsTheNewChildAndTheShrinkingOldOne) {
  auto sized = [](int w, int h) {
    auto* label = new QLabel;
    label->setFixedSize(w, h);
    return label;
  };
  EffectWidget* view = roll(sized(20, 10), 1, RollDirection::up, RollDirection::up);
  AnimatedEffect* effect = mount(animate(view, 0, 100, Curves::linear()));
  auto* rolling = qobject_cast<RollingEffectWidget*>(view->child());
  EXPECT_EQ(rolling->sizeHint(), QSize(20, 10));

  // Growing: the stack moves smoothly from the old size to the new one.
  rolling->setChild(sized(40, 30), 2);
  // The trigger puts the progress back to 0, where the size is still that of the old child.
  effect->setTrigger(1);
  EXPECT_EQ(rolling->sizeHint(), QSize(20, 10));
  clock.advance(50);
  // Half way from 20 by 10 to 40 by 30. The view around the stack must report the same size, or
  // the layout outside would not follow.
  EXPECT_EQ(rolling->sizeHint(), QSize(30, 20));
  EXPECT_EQ(view->sizeHint(), QSize(30, 20));
  clock.advance(60);
  EXPECT_EQ(rolling->sizeHint(), QSize(40, 30));

  // Shrinking: the leaving child's box shrinks with the progress and holds the
  // space until it is smaller than the new child.
  rolling->setChild(sized(20, 10), 3);
  effect->setTrigger(2);
  clock.advance(50);
  // Half of the old 40 by 30 is 20 by 15, still higher than the new child's 10.
  EXPECT_EQ(rolling->naturalSize(), QSize(20, 15));
  // The hint moves gradually towards the natural size, so at this moment it is still above 15.
  EXPECT_GT(rolling->sizeHint().height(), 15);
  clock.advance(300);
  EXPECT_EQ(rolling->sizeHint(), QSize(20, 10));
}

// Before any roll the first child sits at rest, whatever the progress of the
// animated effect around it (a one-shot has played to 1, current values start at 1).
TEST_F(EffectsFixture, FirstChildOfARollStaysInPlaceAtAnyProgress) {
  auto sized = [] {
    auto* label = new QLabel("1");
    label->setFixedSize(20, 10);
    return label;
  };
  {
    EffectWidget* view = roll(sized(), 1, RollDirection::up, RollDirection::up);
    AnimatedEffect* effect =
        mount(oneShot(view, 100, {.curve = Curves::linear(), .animationBehavior = {}}));
    clock.advance(200);
    // Proves that the run has been played; otherwise the zero offset below could simply come from
    // an effect that never started.
    ASSERT_DOUBLE_EQ(effect->controllerValue(), 1.0);
    EXPECT_EQ(qobject_cast<RollingEffectWidget*>(view->child())->enterOffset(), QPointF(0, 0));
    delete effect;
  }
  {
    EffectWidget* view = roll(sized(), 1, RollDirection::up, RollDirection::up);
    AnimatedEffect* effect = mount(animate(
        view, 0, 100, Curves::linear(),
        {.resetValues = false, .skipIf = {}, .startState = AnimationStartState::useCurrentValues}));
    // Read without advancing the clock, as the current-values start already puts the progress at
    // its end.
    EXPECT_EQ(qobject_cast<RollingEffectWidget*>(view->child())->enterOffset(), QPointF(0, 0));
    delete effect;
  }
}

// Rolling back to the child that is still leaving keeps it as the shown child.
TEST_F(EffectsFixture, RollingBackToTheLeavingChildKeepsIt) {
  // The QPointer turns null if the label is deleted, which lets the test look at it without
  // touching freed memory.
  QPointer<QLabel> first = new QLabel("1");
  EffectWidget* view = roll(first, 1, RollDirection::up, RollDirection::up);
  AnimatedEffect* effect = mount(animate(view, 0, 100, Curves::linear()));
  auto* rolling = qobject_cast<RollingEffectWidget*>(view->child());
  rolling->setChild(new QLabel("2"), 2);
  effect->setTrigger(1);
  clock.advance(50);
  // After 50 of 100 ms the first label is still leaving. It returns under a new key, 3, so this
  // counts as another roll.
  rolling->setChild(first, 3);
  effect->setTrigger(2);
  // No event loop runs here, so pending deleteLater calls must be carried out by hand; only then
  // does the null check mean anything.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_FALSE(first.isNull());
  EXPECT_EQ(rolling->child(), first.data());
}

}  // namespace
}  // namespace meridale

namespace meridale {
namespace {

TEST_F(EffectsFixture, AWrappedLabelGetsTheHeightOfItsLinesAtTheWidthItIsGiven) {
  auto* label = new QLabel("Deine Suche nach Zeitzonen\nendet genau hier und jetzt.");
  label->setWordWrap(true);
  QWidget page;
  // The page is a window of its own, not below the fixture's root, so it needs the clock as well.
  AncestorLookup::provide(&page, &clock);
  auto* column = new QVBoxLayout(&page);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(oneShot(fadeIn(slideInFromBottom(label)), 600));
  // The stretch takes the spare height, so the label gets what its lines need and not the whole
  // 400.
  column->addStretch(1);
  page.resize(140, 400);
  page.show();
  clock.advance(600);
  // Layout requests are posted events and pass outwards through nested wrappers, so several rounds
  // let the sizes settle.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  // Narrower than the label's own guess of its width: it wraps into more lines, all shown.
  ASSERT_LT(label->width(), label->sizeHint().width());
  EXPECT_GE(label->height(), label->heightForWidth(label->width()));
  EXPECT_GT(label->heightForWidth(label->width()), label->sizeHint().height());
}

}  // namespace
}  // namespace meridale
