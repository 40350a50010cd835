#pragma once

#include <chrono>

#include "app/ui/hints/gesture_hint.h"

namespace meridale {

/// The parameters of a tap hint; the defaults are the onboarding demo's.
struct ClockTapHintParams {
  /// Width of the hand picture.
  double handSize = 48;
  /// Distance of the hand from the view's top edge.
  double top = 20;
  /// Distance of the hand from the view's end edge (the right edge left to right).
  double end = 66;
  /// One press or one release.
  std::chrono::milliseconds duration{650};
};

/// A hand pulsing over its child, a clock, inviting a tap: it shrinks to 78 % and grows back
/// without end while active. The hand never takes input and is hidden from accessibility; its
/// widget is named "clock-tap-hint-hand".
class ClockTapHint : public GestureHint {
 public:
  static constexpr double kPressedScale = 0.78;

  /// Takes ownership of `child`. The controller runs on the AnimationClock provided above
  /// `parent` when the hint is made.
  ClockTapHint(QWidget* child, bool active, ClockTapHintParams params = {},
               QWidget* parent = nullptr);

  /// The hand's current scale, 1 at rest.
  double scale() const;

 protected:
  void updateHand() override;

 private:
  ClockTapHintParams m_params;
};

}  // namespace meridale
