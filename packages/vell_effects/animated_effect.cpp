/*
 * Plays an animation and passes its eased progress down to the effect views below. A first show, a
 * changed trigger, a repeat or a finished inner effect leads to drive(), which waits out the delay
 * and calls step() to start the controller. Each value change comes back through publish(), and
 * the end of a run through onRunCompleted(), which repeats, drives an outer effect or resets the
 * group. The controller is made on first use, so code here reaches it through controller() or
 * checks that it exists.
 */
#include "packages/vell_effects/animated_effect.h"

#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/vell_effects/effect_widget.h"
#include "packages/vell_effects/reset_all_animations_effect.h"

namespace meridale {

namespace {

// Hands the query to every effect view below `root`, down to the next animated effect.
void publishBelow(QWidget* root, const EffectQuery& query) {
  for (QObject* child : root->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    // A nested animated effect publishes to its own views, so its whole subtree is left out.
    // Children that are not widgets, such as layouts, are passed over.
    if (!w || qobject_cast<AnimatedEffect*>(w)) continue;
    if (auto* view = qobject_cast<EffectWidget*>(w)) view->setQuery(query);
    publishBelow(w, query);
  }
}

}  // namespace

QString toString(AnimationTriggerType type) {
  // The names are indexed by the enum's value and must stay in its order.
  static const char* const kNames[] = {"oneShot", "trigger", "afterLast"};
  return QStringLiteral("AnimationTriggerType.") + kNames[int(type)];
}

QString toString(AnimationStartState state) {
  static const char* const kNames[] = {"idle", "playImmediately", "useCurrentValues"};
  return QStringLiteral("AnimationStartState.") + kNames[int(state)];
}

AnimatedEffect::AnimatedEffect(EffectWidget* child, Options options, QWidget* parent)
    : SingleChildView(child, parent),
      m_options(std::move(options)),
      m_repeatTimes(m_options.repeat) {
  // No controller exists yet, so the views start from the resting value that query() chooses.
  publish();
}

AnimationController* AnimatedEffect::controller() {
  if (!m_controller) {
    m_controller = std::make_unique<AnimationController>(
        AnimationClock::of(this), m_options.durationMs,
        m_options.animationBehavior.value_or(AnimationBehavior::normal));
    const bool atEnd =
        m_options.startState == AnimationStartState::useCurrentValues || shouldSkip();
    // Set before the signals are connected, so this does not publish; the call below does so once,
    // when the controller is in place.
    m_controller->setValue(atEnd ? 1.0 : 0.0);
    connect(m_controller.get(), &AnimationController::valueChanged, this, &AnimatedEffect::publish);
    connect(m_controller.get(), &AnimationController::runCompleted, this,
            &AnimatedEffect::onRunCompleted);
    publish();
  }
  return m_controller.get();
}

bool AnimatedEffect::shouldSkip() const {
  return m_options.skipIf && m_options.skipIf().value_or(false);
}

EffectQuery AnimatedEffect::query() const {
  double raw = controllerValue();
  // Keeps the views at the end state from construction on, where controllerValue() would still
  // answer 0.
  if (!m_controller && m_options.startState == AnimationStartState::useCurrentValues) raw = 1.0;
  return {m_options.curve.valueForProgress(raw), m_options.resetValues, m_options.durationMs,
          m_options.curve};
}

void AnimatedEffect::publish() { publishBelow(this, query()); }

void AnimatedEffect::showEvent(QShowEvent*) {
  if (m_started) return;
  // Hiding and showing the widget again does not replay the animation.
  m_started = true;
  controller();
  if (m_options.triggerType == AnimationTriggerType::oneShot ||
      m_options.startState == AnimationStartState::playImmediately)
    drive();
}

void AnimatedEffect::setTrigger(const QVariant& trigger) {
  const bool changed = trigger != m_options.trigger;
  m_options.trigger = trigger;
  // A changed trigger starts a run whatever the trigger type is; an equal one starts nothing.
  if (changed) drive();
}

void AnimatedEffect::setDurationMs(qint64 durationMs) {
  m_options.durationMs = durationMs;
  // Without a controller the stored option is enough, since controller() reads it on creation.
  if (m_controller) m_controller->setDurationMs(durationMs);
}

void AnimatedEffect::drive() {
  controller();
  if (m_options.delayMs > 0)
    AnimationClock::of(this)->callAfter(m_options.delayMs, this, [this] { step(); });
  else
    step();
}

void AnimatedEffect::step() {
  // A destroyed effect never gets here: the delay is bound to this object.
  if (shouldSkip()) {
    // A skipped run jumps to the end state, so the views still show the finished look.
    controller()->setValue(1.0);
    return;
  }
  // Errors of a run have nowhere to go here; a stopped run simply never completes.
  if (m_options.reverse && m_reverseNext) {
    m_reverseNext = false;
    controller()->reverse();
  } else {
    // With reverse set, runs alternate: a forward run books a backward one, which clears the flag
    // again.
    m_reverseNext = m_options.reverse;
    controller()->forward(0.0);
  }
}

void AnimatedEffect::onRunCompleted() {
  const int n = m_repeatTimes;
  if (n == -1 || n > 0) {
    // With repeat at 2 the count goes 2, 1, 0, which makes three runs in all; -1 is never counted
    // down.
    if (n != -1) m_repeatTimes = n - 1;
    drive();
    return;
  }
  if (n != 0) return;
  // The lookup starts above this widget, so a chain of afterLast effects plays from the inside
  // out. The group reset is reached only when the nearest outer effect is not waiting for this
  // one.
  auto* outer = AncestorLookup::nearest<AnimatedEffect>(this);
  if (outer && outer->triggerType() == AnimationTriggerType::afterLast) {
    outer->drive();
    return;
  }
  if (auto* resetAll = AncestorLookup::nearest<ResetAllAnimationsEffect>(this)) resetAll->reset();
}

void AnimatedEffect::reset() {
  m_repeatTimes = m_options.repeat;
  controller()->reset();
}

}  // namespace meridale
