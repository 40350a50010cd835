#include "packages/tamsel/wall_clock_timer.h"

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <QtDebug>
#include <cerrno>
#include <cstring>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace meridale {

namespace {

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
    disarm();  // an expiry due under the old arming must not reach the new one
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
    const itimerspec never{};
    timerfd_settime(m_fd, 0, &never, nullptr);
    // Not every kernel drops an expiry that was due but unread when the time is set: read it
    // away, so only an expiry of the next arming makes the fd readable.
    quint64 expirations = 0;
    [[maybe_unused]] const ssize_t drained = ::read(m_fd, &expirations, sizeof expirations);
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

}  // namespace

std::unique_ptr<WallClockTimer> makeRealTimeTimer() {
  if (auto timer = RealTimeWallClockTimer::create()) return timer;
  return std::make_unique<QtWallClockTimer>();
}

}  // namespace meridale
