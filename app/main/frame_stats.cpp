#include "app/main/frame_stats.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <algorithm>

namespace meridale {

namespace {

// The start of a gesture.
bool isPress(QEvent::Type type) {
  return type == QEvent::MouseButtonPress || type == QEvent::TouchBegin;
}

bool isInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
      return true;
    default:
      return false;
  }
}

double percentile(const std::vector<double>& sorted, double fraction) {
  const auto at = std::size_t(fraction * double(sorted.size() - 1) + 0.5);
  return sorted[std::min(at, sorted.size() - 1)];
}

}  // namespace

FrameStats::FrameStats(std::FILE* out, int periodMs, QObject* parent)
    : QObject(parent), m_out(out) {
  m_clock.start();
  // Sees each input event before any widget handles it.
  QCoreApplication::instance()->installEventFilter(this);
  if (auto* dispatcher = QAbstractEventDispatcher::instance(thread()))
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { m_waitingSinceMs = double(m_clock.nsecsElapsed()) / 1e6; });
  m_period.setInterval(periodMs);
  connect(&m_period, &QTimer::timeout, this, &FrameStats::report);
  m_period.start();
}

bool FrameStats::requested() { return qEnvironmentVariableIntValue("MERIDALE_FRAME_STATS") == 1; }

bool FrameStats::eventFilter(QObject* watched, QEvent* event) {
  const double now = double(m_clock.nsecsElapsed()) / 1e6;
  // The loop goes to wait before each pass; it sleeps only with nothing to do, so the input
  // before asked for no paint that is still to come.
  if (m_waitingSinceMs) {
    if (now - *m_waitingSinceMs >= kSleepMs) m_inputAtMs.reset();
    m_waitingSinceMs.reset();
  }
  if (isInput(event->type())) {
    // A press seen again on its way through the widgets under it is the same press.
    const bool newGesture = isPress(event->type()) && m_inputAtMs && now - *m_inputAtMs > kSleepMs;
    if (!m_inputAtMs || now - *m_inputAtMs > kInputWindowMs || newGesture) m_inputAtMs = now;
  }
  return QObject::eventFilter(watched, event);
}

void FrameStats::paintBegins() {
  const double now = double(m_clock.nsecsElapsed()) / 1e6;
  const bool recentInput = m_inputAtMs && now - *m_inputAtMs <= kInputWindowMs;
  m_frameStartMs = recentInput ? *m_inputAtMs : now;
}

void FrameStats::paintEnds() {
  m_framesMs.push_back(double(m_clock.nsecsElapsed()) / 1e6 - m_frameStartMs);
  m_inputAtMs.reset();
}

FrameStats::Summary FrameStats::summary() const {
  if (m_framesMs.empty()) return {};
  std::vector<double> sorted = m_framesMs;
  std::sort(sorted.begin(), sorted.end());
  return {int(sorted.size()), percentile(sorted, 0.5), percentile(sorted, 0.95), sorted.back()};
}

void FrameStats::report() {
  const Summary s = summary();
  m_framesMs.clear();
  if (s.frames == 0) return;
  std::fprintf(m_out, "frames %d p50 %.2f ms p95 %.2f ms max %.2f ms\n", s.frames, s.p50Ms, s.p95Ms,
               s.maxMs);
  std::fflush(m_out);
}

}  // namespace meridale
