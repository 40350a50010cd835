/*
 * Turns the logger's calls into breadcrumbs and captured exceptions on a crash-reporting service.
 * Both coroutines ask service() for the target at the moment of the call and do nothing when there
 * is none. Neither awaits anything and QCoro tasks start eagerly, so the work is finished by the
 * time the caller holds the task.
 */
#include "app/services/crash_reporting/crash_reporting_delegate.h"

#include <QDateTime>

namespace meridale {

SentryCrashReporting::SentryCrashReporting(std::shared_ptr<CrashReporting> service,
                                           std::function<qint64()> nowMs)
    : m_service(std::move(service)), m_nowMs(std::move(nowMs)) {}

std::shared_ptr<CrashReporting> SentryCrashReporting::service() const {
  return m_service ? m_service : CrashReporting::current();
}

QCoro::Task<> SentryCrashReporting::log(std::string message) {
  if (auto target = service()) {
    target->addBreadcrumb(
        {.message = std::move(message),
         .category = "vell_logger",
         .level = CrashLevel::warning,
         .timestampMs = m_nowMs ? m_nowMs() : QDateTime::currentMSecsSinceEpoch()});
  }
  co_return;
}

QCoro::Task<> SentryCrashReporting::recordError(LogError error,
                                                std::optional<StackTrace> stackTrace, bool fatal,
                                                std::string reason) {
  if (auto target = service()) {
    CaptureScope scope{.contexts = {{"vell_logger", {{"reason", std::move(reason)}}}}};
    // Otherwise the level stays at CaptureScope's own default; `handled` below is true even for a
    // fatal error.
    if (fatal) scope.level = CrashLevel::fatal;
    target->captureException({.type = "LogError",
                              .value = error.text,
                              .stackTrace = std::move(stackTrace),
                              .handled = true,
                              .mechanism = "vell_logger"},
                             scope);
  }
  co_return;
}

}  // namespace meridale
