#pragma once

#include <QPointer>
#include <QWidget>
#include <chrono>

#include "app/ui/hints/repeating_run.h"
#include "packages/tamsel_ui/animation_controller.h"

namespace meridale {

class HintHand;

/// What the gesture hints share: a child that fills the view, a hand picture above it and a
/// controller that repeats its run while the hint is active. Inactive, only the child shows.
class GestureHint : public QWidget {
 public:
  ~GestureHint() override;

  /// Starts the repetition from 0 when turned on; when turned off, stops and returns to 0.
  void setActive(bool active);
  bool isActive() const { return m_active; }
  QWidget* child() const { return m_child; }
  const AnimationController& controller() const { return m_controller; }
  /// The hand widget, for tests and for lookups by name.
  const HintHand* handWidget() const { return m_hand; }

 protected:
  /// Takes ownership of `child`. The controller runs on the AnimationClock provided above
  /// `parent` when the hint is made. The subclass calls setActive at the end of its constructor.
  GestureHint(QWidget* child, std::chrono::milliseconds runDuration, RepeatingRun::Mode mode,
              QWidget* parent);

  /// Places or clears the hand for the controller's value and the view's size.
  virtual void updateHand() = 0;
  HintHand& handPicture() { return *m_hand; }

  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QPointer<QWidget> m_child;
  AnimationController m_controller;
  RepeatingRun m_repeat;
  QPointer<HintHand> m_hand;
  bool m_active = false;
};

}  // namespace meridale
