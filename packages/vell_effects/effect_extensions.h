#pragma once

#include <QEasingCurve>
#include <QPointF>
#include <QVariant>
#include <functional>
#include <optional>

#include "packages/tamsel_ui/curves.h"
#include "packages/vell_effects/animated_effect.h"
#include "packages/vell_effects/effect_kinds.h"
#include "packages/vell_effects/effect_widget.h"
#include "packages/vell_effects/reset_all_animations_effect.h"
#include "packages/vell_effects/rolling_effect_widget.h"

namespace meridale {

// Fluent builders: each wraps its receiver (any widget, which it takes over) in a
// new effect view or animated effect and returns it, so calls nest.

struct OneShotOptions {
  QEasingCurve curve = Curves::easeInOut();
  qint64 delayMs = 0;
  int repeat = 0;
  bool reverse = false;
  std::optional<AnimationBehavior> animationBehavior;
};
// Plays once when first shown (then repeats as asked).
AnimatedEffect* oneShot(EffectWidget* receiver, qint64 durationMs, OneShotOptions options = {});

struct AnimateOptions {
  bool resetValues = false;
  std::function<std::optional<bool>()> skipIf;
  AnimationStartState startState = AnimationStartState::idle;
};
// Replays whenever setTrigger gets a value unequal to the last.
AnimatedEffect* animate(EffectWidget* receiver, const QVariant& trigger, qint64 durationMs,
                        QEasingCurve curve, AnimateOptions options = {});
// Plays 150 ms after the animated effect inside it completes, for 300 ms, easing out
// with a slight overshoot, with its views starting from the identity.
AnimatedEffect* animateAfter(EffectWidget* receiver);
ResetAllAnimationsEffect* resetAll(AnimatedEffect* receiver);

EffectWidget* slideIn(QWidget* receiver, QPointF offset, bool fractional);
EffectWidget* slideInFromTop(QWidget* receiver, double value);
// Without a value: one child height below when fractional, else 100 pixels.
EffectWidget* slideInFromBottom(QWidget* receiver, bool fractional = false,
                                std::optional<double> value = std::nullopt);
EffectWidget* translateY(QWidget* receiver, double value,
                         std::optional<double> from = std::nullopt);

EffectWidget* fade(QWidget* receiver, double value);
EffectWidget* fadeIn(QWidget* receiver);
EffectWidget* opacity(QWidget* receiver, double value, std::optional<double> from = std::nullopt);
EffectWidget* scale(QWidget* receiver, double value, std::optional<double> from = std::nullopt);
EffectWidget* rotate(QWidget* receiver, double radians);
EffectWidget* clip(QWidget* receiver);
// Rolls to a new child whenever the key given to the rolling view changes; the
// rolling view is the effect view's child.
EffectWidget* roll(QWidget* receiver, const QVariant& key, RollDirection enterDirection,
                   RollDirection exitDirection);
EffectWidget* align(QWidget* receiver, QPointF alignment, double heightFactor,
                    std::optional<double> fromHeightFactor = std::nullopt);

}  // namespace meridale
