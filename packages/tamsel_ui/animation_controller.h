#pragma once

#include <QObject>
#include <QPointer>

#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {

// What a controller does while its clock asks for reduced motion: `normal` runs
// shrink to a twentieth of their duration, `preserve` runs keep theirs.
enum class AnimationBehavior { normal, preserve };

// A value between 0 and 1 that runs forwards or backwards over `durationMs` on an
// AnimationClock. A run that reaches its end emits runCompleted, at the earliest on
// the next tick; a run stopped by stop(), reset(), a new run or destruction never does.
class AnimationController : public QObject {
  Q_OBJECT
 public:
  enum class Status { dismissed, forward, reverse, completed };

  AnimationController(AnimationClock* clock, qint64 durationMs,
                      AnimationBehavior behavior = AnimationBehavior::normal,
                      QObject* parent = nullptr);
  ~AnimationController() override;

  double value() const { return m_value; }
  Status status() const { return m_status; }
  bool isAnimating() const { return m_running; }
  qint64 durationMs() const { return m_durationMs; }
  AnimationBehavior behavior() const { return m_behavior; }
  void setDurationMs(qint64 ms) { m_durationMs = ms; }

  // Runs to 1, starting at `from` when given (else the current value).
  void forward(double from = -1);
  // Runs to 0, starting at `from` when given (else the current value).
  void reverse(double from = -1);
  // Sets the value at once and stops any run.
  void setValue(double value);
  // Stops any run where it is.
  void stop();
  // Stops and returns to 0.
  void reset() { setValue(0.0); }

 signals:
  void valueChanged(double value);
  void statusChanged(Status status);
  void runCompleted();

 private:
  void run(double from, double to);
  void onTick(qint64 nowMs);
  void setRunning(bool running);
  void updateValue(double value);
  void updateStatus(Status status);

  QPointer<AnimationClock> m_clock;
  qint64 m_durationMs;
  AnimationBehavior m_behavior;
  double m_value = 0.0;
  Status m_status = Status::dismissed;
  bool m_running = false;
  double m_from = 0.0, m_to = 0.0;
  qint64 m_startMs = 0, m_runMs = 0;
};

}  // namespace meridale
