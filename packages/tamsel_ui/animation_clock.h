#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace meridale {

// The time source of every animation: frame ticks while someone listens, and
// delays. The system clock ticks about 60 times a second; tests provide a
// ManualAnimationClock on their root widget and advance it by hand.
class AnimationClock : public QObject {
  Q_OBJECT
 public:
  explicit AnimationClock(QObject* parent = nullptr);

  // Milliseconds since the clock started.
  virtual qint64 nowMs() const;
  // Runs `fn` once after `delayMs`, unless `context` is destroyed first.
  virtual void callAfter(qint64 delayMs, QObject* context, std::function<void()> fn);
  // Set when the user asked for reduced motion; normal controllers then shorten
  // their runs. Off unless set.
  bool reducedMotion() const { return m_reducedMotion; }
  void setReducedMotion(bool reduced) { m_reducedMotion = reduced; }
  // Frame ticks run while at least one listener holds the clock.
  void acquire();
  void release();

  // The clock provided on `widget` or above it, else the system clock.
  static AnimationClock* of(const QWidget* widget);
  static AnimationClock* systemClock();

 signals:
  void ticked(qint64 nowMs);

 protected:
  virtual void onActiveChanged(bool active);

 private:
  QElapsedTimer m_elapsed;
  QTimer m_frameTimer;
  int m_holders = 0;
  bool m_reducedMotion = false;
};

// A clock that only moves when a test advances it; ticks and delays are exact.
class ManualAnimationClock : public AnimationClock {
  Q_OBJECT
 public:
  explicit ManualAnimationClock(QObject* parent = nullptr) : AnimationClock(parent) {}

  qint64 nowMs() const override { return m_nowMs; }
  void callAfter(qint64 delayMs, QObject* context, std::function<void()> fn) override;
  // Moves time forward by `ms` in frames of at most `frameMs`, running due delays
  // at their exact time and emitting a tick after each step.
  void advance(qint64 ms, qint64 frameMs = 16);

 protected:
  void onActiveChanged(bool) override {}

 private:
  struct Pending {
    qint64 dueMs;
    quint64 order;
    QPointer<QObject> context;
    std::function<void()> fn;
  };
  void runDue();

  qint64 m_nowMs = 0;
  quint64 m_order = 0;
  std::vector<Pending> m_pending;
};

}  // namespace meridale
