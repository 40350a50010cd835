#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "packages/tamsel_ui/animation_controller.h"
#include "packages/tamsel_ui/curves.h"

namespace meridale {

// Shows one child at a time and animates each change: the old child goes while the
// new one comes, both filling the switcher. Cross-fade blends them; slide moves the
// new child in from one side while the old one leaves on the other.
class AnimatedSwitcher : public QWidget {
  Q_OBJECT
 public:
  enum class Transition { crossFade, slideLeft, slideUp };

  AnimatedSwitcher(Transition transition, qint64 durationMs, QWidget* parent = nullptr);

  // Makes `child` the shown one (taking ownership) and animates from the old one,
  // which is deleted when the change ends.
  void setCurrent(QWidget* child);
  QWidget* current() const { return m_current; }
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void applyProgress(double t);
  void finish();

  Transition m_transition;
  qint64 m_durationMs;
  QEasingCurve m_curve = Curves::easeInOut();
  std::unique_ptr<AnimationController> m_controller;
  QPointer<QWidget> m_current;
  QPointer<QWidget> m_previous;
};

}  // namespace meridale
