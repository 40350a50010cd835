#pragma once

#include <functional>
#include <memory>

#include "packages/vell_logger/crash_reporting_delegate.h"
#include "platform/crash_reporting/crash_reporting.h"

namespace meridale {

/// The logger's crash-reporting delegate: errors become reports, warnings breadcrumbs. Here it
/// hands them to the crash-reporting service, which keeps the reports on this machine.
class SentryCrashReporting : public CrashReportingDelegate {
 public:
  /// Reports to `service`; a null one means the process-wide service at each call.
  explicit SentryCrashReporting(std::shared_ptr<CrashReporting> service = nullptr,
                                std::function<qint64()> nowMs = {});

  /// A breadcrumb with the message, category "vell_logger", level warning, the time in UTC.
  QCoro::Task<> log(std::string message) override;
  /// One report of the error with its trace; its scope has the context "vell_logger"
  /// {"reason": reason} and, when fatal, the level fatal.
  QCoro::Task<> recordError(LogError error, std::optional<StackTrace> stackTrace, bool fatal,
                            std::string reason) override;

 private:
  std::shared_ptr<CrashReporting> service() const;

  std::shared_ptr<CrashReporting> m_service;
  std::function<qint64()> m_nowMs;
};

}  // namespace meridale
