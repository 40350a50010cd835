#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace meridale {

/// Parameters of an analytics event: names to booleans, texts or numbers, in order.
using AnalyticsParams = nlohmann::ordered_json;

/// The analytics service as the statistics use it. A call fails by throwing into the
/// awaiting caller.
class Analytics {
 public:
  virtual ~Analytics() = default;

  virtual QCoro::Task<> setAnalyticsCollectionEnabled(bool enabled) = 0;
  /// Parameters added to every later event.
  virtual QCoro::Task<> setDefaultEventParameters(AnalyticsParams params) = 0;
  virtual QCoro::Task<> setUserProperty(std::string name, std::string value) = 0;
  /// The user of later events; none clears it.
  virtual QCoro::Task<> setUserId(std::optional<std::string> id) = 0;
  /// Records one event (a custom one, or a predefined one such as "app_open" or "login").
  virtual QCoro::Task<> logEvent(std::string name, AnalyticsParams params) = 0;
  /// Forgets the user and every event recorded so far, wherever they are kept.
  virtual QCoro::Task<> resetAnalyticsData() = 0;

  /// The process-wide service, null until `install`.
  static std::shared_ptr<Analytics> current();
  /// Makes `service` the process-wide one (null removes it).
  static void install(std::shared_ptr<Analytics> service);
};

}  // namespace meridale
