#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace meridale {

/// A condition on the usage counters.
class EventTrigger {
 public:
  virtual ~EventTrigger() = default;
  virtual QCoro::Task<bool> shouldTrigger() = 0;
};

/// A trigger on the counter of one event.
class EventRecordCountTrigger : public EventTrigger {
 public:
  explicit EventRecordCountTrigger(QString event) : m_event(std::move(event)) {}

  const QString& event() const { return m_event; }
  /// The stored count of `event`, 0 when never recorded; fails "EventsRecorder not
  /// initialized" without a recorder.
  virtual QCoro::Task<qint64> getCount();

 private:
  QString m_event;
};

/// True each time the count reaches a whole multiple of `minimumCount` (at least 1).
/// `repeat` and `wasTriggered` are carried into the debug log only.
class MinimumEventRecordedTrigger : public EventRecordCountTrigger {
 public:
  /// `minimumCount` must be at least 1.
  MinimumEventRecordedTrigger(QString event, qint64 minimumCount, bool repeat = true,
                              bool wasTriggered = false);

  QCoro::Task<bool> shouldTrigger() override;

  qint64 minimumCount() const { return m_minimumCount; }

 private:
  qint64 m_minimumCount;
  bool m_repeat;
  bool m_wasTriggered;
};

/// Calls `callback` after `delay`; tests replace it to run on virtual time.
using DelayedCall = std::function<void(std::chrono::milliseconds delay, std::function<void()>)>;

/// A real single-shot timer.
DelayedCall qtDelayedCall();

/// Evaluates `triggers` after every notification of the recorder: when any answers true,
/// `callback` is started 3 s later (not awaited). Throws "EventsRecorder not initialized"
/// without a recorder. The returned function unregisters it.
std::function<void()> triggerOnEvents(std::vector<std::shared_ptr<EventTrigger>> triggers,
                                      std::function<QCoro::Task<>()> callback, QString name,
                                      DelayedCall delayedCall = qtDelayedCall());

}  // namespace meridale
