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

}  // namespace meridale
