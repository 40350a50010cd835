#pragma once

#include <QEasingCurve>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "packages/tamsel_ui/animation_controller.h"
#include "packages/vell_effects/effect_query.h"
#include "packages/vell_effects/single_child_view.h"

namespace meridale {

class EffectWidget;

enum class AnimationTriggerType { oneShot, trigger, afterLast };
enum class AnimationStartState { idle, playImmediately, useCurrentValues };

// "AnimationTriggerType.oneShot" and so on.
QString toString(AnimationTriggerType type);
QString toString(AnimationStartState state);

// Owns an animation controller, decides when it plays (once when first shown, when
// its trigger changes, or after the animated effect inside it finished), repeats,
// alternates, waits and skips, and publishes the eased progress to the effect views
// below it, down to the next animated effect.
class AnimatedEffect : public SingleChildView {
  Q_OBJECT
 public:
  struct Options {
    QVariant trigger;
    AnimationTriggerType triggerType = AnimationTriggerType::oneShot;
    AnimationStartState startState = AnimationStartState::idle;
    qint64 durationMs = 300;
    QEasingCurve curve;
    int repeat = 0;  // further runs; -1 endless
    bool reverse = false;
    bool resetValues = false;
    qint64 delayMs = 0;
    std::function<std::optional<bool>()> skipIf;
    std::optional<AnimationBehavior> animationBehavior;  // normal when absent
  };

  AnimatedEffect(EffectWidget* child, Options options, QWidget* parent = nullptr);

  const Options& options() const { return m_options; }
  AnimationTriggerType triggerType() const { return m_options.triggerType; }
  // A new configuration: takes the new duration and replays when the trigger
  // differs by value from the old one.
  void setTrigger(const QVariant& trigger);
  void setDurationMs(qint64 durationMs);

  // Starts a run after the delay (at once, within this call, without one).
  void drive();
  // Back to rest at 0 with the repeats restored.
  void reset();
  // True when skipIf answers true.
  bool shouldSkip() const;

  // The controller's raw value (0 before it exists).
  double controllerValue() const { return m_controller ? m_controller->value() : 0.0; }
  // The query published now.
  EffectQuery query() const;

 protected:
  void showEvent(QShowEvent*) override;

 private:
  AnimationController* controller();
  void step();
  void onRunCompleted();
  void publish();

  Options m_options;
  std::unique_ptr<AnimationController> m_controller;
  int m_repeatTimes;
  bool m_reverseNext = false;
  bool m_started = false;
};

}  // namespace meridale
