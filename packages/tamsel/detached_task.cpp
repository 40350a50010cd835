#include "packages/tamsel/detached_task.h"

#include "packages/tamsel/unhandled_error.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

/// Stands for the dispatcher of asynchronous work; it names the log entries of failed tasks.
class PlatformDispatcher;

namespace detail {

void reportUnhandledAsyncError(const std::exception_ptr& failure) {
  const UnhandledError error = describeUnhandledError("PlatformDispatcher", failure);
  VellLogger::error<PlatformDispatcher>("Unhandled async error", {.error = LogError(error.message),
                                                                  .stackTrace = error.stackTrace,
                                                                  .skipCrashReporting = true});
  notifyUnhandledError(error);
}

}  // namespace detail
}  // namespace meridale
