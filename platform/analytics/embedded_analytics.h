#pragma once

#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "platform/analytics/analytics.h"

namespace meridale {

/// One recorded event, with the defaults and the user it was logged under.
struct AnalyticsEvent {
  std::string name;
  AnalyticsParams params;
  std::optional<std::string> userId;
  qint64 timestampMs = 0;
};

/// Analytics kept on this machine: each event is one JSON line in a file of the app's data
/// folder ("analytics.jsonl"), which moves to "analytics.jsonl.1" once it reaches 1 MB. With
/// no file, events are only kept in memory (`events`), as tests want. Nothing is sent.
class EmbeddedAnalytics : public Analytics {
 public:
  static constexpr qint64 kRotateBytes = 1 << 20;

  struct Options {
    /// The log file; empty keeps events in memory only.
    QString filePath;
    /// The clock, in ms since the epoch; empty means the system clock.
    std::function<qint64()> nowMs = {};
  };

  /// A sink that writes to "analytics.jsonl" in the app's data folder.
  static Options defaultOptions();

  EmbeddedAnalytics();
  explicit EmbeddedAnalytics(Options options);

  QCoro::Task<> setAnalyticsCollectionEnabled(bool enabled) override;
  QCoro::Task<> setDefaultEventParameters(AnalyticsParams params) override;
  QCoro::Task<> setUserProperty(std::string name, std::string value) override;
  QCoro::Task<> setUserId(std::optional<std::string> id) override;
  QCoro::Task<> logEvent(std::string name, AnalyticsParams params) override;
  /// Empties `events` and removes the log file with its older part.
  QCoro::Task<> resetAnalyticsData() override;

  bool collectionEnabled() const { return m_enabled; }
  const AnalyticsParams& defaultParameters() const { return m_defaults; }
  const AnalyticsParams& userProperties() const { return m_userProperties; }
  const std::optional<std::string>& userId() const { return m_userId; }
  /// Events logged while collection was on, oldest first.
  const std::vector<AnalyticsEvent>& events() const { return m_events; }

 private:
  void append(const AnalyticsEvent& event);

  Options m_options;
  bool m_enabled = false;
  AnalyticsParams m_defaults = AnalyticsParams::object();
  AnalyticsParams m_userProperties = AnalyticsParams::object();
  std::optional<std::string> m_userId;
  std::vector<AnalyticsEvent> m_events;
};

}  // namespace meridale
