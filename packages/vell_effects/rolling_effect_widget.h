#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace meridale {

class EffectWidget;

enum class RollDirection { up, right, down, left };

// Rolls from one child to the next when the child's key changes: the new child
// travels in from `enterDirection`, the previous one leaves along `exitDirection`,
// each `distanceFactor` of its own size, following the progress of the enclosing
// animated effect (1 without one). Neither move changes hit testing.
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
  QSize sizeHint() const override;

 protected:
  bool event(QEvent* event) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  double progress() const;
  void follow();
  void relayout();

  QPointer<QWidget> m_child;
  QPointer<QWidget> m_previous;
  QVariant m_key;
  RollDirection m_enter, m_exit;
  double m_distanceFactor;
  bool m_rolling = false;
  QPointer<EffectWidget> m_followed;
};

}  // namespace meridale
