#pragma once

#include <chrono>
#include <string_view>

#include "packages/vell_logger/vell_logger.h"

namespace meridale {

/// Gives a class logging under its own name: `class AppManager : VellLoggerMixin<AppManager>`.
/// Without a type argument the class logs under "dynamic".
template <typename T = void>
class VellLoggerMixin {
 protected:
  void logDebug(std::string_view message, const LogArgs& args = {}) const {
    VellLogger::debug<T>(message, args);
  }
  void logInfo(std::string_view message, const LogArgs& args = {}) const {
    VellLogger::info<T>(message, args);
  }
  void logWarning(std::string_view message, const LogArgs& args = {}) const {
    VellLogger::warning<T>(message, args);
  }
  /// Always reported to crash reporting.
  void logError(std::string_view message, ErrorLogArgs args = {}) const {
    args.skipCrashReporting = false;
    VellLogger::error<T>(message, args);
  }
  void logStopwatch(std::string_view message, std::chrono::microseconds elapsed) const {
    VellLogger::stopwatch<T>(message, elapsed);
  }
  void logStopwatch(std::string_view message, const QElapsedTimer& timer) const {
    VellLogger::stopwatch<T>(message, timer);
  }
};

}  // namespace meridale
