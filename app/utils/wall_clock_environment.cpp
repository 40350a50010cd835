#include "app/utils/wall_clock_environment.h"

#include <QGuiApplication>
#include <QObject>
#include <QSocketNotifier>
#include <QTimeZone>
#include <QTimer>
#include <QtDebug>
#include <cerrno>
#include <cstring>
#include <map>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace meridale {

namespace {

using namespace std::chrono_literals;

// Frames are paced by a timer: listeners repaint in the event-loop pass that follows.
constexpr auto kFrameInterval = 16ms;

class QtWallClockTimer final : public WallClockTimer {
 public:
  QtWallClockTimer() {
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
      if (m_onFire) std::exchange(m_onFire, nullptr)();
    });
  }
  void arm(std::chrono::milliseconds delay, std::function<void()> onFire) override {
    m_onFire = std::move(onFire);
    m_timer.start(delay);
  }
  void cancel() override {
    m_timer.stop();
    m_onFire = nullptr;
  }
  bool isPending() const override { return m_timer.isActive(); }

 private:
  QTimer m_timer;
  std::function<void()> m_onFire;
};

// Sleeps on the real-time clock: Qt timers count monotonic time, which stops during suspend
// and ignores clock steps, so a clock would show the old time for up to a boundary after either.
class RealTimeWallClockTimer final : public WallClockTimer {
 public:
  /// Null when no real-time timerfd can be made.
  static std::unique_ptr<RealTimeWallClockTimer> create() {
    const int fd = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::unique_ptr<RealTimeWallClockTimer>(new RealTimeWallClockTimer(fd));
  }
  ~RealTimeWallClockTimer() override {
    m_notifier.reset();  // unregister before the fd goes
    ::close(m_fd);
  }
  void arm(std::chrono::milliseconds delay, std::function<void()> onFire) override {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const auto expiry =
        std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) + delay;
    itimerspec when{};
    when.it_value.tv_sec = std::chrono::floor<std::chrono::seconds>(expiry).count();
    when.it_value.tv_nsec = (expiry - std::chrono::floor<std::chrono::seconds>(expiry)).count();
    // Cancel-on-set makes a clock step wake us, so the clock recomputes its boundary.
    if (timerfd_settime(m_fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &when, nullptr) != 0) {
      qWarning("Wall clock timer could not be armed: %s", std::strerror(errno));
      m_onFire = nullptr;
      return;
    }
    m_onFire = std::move(onFire);
  }
  void cancel() override {
    disarm();
    m_onFire = nullptr;
  }
  bool isPending() const override { return m_onFire != nullptr; }

 private:
  explicit RealTimeWallClockTimer(int fd)
      : m_fd(fd), m_notifier(std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read)) {
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(),
                     [this] { onReadable(); });
  }
  void disarm() {
    // Setting the time also clears an expiry that is due but not yet read.
    const itimerspec never{};
    timerfd_settime(m_fd, 0, &never, nullptr);
  }
  void onReadable() {
    quint64 expirations = 0;
    // EAGAIN: cancelled or re-armed since the fd became readable. ECANCELED: the clock was set.
    if (::read(m_fd, &expirations, sizeof expirations) < 0 && errno != ECANCELED) return;
    disarm();  // after ECANCELED the old expiry is still armed
    if (m_onFire) std::exchange(m_onFire, nullptr)();
  }

  const int m_fd;
  std::unique_ptr<QSocketNotifier> m_notifier;
  std::function<void()> m_onFire;
};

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
    return AppLifecycleState::inactive;
  }
  void notify(AppLifecycleState state) {
    const auto observers = m_observers;  // an observer may unregister itself
    for (const auto& [id, observer] : observers)
      if (m_observers.contains(id)) observer(state);
  }

  QObject m_context;
  int m_lastId = 0;
  std::map<int, std::function<void(AppLifecycleState)>> m_observers;
};

}  // namespace

QDateTime WallClockEnvironment::now() const {
  const qint64 ms = nowMsSinceEpoch();
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::OffsetFromUTC, utcOffsetSecondsAt(ms));
}

WallClockEnvironment WallClockEnvironment::qtDefault() {
  WallClockEnvironment environment;
  environment.nowMsSinceEpoch = [] { return QDateTime::currentMSecsSinceEpoch(); };
  environment.utcOffsetSecondsAt = [](qint64 ms) {
    return QTimeZone::systemTimeZone().offsetFromUtc(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
  };
  environment.makeTimer = []() -> std::unique_ptr<WallClockTimer> {
    if (auto timer = RealTimeWallClockTimer::create()) return timer;
    return std::make_unique<QtWallClockTimer>();
  };
  environment.frames = std::make_shared<QtFrameScheduler>();
  environment.lifecycle = std::make_shared<QtAppLifecycle>();
  return environment;
}

}  // namespace meridale
