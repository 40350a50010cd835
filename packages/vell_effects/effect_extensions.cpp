/*
 * Turns plain values into effect views and animated effects, so that calls nest one widget inside
 * the next. The effect builders go through wrap, which pairs an end look with an optional start;
 * the view then blends the two by the progress published to it. oneShot, animate and animateAfter
 * only fill an Options record for AnimatedEffect. Each builder returns the new outer widget, so a
 * chain must go on from that result, not from the receiver.
 */
#include "packages/vell_effects/effect_extensions.h"

namespace meridale {

namespace {
template <class T, class... Args>
EffectPtr make(Args&&... args) {
  return std::make_shared<T>(std::forward<Args>(args)...);
}
// The end comes before the start, and both are EffectPtr, so swapping them compiles and plays
// backwards. With a null start the view begins at its end look, or at that effect's idle() when
// the query resets values.
EffectWidget* wrap(QWidget* receiver, EffectPtr end, EffectPtr start = nullptr) {
  return new EffectWidget(std::move(end), std::move(start), receiver);
}
}  // namespace

AnimatedEffect* oneShot(EffectWidget* receiver, qint64 durationMs, OneShotOptions options) {
  AnimatedEffect::Options o;
  o.triggerType = AnimationTriggerType::oneShot;
  o.startState = AnimationStartState::idle;
  o.durationMs = durationMs;
  o.curve = options.curve;
  o.delayMs = options.delayMs;
  o.repeat = options.repeat;
  o.reverse = options.reverse;
  o.animationBehavior = options.animationBehavior;
  return new AnimatedEffect(receiver, o);
}

AnimatedEffect* animate(EffectWidget* receiver, const QVariant& trigger, qint64 durationMs,
                        QEasingCurve curve, AnimateOptions options) {
  AnimatedEffect::Options o;
  o.trigger = trigger;
  o.triggerType = AnimationTriggerType::trigger;
  o.startState = options.startState;
  o.durationMs = durationMs;
  o.curve = std::move(curve);
  o.resetValues = options.resetValues;
  o.skipIf = std::move(options.skipIf);
  return new AnimatedEffect(receiver, o);
}

AnimatedEffect* animateAfter(EffectWidget* receiver) {
  AnimatedEffect::Options o;
  o.trigger = false;
  o.triggerType = AnimationTriggerType::afterLast;
  o.durationMs = 300;
  o.curve = Curves::easeOutBack();
  o.delayMs = 150;
  o.resetValues = true;
  return new AnimatedEffect(receiver, o);
}

ResetAllAnimationsEffect* resetAll(AnimatedEffect* receiver) {
  return new ResetAllAnimationsEffect(receiver);
}

EffectWidget* slideIn(QWidget* receiver, QPointF offset, bool fractional) {
  return wrap(receiver, make<TranslateEffect>(QPointF(), fractional),
              make<TranslateEffect>(offset, fractional));
}

EffectWidget* slideInFromTop(QWidget* receiver, double value) {
  return slideIn(receiver, QPointF(0, value), false);
}

EffectWidget* slideInFromBottom(QWidget* receiver, bool fractional, std::optional<double> value) {
  return slideIn(receiver, QPointF(0, value.value_or(fractional ? 1.0 : 100.0)), fractional);
}

EffectWidget* translateY(QWidget* receiver, double value, std::optional<double> from) {
  return wrap(receiver, make<TranslateEffect>(QPointF(0, value), false),
              from ? make<TranslateEffect>(QPointF(0, *from), false) : nullptr);
}

// Without a start the view holds this opacity whatever the progress, unless the query resets
// values: then it goes from 1 to the value.
EffectWidget* fade(QWidget* receiver, double value) {
  return wrap(receiver, make<OpacityEffect>(value));
}

EffectWidget* fadeIn(QWidget* receiver) {
  return wrap(receiver, make<OpacityEffect>(1.0), make<OpacityEffect>(0.0));
}

EffectWidget* opacity(QWidget* receiver, double value, std::optional<double> from) {
  return wrap(receiver, make<OpacityEffect>(value), from ? make<OpacityEffect>(*from) : nullptr);
}

EffectWidget* scale(QWidget* receiver, double value, std::optional<double> from) {
  return wrap(receiver, make<ScaleEffect>(value), from ? make<ScaleEffect>(*from) : nullptr);
}

EffectWidget* rotate(QWidget* receiver, double radians) {
  return wrap(receiver, make<RotationEffect>(radians));
}

EffectWidget* clip(QWidget* receiver) { return wrap(receiver, make<ClipEffect>()); }

EffectWidget* roll(QWidget* receiver, const QVariant& key, RollDirection enterDirection,
                   RollDirection exitDirection) {
  constexpr double kDistanceFactor = 2.0;
  auto* rolling =
      new RollingEffectWidget(receiver, key, enterDirection, exitDirection, kDistanceFactor);
  // RollEffect leaves the look untouched; the rolling widget does the moving. It must sit below
  // this view, because it reads the progress from its nearest EffectWidget ancestor.
  return wrap(rolling, make<RollEffect>(int(enterDirection), int(exitDirection), kDistanceFactor));
}

// The width factor stays 1, so only the height changes: from 0 to 1, a child 40 pixels tall asks
// for 20 halfway.
EffectWidget* align(QWidget* receiver, QPointF alignment, double heightFactor,
                    std::optional<double> fromHeightFactor) {
  return wrap(receiver, make<AlignEffect>(alignment, 1.0, heightFactor),
              fromHeightFactor ? make<AlignEffect>(alignment, 1.0, *fromHeightFactor) : nullptr);
}

}  // namespace meridale
