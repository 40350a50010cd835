#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "packages/tamsel_ui/animation_controller.h"
#include "packages/tamsel_ui/curves.h"

namespace meridale {

// Shows one child at a time and animates each change: the old child goes while the
// new one comes, both filling the switcher. Cross-fade blends them; slide moves the
// new child in from one side while the old one leaves on the other; scale-fade grows
// the new one in from its centre while the old one shrinks away. The vertical shared
// axis lifts the old child 30 px as it fades out in the first 30 % of the change, and
// the new one rises 30 px into place as it fades in over the rest.
class AnimatedSwitcher : public QWidget {
  Q_OBJECT
 public:
  enum class Transition { crossFade, slideLeft, slideUp, scaleFade, sharedAxisVertical };

  AnimatedSwitcher(Transition transition, qint64 durationMs, QWidget* parent = nullptr);

  // Makes `child` the shown one (taking ownership) and animates from the old one,
  // which is deleted when the change ends; without `animate` the change is immediate.
  void setCurrent(QWidget* child, bool animate = true);
  QWidget* current() const { return m_current; }
  // The curve of every change from now on (ease-in-out unless set).
  void setCurve(QEasingCurve curve) { m_curve = std::move(curve); }
  // With size animation each child keeps its own size hint, centred, and the
  // switcher's size hint moves from the old child's to the new one's with the change.
  void setAnimatesSize(bool animates);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override {
    return m_animatesSize ? sizeHint() : QWidget::minimumSizeHint();
  }

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* event) override;

 private:
  void applyProgress(double t);
  void finish();
  void place(QWidget* child);
  static QSize hintOf(const QWidget* child);

  Transition m_transition;
  qint64 m_durationMs;
  QEasingCurve m_curve = Curves::easeInOut();
  std::unique_ptr<AnimationController> m_controller;
  QPointer<QWidget> m_current;
  QPointer<QWidget> m_previous;
  bool m_animatesSize = false;
  QSize m_fromSize;
  double m_progress = 1.0;
};

}  // namespace meridale
