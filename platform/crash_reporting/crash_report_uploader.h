#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace meridale {

/// Sends a written report to a configured endpoint. There is no remote one in this build:
/// the embedded service calls an uploader only when an endpoint is set.
class CrashReportUploader {
 public:
  virtual ~CrashReportUploader() = default;
  /// Starts sending `report` to `endpoint`; failures stay inside.
  virtual void upload(const QString& endpoint, const nlohmann::ordered_json& report) = 0;
};

}  // namespace meridale
