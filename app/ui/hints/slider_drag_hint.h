#pragma once

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <optional>

#include "app/ui/hints/repeating_run.h"
#include "packages/tamsel_ui/animation_controller.h"
#include "packages/tamsel_ui/curves.h"

namespace meridale {

class HintHand;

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

/// A hand sweeping along the bottom of its child, over its sunlight slider, inviting a drag.
/// It runs and shows only while active, and never takes input.
class SliderDragHint : public QWidget {
 public:
  /// Where the hand is in one frame, in the hint's coordinates.
  struct HandFrame {
    QRectF rect;
    double opacity = 1.0;
  };

  /// Takes ownership of `child`, which fills the hint. The controller runs on the
  /// AnimationClock provided above `parent` when the hint is made.
  SliderDragHint(QWidget* child, bool active, SliderDragHintParams params = {},
                 QWidget* parent = nullptr);
  ~SliderDragHint() override;

  /// Starts a new cycle when turned on; when turned off, stops and returns to the start.
  void setActive(bool active);
  bool isActive() const { return m_active; }
  QWidget* child() const { return m_child; }
  const AnimationController& controller() const { return m_controller; }
  /// The hand shown now; none while inactive, in the pause or on a child too narrow for it.
  std::optional<HandFrame> hand() const;
  /// The hand widget, for tests and for lookups by name.
  const HintHand* handWidget() const { return m_hand; }

  /// The hand at controller value `value` over a view of `size`; none in the pause or when the
  /// view leaves no room to travel.
  static std::optional<HandFrame> frameAt(const SliderDragHintParams& params, double value,
                                          QSizeF size);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateHand();

  SliderDragHintParams m_params;
  QPointer<QWidget> m_child;
  AnimationController m_controller;
  RepeatingRun m_repeat;
  QPointer<HintHand> m_hand;
  bool m_active = false;
};

}  // namespace meridale
