#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <memory>

#include "packages/tamsel_ui/animated_value.h"

namespace meridale {

class EffectWidget;

enum class RollDirection { up, right, down, left };

// Rolls from one child to the next when the child's key changes: the new child
// travels in from `enterDirection`, the previous one leaves along `exitDirection`,
// each `distanceFactor` of its own size, following the progress of the enclosing
// animated effect (1 without one). Neither move changes hit testing. The space it
// asks for follows the larger of the new child and the shrinking box of the previous
// one, smoothly over the animated effect's duration and curve.
class RollingEffectWidget : public QWidget {
  Q_OBJECT
 public:
  RollingEffectWidget(QWidget* child, QVariant key, RollDirection enterDirection,
                      RollDirection exitDirection, double distanceFactor = 2.0,
                      QWidget* parent = nullptr);

  // A new configuration: a child with a different key rolls in; the same key just
  // replaces the shown child.
  void setChild(QWidget* child, const QVariant& key);
  bool rolling() const { return m_rolling; }
  QWidget* child() const { return m_child; }
  QWidget* previousChild() const { return m_previous; }
  // The offsets shown now, in pixels.
  QPointF enterOffset() const;
  QPointF exitOffset() const;
  // The size the stack asks for now, animated towards naturalSize().
  QSize sizeHint() const override;
  // The current child's natural size, or the previous child's shrunk by the progress
  // when that is larger.
  QSize naturalSize() const;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  double progress() const;
  void follow();
  void relayout();
  void followSize();

  QPointer<QWidget> m_child;
  QPointer<QWidget> m_previous;
  QVariant m_key;
  RollDirection m_enter, m_exit;
  double m_distanceFactor;
  bool m_rolling = false;
  QPointer<EffectWidget> m_followed;
  QPointer<AnimationClock> m_sizeClock;
  std::unique_ptr<AnimatedValue<QSizeF>> m_size;
};

}  // namespace meridale
