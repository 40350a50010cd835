/*
 * Supplies the clocks with their Qt-based surroundings: the system time and zone, frames imitated
 * by short one-shot timers, and application states translated into lifecycle states. Schedulers
 * and lifecycle hand out ids counted up from 1, which leaves 0 free for callers to mean that
 * nothing is registered.
 */
#include "app/utils/wall_clock_environment.h"

#include <QGuiApplication>
#include <QObject>
#include <QTimeZone>
#include <QTimer>
#include <map>

namespace meridale {

namespace {

using namespace std::chrono_literals;

// Frames are paced by a timer: listeners repaint in the event-loop pass that follows.
constexpr auto kFrameInterval = 16ms;

// Holds each pending timer in the map under its id; erasing the entry destroys the timer, and that
// is what cancels the callback.
class QtFrameScheduler final : public FrameScheduler {
 public:
  int scheduleFrameCallback(std::function<void()> callback) override {
    const int id = ++m_lastId;
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(),
                     [this, id, callback = std::move(callback)] {
                       auto it = m_timers.find(id);
                       if (it == m_timers.end()) return;
                       // The timer is inside its own signal: let the event loop delete it.
                       it->second.release()->deleteLater();
                       // The entry goes before the callback runs, so the callback can book the
                       // next frame or cancel others without disturbing this one.
                       m_timers.erase(it);
                       callback();
                     });
    timer->start(kFrameInterval);
    m_timers.emplace(id, std::move(timer));
    return id;
  }
  void cancelFrameCallback(int id) override { m_timers.erase(id); }

 private:
  int m_lastId = 0;
  std::map<int, std::unique_ptr<QTimer>> m_timers;
};

class QtAppLifecycle final : public AppLifecycle {
 public:
  QtAppLifecycle() {
    // Without an application object at construction there is nothing to connect to, and observers
    // are then never notified.
    if (!qGuiApp) return;
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &m_context,
                     [this](Qt::ApplicationState state) { notify(lifecycleStateOf(state)); });
  }
  int addObserver(std::function<void(AppLifecycleState)> observer) override {
    m_observers.emplace(++m_lastId, std::move(observer));
    return m_lastId;
  }
  void removeObserver(int id) override { m_observers.erase(id); }

 private:
  static AppLifecycleState lifecycleStateOf(Qt::ApplicationState state) {
    switch (state) {
      case Qt::ApplicationActive:
        return AppLifecycleState::resumed;
      case Qt::ApplicationInactive:
        return AppLifecycleState::inactive;
      case Qt::ApplicationHidden:
        return AppLifecycleState::hidden;
      case Qt::ApplicationSuspended:
        return AppLifecycleState::paused;
    }
    // A value outside the known states counts as inactive, which the wall clocks ignore.
    return AppLifecycleState::inactive;
  }
  void notify(AppLifecycleState state) {
    const auto observers = m_observers;  // an observer may unregister itself
    // Walking the copy keeps the loop valid when observers come or go. One removed earlier in the
    // round is skipped, and one added during it first hears the next change.
    for (const auto& [id, observer] : observers)
      if (m_observers.contains(id)) observer(state);
  }

  // Receiver of the application's signal: destroying it breaks the connection, so the lambda
  // cannot run on a lifecycle object that is gone.
  QObject m_context;
  int m_lastId = 0;
  std::map<int, std::function<void(AppLifecycleState)>> m_observers;
};

}  // namespace

QDateTime WallClockEnvironment::now() const {
  // Read once, so that the offset belongs to the very instant returned, even around a
  // daylight-saving change.
  const qint64 ms = nowMsSinceEpoch();
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, utcOffsetSecondsAt(ms));
}

WallClockEnvironment WallClockEnvironment::qtDefault() {
  WallClockEnvironment environment;
  environment.nowMsSinceEpoch = [] { return QDateTime::currentMSecsSinceEpoch(); };
  environment.utcOffsetSecondsAt = [](qint64 ms) {
    return QTimeZone::systemTimeZone().offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
  };
  environment.makeTimer = [] { return makeRealTimeTimer(); };
  environment.frames = std::make_shared<QtFrameScheduler>();
  environment.lifecycle = std::make_shared<QtAppLifecycle>();
  return environment;
}

}  // namespace meridale
