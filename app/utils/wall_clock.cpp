/*
 * Keeps one clock per mode and tells its listeners when the truncated local time moves on. The
 * first listener arms a clock and the last to leave disarms it. While armed, a timer set for the
 * next boundary asks for a frame, and that frame reads the time and publishes it; the millisecond
 * clock publishes from a repeating frame callback instead. The clocks share one environment, which
 * can be swapped only while they are all disarmed.
 */
#include "app/utils/wall_clock.h"

#include <chrono>
#include <utility>
#include <vector>

#include "packages/tamsel/errors.h"

namespace meridale {

namespace {

constexpr const char* kClockArmed = "Wall clocks cannot change their environment while armed";

WallClockEnvironment& sharedEnvironment() {
  static WallClockEnvironment environment = WallClockEnvironment::qtDefault();
  return environment;
}

std::map<WallClockMode, std::unique_ptr<WallClock>>& instances() {
  static std::map<WallClockMode, std::unique_ptr<WallClock>> clocks;
  return clocks;
}

// QDateTime equality compares instants, so a UTC value and a local one can be equal; the second
// test tells them apart.
bool sameValue(const QDateTime& a, const QDateTime& b) {
  return a == b && (a.timeSpec() == Qt::UTC) == (b.timeSpec() == Qt::UTC);
}

}  // namespace

WallClock& WallClock::of(WallClockMode mode) {
  auto& clock = instances()[mode];
  if (!clock) clock.reset(new WallClock(mode));
  return *clock;
}

QDateTime WallClock::nowAt(WallClockMode mode) { return truncate(mode, environment().now()); }

void WallClock::setEnvironment(WallClockEnvironment environment) {
  // All clocks are checked before one is touched, so a throw leaves the clocks and the environment
  // as they were.
  for (const auto& [mode, clock] : instances())
    if (clock->m_armed) throw BadStateError(kClockArmed);
  for (const auto& [mode, clock] : instances()) clock->forgetEnvironment();
  sharedEnvironment() = std::move(environment);
}

const WallClockEnvironment& WallClock::environment() { return sharedEnvironment(); }

WallClock::WallClock(WallClockMode mode) : m_mode(mode), m_value(nowAt(mode)) {}

WallClock::ListenerId WallClock::addListener(std::function<void()> listener) {
  const ListenerId id = ++m_lastListenerId;
  m_listeners.emplace(id, std::move(listener));
  if (!m_armed) arm();
  return id;
}

void WallClock::removeListener(ListenerId id) {
  m_listeners.erase(id);
  if (m_armed && m_listeners.empty()) disarm();
}

bool WallClock::isScheduled() const {
  if (m_boundaryTimer) return m_boundaryTimer->isPending();
  if (m_hasFrameTicker) return m_frameTickerRunning;
  return false;
}

QString WallClock::toString() const {
  return QStringLiteral("WallClock(%1, value: %2, scheduled: %3)")
      .arg(wallClockModeName(m_mode), m_value.toString(Qt::ISODateWithMs),
           isScheduled() ? QStringLiteral("true") : QStringLiteral("false"));
}

void WallClock::arm() {
  m_armed = true;
  if (!m_lifecycleObserver)
    m_lifecycleObserver = environment().lifecycle->addObserver(
        [this](AppLifecycleState state) { handleLifecycleState(state); });
  // The value may date from before the last disarm; refreshing it here lets a new listener read
  // the present time without waiting for a tick.
  m_value = nowAt(m_mode);
  schedule();
}

void WallClock::disarm() {
  m_armed = false;
  unschedule();
  if (m_lifecycleObserver)
    environment().lifecycle->removeObserver(std::exchange(m_lifecycleObserver, 0));
}

void WallClock::schedule() {
  if (m_mode == WallClockMode::millisecond) {
    m_hasFrameTicker = true;
    // Calling this again while the ticker runs must not start a second chain of frame callbacks.
    if (!m_frameTickerRunning) {
      m_frameTickerRunning = true;
      m_frameTickerCallback = environment().frames->scheduleFrameCallback([this] { onFrame(); });
    }
    return;
  }
  if (m_boundaryTimer)
    m_boundaryTimer->cancel();
  else
    m_boundaryTimer = environment().makeTimer();
  // Rounded up: a timer that fires early would only find the old value and sleep again.
  const auto delay =
      std::chrono::ceil<std::chrono::milliseconds>(untilNextBoundary(m_mode, environment().now()));
  m_boundaryTimer->arm(delay, [this] { onBoundary(); });
}

void WallClock::unschedule() {
  if (auto timer = std::exchange(m_boundaryTimer, nullptr)) timer->cancel();
  if (m_frameTickerRunning) {
    m_frameTickerRunning = false;
    environment().frames->cancelFrameCallback(std::exchange(m_frameTickerCallback, 0));
  }
  if (m_pendingFrameCallback)
    environment().frames->cancelFrameCallback(std::exchange(m_pendingFrameCallback, 0));
}

// The delay is worked out afresh from the clock each time, so lateness does not add up: a second
// timer that fires at 10:00:01.020 sleeps 980 ms, not a full second.
void WallClock::onBoundary() {
  publishOnNextFrame();
  schedule();
}

void WallClock::onFrame() {
  // The next frame is booked before publishing, so that if the last listener leaves during
  // publish, disarm finds this callback and cancels it. Booked afterwards, it would keep a
  // disarmed clock ticking.
  m_frameTickerCallback = environment().frames->scheduleFrameCallback([this] { onFrame(); });
  publish(nowAt(m_mode));
}

void WallClock::publishOnNextFrame() {
  if (m_pendingFrameCallback) return;
  m_pendingFrameCallback = environment().frames->scheduleFrameCallback([this] {
    m_pendingFrameCallback = 0;
    publish(nowAt(m_mode));  // the time of this frame, not of the timer
  });
}

void WallClock::publish(const QDateTime& value) {
  if (sameValue(value, m_value)) return;
  m_value = value;
  std::vector<ListenerId> ids;
  for (const auto& [id, listener] : m_listeners) ids.push_back(id);
  for (ListenerId id : ids) {
    // A listener may remove others (or itself) while being told.
    auto it = m_listeners.find(id);
    if (it == m_listeners.end()) continue;
    // Called through a copy, because a listener that removes itself erases the stored function
    // while it is still running.
    auto listener = it->second;
    listener();
  }
}

void WallClock::handleLifecycleState(AppLifecycleState state) {
  if (!m_armed) return;
  switch (state) {
    case AppLifecycleState::resumed:
      // Boundaries missed while stopped are not replayed: one publication brings the listeners to
      // the present time, and none happens if the value is still the same.
      publishOnNextFrame();
      schedule();
      break;
    case AppLifecycleState::inactive:
      break;
    case AppLifecycleState::hidden:
    case AppLifecycleState::paused:
    case AppLifecycleState::detached:
      unschedule();
      break;
  }
}

void WallClock::forgetEnvironment() {
  // Disarmed already: nothing is pending, only objects made by the old environment remain.
  m_boundaryTimer.reset();
  m_hasFrameTicker = false;
}

}  // namespace meridale
