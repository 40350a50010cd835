/*
 * Supplies animation time in two ways. The timer-based clock emits ticks only while its holder
 * count is above zero, and leaves delays to single-shot timers. The manual clock keeps its own
 * counter and pending list; each step of advance() moves the time, runs what is due, then ticks,
 * so callbacks see the new time before tick listeners do.
 */
#include "packages/tamsel_ui/animation_clock.h"

#include <algorithm>

#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

namespace {
constexpr int kFrameMs = 16;
}

AnimationClock::AnimationClock(QObject* parent) : QObject(parent) {
  m_elapsed.start();
  m_frameTimer.setInterval(kFrameMs);
  m_frameTimer.setTimerType(Qt::PreciseTimer);
  connect(&m_frameTimer, &QTimer::timeout, this, [this] { emit ticked(nowMs()); });
}

qint64 AnimationClock::nowMs() const { return m_elapsed.elapsed(); }

void AnimationClock::callAfter(qint64 delayMs, QObject* context, std::function<void()> fn) {
  QTimer::singleShot(std::chrono::milliseconds(delayMs), context, std::move(fn));
}

void AnimationClock::acquire() {
  if (m_holders++ == 0) onActiveChanged(true);
}

void AnimationClock::release() {
  // The check keeps a surplus release from pushing the count below zero.
  if (m_holders > 0 && --m_holders == 0) onActiveChanged(false);
}

void AnimationClock::onActiveChanged(bool active) {
  if (active)
    m_frameTimer.start();
  else
    m_frameTimer.stop();
}

AnimationClock* AnimationClock::of(const QWidget* widget) {
  if (auto* clock = AncestorLookup::find<AnimationClock>(widget)) return clock;
  return systemClock();
}

AnimationClock* AnimationClock::systemClock() {
  static AnimationClock clock;
  return &clock;
}

void ManualAnimationClock::callAfter(qint64 delayMs, QObject* context, std::function<void()> fn) {
  m_pending.push_back({m_nowMs + std::max<qint64>(0, delayMs), m_order++, context, std::move(fn)});
  if (delayMs <= 0) runDue();
}

void ManualAnimationClock::runDue() {
  for (;;) {
    auto due = std::min_element(m_pending.begin(), m_pending.end(), [](auto& a, auto& b) {
      return a.dueMs != b.dueMs ? a.dueMs < b.dueMs : a.order < b.order;
    });
    if (due == m_pending.end() || due->dueMs > m_nowMs) return;
    // Taken out of the list before it runs, because fn may call callAfter, and growing the vector
    // would invalidate `due`.
    Pending next = std::move(*due);
    m_pending.erase(due);
    if (next.context) next.fn();
  }
}

void ManualAnimationClock::advance(qint64 ms, qint64 frameMs) {
  const qint64 end = m_nowMs + ms;
  while (m_nowMs < end) {
    // Delays fire at their exact time, as a precise timer would.
    qint64 next = std::min(end, m_nowMs + frameMs);
    // With a delay due at 10, advance(20) from 0 steps to 10 and then to 20, not to 16 first.
    for (const auto& p : m_pending)
      if (p.dueMs > m_nowMs) next = std::min(next, p.dueMs);
    m_nowMs = next;
    runDue();
    emit ticked(m_nowMs);
  }
}

}  // namespace meridale
