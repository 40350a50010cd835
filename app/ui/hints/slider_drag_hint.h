#pragma once

#include <QEasingCurve>
#include <chrono>
#include <optional>

#include "app/ui/hints/gesture_hint.h"
#include "packages/tamsel_ui/curves.h"

namespace meridale {

/// The parameters of a drag hint; the defaults are the onboarding demo's.
struct SliderDragHintParams {
  /// Width of the hand picture.
  double handSize = 48;
  /// Distance of the sweep from the left and right edges.
  double inset = 48;
  /// The hand's lower edge relative to the view's lower edge; negative is below it.
  double bottom = -16;
  std::chrono::milliseconds sweepDuration{3000};
  /// After each sweep, with no hand shown.
  std::chrono::milliseconds pauseDuration{600};
  /// Fade-in at the start and fade-out at the end of each sweep.
  std::chrono::milliseconds fadeDuration{350};
  QEasingCurve curve = Curves::easeInOutCubic();
};

/// A hand sweeping along the bottom of its child, over its sunlight slider, inviting a drag:
/// one sweep and a pause per cycle, without end while active. It never takes input.
class SliderDragHint : public GestureHint {
 public:
  /// Where the hand is in one frame, in the hint's coordinates.
  struct HandFrame {
    QRectF rect;
    double opacity = 1.0;
  };

  /// Takes ownership of `child`. The controller runs on the AnimationClock provided above
  /// `parent` when the hint is made.
  SliderDragHint(QWidget* child, bool active, SliderDragHintParams params = {},
                 QWidget* parent = nullptr);

  /// The hand shown now; none while inactive, in the pause or on a child too narrow for it.
  std::optional<HandFrame> hand() const;

  /// The hand at controller value `value` over a view of `size`; none in the pause or when the
  /// view leaves no room to travel.
  static std::optional<HandFrame> frameAt(const SliderDragHintParams& params, double value,
                                          QSizeF size);

 protected:
  void updateHand() override;

 private:
  SliderDragHintParams m_params;
};

}  // namespace meridale
