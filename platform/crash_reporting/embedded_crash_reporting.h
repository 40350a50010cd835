#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/crash_reporting/crash_reporting.h"

namespace meridale {

/// Crash reporting that keeps everything on this machine: one JSON file per report in a
/// folder (written whole or not at all), the last 100 breadcrumbs copied into each, at most
/// 50 reports kept (the oldest go first). Safe to call from any thread.
class EmbeddedCrashReporting : public CrashReporting {
 public:
  static constexpr int kMaxBreadcrumbs = 100;
  static constexpr int kMaxReports = 50;

  struct Options {
    /// Folder of the reports; empty means "crash_reports" in the app's data folder.
    QString folder;
    /// The clock, in ms since the epoch; empty means the system clock.
    std::function<qint64()> nowMs = {};
  };

  EmbeddedCrashReporting();
  explicit EmbeddedCrashReporting(Options options);

  void start(CrashReportingOptions options) override;
  bool isStarted() const override;
  std::string captureException(const CapturedException& exception,
                               const CaptureScope& scope = {}) override;
  void addBreadcrumb(Breadcrumb breadcrumb) override;
  void setUser(std::optional<CrashUser> user) override;
  void recordNavigation(const QString& from, const QString& to) override;

  const QString& folder() const { return m_folder; }

 private:
  qint64 now() const;
  void prune() const;

  QString m_folder;
  std::function<qint64()> m_nowMs;
  // Recursive: the terminate handler may report while this thread is inside a report.
  mutable std::recursive_mutex m_mutex;
  std::optional<CrashReportingOptions> m_options;
  std::deque<Breadcrumb> m_breadcrumbs;
  std::optional<CrashUser> m_user;
};

}  // namespace meridale
