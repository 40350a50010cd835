#pragma once

#include <QtGlobal>
#include <string>
#include <unordered_map>

namespace meridale {

/// Requests counted per source address in fixed windows: at most `limit` per `windowMs`.
/// The table is bounded: past `maxSources` addresses the expired windows are dropped, and
/// while every window is still live a new address is let through uncounted (the worker
/// queues behind the throttle stay bounded either way).
class SourceThrottle {
 public:
  SourceThrottle(int limit, qint64 windowMs, size_t maxSources = 100'000)
      : m_limit(limit), m_windowMs(windowMs), m_maxSources(maxSources) {}

  /// Counts one request from `source` at `nowMs`; false when its window is used up.
  bool allow(const std::string& source, qint64 nowMs) {
    auto found = m_windows.find(source);
    if (found == m_windows.end()) {
      if (m_windows.size() >= m_maxSources) dropExpired(nowMs);
      if (m_windows.size() >= m_maxSources) return true;
      found = m_windows.emplace(source, Window{nowMs, 0}).first;
    }
    Window& window = found->second;
    if (nowMs - window.startMs >= m_windowMs) window = Window{nowMs, 0};
    if (window.count >= m_limit) return false;
    ++window.count;
    return true;
  }

 private:
  struct Window {
    qint64 startMs = 0;
    int count = 0;
  };

  void dropExpired(qint64 nowMs) {
    for (auto it = m_windows.begin(); it != m_windows.end();)
      it = nowMs - it->second.startMs >= m_windowMs ? m_windows.erase(it) : std::next(it);
  }

  const int m_limit;
  const qint64 m_windowMs;
  const size_t m_maxSources;
  std::unordered_map<std::string, Window> m_windows;
};

/// When each source address last failed a sign-in, for `windowMs`. Bounded as the throttle:
/// past `maxSources` addresses the expired ones are dropped, and while none has expired a
/// new failure is not remembered.
class SourceFailures {
 public:
  explicit SourceFailures(qint64 windowMs, size_t maxSources = 100'000)
      : m_windowMs(windowMs), m_maxSources(maxSources) {}

  void record(const std::string& source, qint64 nowMs) {
    if (!m_lastMs.count(source) && m_lastMs.size() >= m_maxSources)
      for (auto it = m_lastMs.begin(); it != m_lastMs.end();)
        it = nowMs - it->second >= m_windowMs ? m_lastMs.erase(it) : std::next(it);
    if (m_lastMs.count(source) || m_lastMs.size() < m_maxSources) m_lastMs[source] = nowMs;
  }
  /// Whether `source` failed within the window.
  bool recent(const std::string& source, qint64 nowMs) const {
    const auto found = m_lastMs.find(source);
    return found != m_lastMs.end() && nowMs - found->second < m_windowMs;
  }

 private:
  const qint64 m_windowMs;
  const size_t m_maxSources;
  std::unordered_map<std::string, qint64> m_lastMs;
};

}  // namespace meridale
