#pragma once

#include <QtGlobal>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace meridale {

/// Lets one log line of each kind through per window, from any thread: a fault that hits
/// every request (a full database) writes a line a minute, not one per request. The line let
/// through after a window tells how many like it were held back.
class LogLimiter {
 public:
  explicit LogLimiter(qint64 windowMs) : m_windowMs(windowMs) {}

  /// Whether a line of `kind` goes out at `nowMs`; when it does, how many of that kind were
  /// held back since the last one.
  std::optional<long long> admit(const std::string& kind, qint64 nowMs) {
    std::lock_guard lock(m_mutex);
    auto [entry, fresh] = m_kinds.try_emplace(kind);
    Kind& seen = entry->second;
    if (!fresh && nowMs - seen.lastMs < m_windowMs) {
      ++seen.heldBack;
      return std::nullopt;
    }
    seen.lastMs = nowMs;
    const long long heldBack = seen.heldBack;
    seen.heldBack = 0;
    return heldBack;
  }

 private:
  struct Kind {
    qint64 lastMs = 0;
    long long heldBack = 0;
  };

  const qint64 m_windowMs;
  std::mutex m_mutex;
  // Kinds are the database's error codes: a few hundred at most.
  std::map<std::string, Kind> m_kinds;
};

}  // namespace meridale
