#pragma once

#include <QElapsedTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "meridale_export.h"
#include "packages/vell_logger/crash_reporting_delegate.h"
#include "packages/vell_logger/log_entry.h"
#include "packages/vell_logger/log_error.h"
#include "packages/vell_logger/log_level.h"
#include "packages/vell_logger/log_printer.h"
#include "packages/vell_logger/logger_name.h"
#include "packages/vell_logger/scoped_logger.h"
#include "packages/vell_logger/stack_trace.h"

namespace meridale {

/// Optional arguments of `debug`, `info` and `warning`. An empty method counts as none.
struct LogArgs {
  std::optional<nlohmann::ordered_json> data = std::nullopt;
  std::string_view method = {};
};

/// Optional arguments of `error`.
struct ErrorLogArgs {
  std::optional<LogError> error = std::nullopt;
  std::optional<StackTrace> stackTrace = std::nullopt;
  std::optional<nlohmann::ordered_json> data = std::nullopt;
  std::string_view method = {};
  bool skipCrashReporting = false;
};

/// The logging facade. All state is per thread (each worker has its own); the type argument
/// names the logger ("dynamic" without one). Warnings and errors go to the crash-reporting
/// delegate, entries to the printer, as the mode allows. No call ever throws.
class MERIDALE_EXPORT VellLogger {
 public:
  VellLogger() = delete;

  /// Sets the mode and stack capture; the first call also chooses the printer for the
  /// environment and bridges Qt's logging into the entry pipeline.
  static void init(LogMode mode = LogMode::enabled, bool captureStackTrace = true);

  /// Logs at debug; printed in mode enabled only.
  template <typename T = void>
  static void debug(std::string_view message, const LogArgs& args = {}) {
    if (enterGate(false)) logCall(500, loggerNameOf<T>(), message, args, false);
  }
  /// Logs at info; printed in mode enabled only.
  template <typename T = void>
  static void info(std::string_view message, const LogArgs& args = {}) {
    if (enterGate(false)) logCall(800, loggerNameOf<T>(), message, args, false);
  }
  /// Also leaves a crash-report breadcrumb.
  template <typename T = void>
  static void warning(std::string_view message, const LogArgs& args = {}) {
    if (enterGate(true)) logCall(900, loggerNameOf<T>(), message, args, true);
  }
  /// Also records an error for crash reporting unless `skipCrashReporting`.
  template <typename T = void>
  static void error(std::string_view message, const ErrorLogArgs& args = {}) {
    if (enterGate(true)) logError(loggerNameOf<T>(), message, args);
  }
  /// Logs at info "message (N ms)" with the whole milliseconds elapsed.
  template <typename T = void>
  static void stopwatch(std::string_view message, std::chrono::microseconds elapsed) {
    if (enterGate(false)) logStopwatch(loggerNameOf<T>(), message, elapsed);
  }
  /// The same with the timer's elapsed time.
  template <typename T = void>
  static void stopwatch(std::string_view message, const QElapsedTimer& timer) {
    stopwatch<T>(message, std::chrono::microseconds(timer.nsecsElapsed() / 1000));
  }

  /// The cached scoped logger for the tag (mode enabled, no minimum level, reported).
  template <typename T = void>
  static std::shared_ptr<ScopedLogger> withOptions(std::string_view tag) {
    return scopedLogger(loggerNameOf<T>(), tag);
  }

  /// This worker's crash-reporting delegate, or null; read at each report.
  static std::shared_ptr<CrashReportingDelegate> crashReportingDelegate();
  /// Set once by the application's start-up on the user-interface worker.
  static void setCrashReportingDelegate(std::shared_ptr<CrashReportingDelegate> delegate);

  /// The current mode of this worker.
  static LogMode mode();

 private:
  friend class ScopedLogger;
  friend struct VellLoggerTesting;

  // Gate steps 1–3: false when the call must do nothing.
  static bool enterGate(bool crashReportable);
  static void logCall(int recordLevel, std::string_view typeName, std::string_view message,
                      const LogArgs& args, bool report);
  static void logError(std::string_view typeName, std::string_view message,
                       const ErrorLogArgs& args);
  static void logStopwatch(std::string_view typeName, std::string_view message,
                           std::chrono::microseconds elapsed);
  static std::shared_ptr<ScopedLogger> scopedLogger(std::string_view typeName,
                                                    std::string_view tag);
  static void logScoped(std::string_view typeName, LogLevel level, std::string message,
                        const nlohmann::ordered_json* context,
                        const std::optional<nlohmann::ordered_json>* data,
                        std::string_view scopeTag, const std::optional<LogError>* error,
                        const std::optional<StackTrace>* stackTrace, bool report);
};

/// Calls `fire` and swallows both a thrown failure and a failure of the returned task.
void fireDelegateSafely(const std::function<QCoro::Task<>()>& fire);

}  // namespace meridale
