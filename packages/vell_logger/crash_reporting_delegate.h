#pragma once

#include <QCoro/QCoroTask>
#include <optional>
#include <string>

#include "packages/vell_logger/log_error.h"
#include "packages/vell_logger/stack_trace.h"

namespace meridale {

/// Receives the logger's crash reports. The logger starts the returned tasks and never
/// awaits them; their failures are ignored.
class CrashReportingDelegate {
 public:
  virtual ~CrashReportingDelegate() = default;
  /// Records a breadcrumb with the message.
  virtual QCoro::Task<> log(std::string message) = 0;
  /// Records an error with its stack trace; `fatal` marks a fatal one.
  virtual QCoro::Task<> recordError(LogError error, std::optional<StackTrace> stackTrace,
                                    bool fatal, std::string reason) = 0;
};

}  // namespace meridale
