/*
 * Provides one-shot timers from two sources: one backed by Qt's event loop, the other by a map
 * that advance walks in due order. In both, the returned handle controls the callback, so a caller
 * must keep it for as long as the callback is wanted.
 */
#include "packages/tamsel/timer_source.h"

#include <QTimer>

namespace meridale {

namespace {

class QtScheduledTimer : public ScheduledTimer {
 public:
  QtScheduledTimer(std::chrono::milliseconds delay, std::function<void()> callback) {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, std::move(callback));
    m_timer.start(delay);
  }
  void cancel() override { m_timer.stop(); }

 private:
  QTimer m_timer;
};

class QtTimerSource : public TimerSource {
 public:
  std::shared_ptr<ScheduledTimer> start(std::chrono::milliseconds delay,
                                        std::function<void()> callback) override {
    return std::make_shared<QtScheduledTimer>(delay, std::move(callback));
  }
};

}  // namespace

TimerSource& TimerSource::qt() {
  static QtTimerSource source;
  return source;
}

struct VirtualTimerSource::Entry : ScheduledTimer {
  // Shares the source's alive flag, because a handle may outlive its source and must then leave
  // the destroyed map alone.
  Entry(VirtualTimerSource* source, std::pair<std::chrono::milliseconds, std::uint64_t> key)
      : source(source), alive(source->m_alive), key(key) {}
  ~Entry() override { cancel(); }
  void cancel() override {
    // Erasing a key that has already fired or been cancelled does nothing, so repeated cancels are
    // harmless.
    if (*alive) source->m_due.erase(key);
  }

  VirtualTimerSource* source;
  std::shared_ptr<bool> alive;
  std::pair<std::chrono::milliseconds, std::uint64_t> key;
};

std::shared_ptr<ScheduledTimer> VirtualTimerSource::start(std::chrono::milliseconds delay,
                                                          std::function<void()> callback) {
  // A negative delay counts as due now; the id keeps callbacks with equal due times in scheduling
  // order.
  const auto key =
      std::make_pair(m_now + std::max(delay, std::chrono::milliseconds(0)), m_nextId++);
  m_due.emplace(key, std::move(callback));
  return std::make_shared<Entry>(this, key);
}

void VirtualTimerSource::advance(std::chrono::milliseconds step) {
  const auto end = m_now + step;
  while (!m_due.empty() && m_due.begin()->first.first <= end) {
    // Taken out before the call, so the callback may schedule or cancel entries, its own included,
    // while it runs.
    auto node = m_due.extract(m_due.begin());
    m_now = node.key().first;
    node.mapped()();
  }
  m_now = end;
}

}  // namespace meridale
