#pragma once

#include <QColor>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace meridale {

class AnimationClock;

// The kit's indeterminate circular progress: an arc that grows, shrinks and turns,
// stroke 2. Its object name is "loading", so tests and screens can find it.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kStrokeWidth = 2;

  explicit Spinner(QColor color, QWidget* parent = nullptr);
  ~Spinner() override;

  QColor color() const { return m_color; }
  void setColor(const QColor& color);
  QSize sizeHint() const override { return {36, 36}; }

  // Start angle and sweep of the arc at `ms` on the clock, in degrees clockwise from
  // the top.
  struct Arc {
    double startDegrees, sweepDegrees;
  };
  static Arc arcAt(qint64 ms);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  void setTicking(bool ticking);

  QColor m_color;
  QPointer<AnimationClock> m_clock;
  QMetaObject::Connection m_tick;
};

}  // namespace meridale
