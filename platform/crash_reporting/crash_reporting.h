#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "platform/crash_reporting/crash_event.h"

namespace meridale {

/// Settings crash reporting starts with.
struct CrashReportingOptions {
  /// "name@version+build".
  std::string release;
  /// The build number.
  std::string distribution;
  std::string environment;
  double tracesSampleRate = 1.0;
  /// Personal information (addresses, names) is never attached unless this is on.
  bool sendDefaultPii = false;
  /// Session recordings are off: 0 records none.
  double replaySessionSampleRate = 0.0;
  double replayOnErrorSampleRate = 0.0;
};

/// The crash-reporting service: captured errors, a breadcrumb trail, the user of the scope
/// and navigation. Calls before `start` are ignored.
class CrashReporting {
 public:
  virtual ~CrashReporting() = default;

  /// Takes the options; reports made before it are dropped.
  virtual void start(CrashReportingOptions options) = 0;
  virtual bool isStarted() const = 0;

  /// Writes one report of `exception` with the trail and the scope, adjusted by `scope`.
  /// Returns the report's identifier, empty when nothing was recorded. Never throws.
  virtual std::string captureException(const CapturedException& exception,
                                       const CaptureScope& scope = {}) = 0;
  /// Adds to the trail; the oldest entries go beyond the trail's size.
  virtual void addBreadcrumb(Breadcrumb breadcrumb) = 0;
  /// Sets or, with none, clears the user of later reports.
  virtual void setUser(std::optional<CrashUser> user) = 0;
  /// Records a page change as a navigation breadcrumb.
  virtual void recordNavigation(const QString& from, const QString& to) = 0;

  /// The process-wide service, null until `install`.
  static std::shared_ptr<CrashReporting> current();
  /// Makes `service` the process-wide one (null removes it).
  static void install(std::shared_ptr<CrashReporting> service);
};

}  // namespace meridale
