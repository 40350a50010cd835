#pragma once

#include "packages/vell_effects/single_child_view.h"

namespace meridale {

class AnimatedEffect;

// Shows its animated effect unchanged; when a chain below it completes, puts every
// animated effect below back to its start and replays the innermost one if it is
// a one-shot.
class ResetAllAnimationsEffect : public SingleChildView {
  Q_OBJECT
 public:
  explicit ResetAllAnimationsEffect(AnimatedEffect* child, QWidget* parent = nullptr);

  // Resets every animated effect below, parents before children, then drives the
  // last one found when it is a one-shot.
  void reset();
  // Resets every animated effect below `root` and returns the last one found.
  static AnimatedEffect* findLeafAnimatedEffectState(QWidget* root);
};

}  // namespace meridale
