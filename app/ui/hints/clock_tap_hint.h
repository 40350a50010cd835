#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>

#include "app/ui/hints/repeating_run.h"
#include "packages/tamsel_ui/animation_controller.h"

namespace meridale {

class HintHand;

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
/// without end while active. The hand never takes input and is hidden from accessibility.
class ClockTapHint : public QWidget {
 public:
  static constexpr double kPressedScale = 0.78;

  /// Takes ownership of `child`, which fills the hint. The controller runs on the
  /// AnimationClock provided above `parent` when the hint is made.
  ClockTapHint(QWidget* child, bool active, ClockTapHintParams params = {},
               QWidget* parent = nullptr);
  ~ClockTapHint() override;

  /// Starts pulsing when turned on; when turned off, stops and returns to full size.
  void setActive(bool active);
  bool isActive() const { return m_active; }
  QWidget* child() const { return m_child; }
  const AnimationController& controller() const { return m_controller; }
  /// The hand's current scale, 1 at rest.
  double scale() const;
  /// The hand widget, named "clock-tap-hint-hand".
  const HintHand* handWidget() const { return m_hand; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void updateHand();

  ClockTapHintParams m_params;
  QPointer<QWidget> m_child;
  AnimationController m_controller;
  RepeatingRun m_repeat;
  QPointer<HintHand> m_hand;
  bool m_active = false;
};

}  // namespace meridale
