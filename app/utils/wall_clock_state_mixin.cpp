#include "app/utils/wall_clock_state_mixin.h"

#include <QEvent>

namespace meridale {

// Visibility stands for "animations allowed here": Qt sends Hide to a widget when it, an
// ancestor or its window is hidden or minimised, and Show when it appears again.
class WallClockStateMixin::VisibilityWatcher final : public QObject {
 public:
  explicit VisibilityWatcher(WallClockStateMixin* mixin) : m_mixin(mixin) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) m_mixin->setMuted(false);
    if (event->type() == QEvent::Hide) m_mixin->setMuted(true);
    return false;
  }

 private:
  WallClockStateMixin* m_mixin;
};

WallClockStateMixin::WallClockStateMixin(QWidget* host) : m_host(host) {}

WallClockStateMixin::~WallClockStateMixin() { disposeWallClock(); }

void WallClockStateMixin::wallClockChanged() { m_host->update(); }

void WallClockStateMixin::initWallClock() {
  m_mounted = true;
  m_currentTime = WallClock::nowAt(wallClockMode());
  m_visibilityWatcher = std::make_unique<VisibilityWatcher>(this);
  m_host->installEventFilter(m_visibilityWatcher.get());
  m_muted = !m_host->isVisible();
  sync();
}

void WallClockStateMixin::refreshWallClock() {
  const QDateTime shown = m_currentTime;
  sync();
  if (m_mounted && m_currentTime != shown) wallClockChanged();
}

void WallClockStateMixin::disposeWallClock() {
  m_mounted = false;
  m_visibilityWatcher.reset();  // a deleted event filter is dropped by its widget
  detach();
}

void WallClockStateMixin::setMuted(bool muted) {
  if (muted == m_muted) return;
  m_muted = muted;
  // Unlike a repaint, showing does not rebuild what the widget made from the old time.
  refreshWallClock();
}

void WallClockStateMixin::sync() {
  const bool follow = m_mounted && wallClockEnabled() && !m_muted;
  if (follow && m_clock && m_clock->mode() == wallClockMode()) return;
  detach();
  if (!follow) return;
  m_clock = &WallClock::of(wallClockMode());
  m_listener = m_clock->addListener([this] { onTick(); });
  m_currentTime = m_clock->value();
}

void WallClockStateMixin::detach() {
  if (!m_clock) return;
  std::exchange(m_clock, nullptr)->removeListener(std::exchange(m_listener, 0));
}

void WallClockStateMixin::onTick() {
  const QDateTime value = m_clock->value();
  if (value == m_currentTime) return;
  m_currentTime = value;
  wallClockChanged();
}

}  // namespace meridale
