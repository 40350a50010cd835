/*
 * Walks the widgets below a view, resets the animated effects it meets and remembers the last.
 * Only after the whole walk does reset drive that one, if it is a one-shot.
 */
#include "packages/vell_effects/reset_all_animations_effect.h"

#include "packages/vell_effects/animated_effect.h"

namespace meridale {

namespace {

// Depth first, a parent before its children, children in order.
void resetBelow(QWidget* root, AnimatedEffect*& latest) {
  for (QObject* child : root->children()) {
    auto* w = qobject_cast<QWidget*>(child);
    if (!w) continue;
    if (auto* effect = qobject_cast<AnimatedEffect*>(w)) {
      // Overwritten at each find, so among sibling branches the last visited wins, even if another
      // is deeper.
      latest = effect;
      effect->reset();
    }
    resetBelow(w, latest);
  }
}

}  // namespace

ResetAllAnimationsEffect::ResetAllAnimationsEffect(AnimatedEffect* child, QWidget* parent)
    : SingleChildView(child, parent) {}

// Null when nothing animated lies below; `root` itself is not reset.
AnimatedEffect* ResetAllAnimationsEffect::findLeafAnimatedEffectState(QWidget* root) {
  AnimatedEffect* latest = nullptr;
  resetBelow(root, latest);
  return latest;
}

void ResetAllAnimationsEffect::reset() {
  AnimatedEffect* leaf = findLeafAnimatedEffectState(this);
  if (leaf && leaf->triggerType() == AnimationTriggerType::oneShot) leaf->drive();
}

}  // namespace meridale
