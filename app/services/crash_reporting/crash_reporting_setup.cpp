/*
 * Connects the crash service to the ways an error arrives: the logger's delegate, the
 * unhandled-error observer and std::terminate. The last two look up the process-wide service when
 * the error happens, so they can be installed before a service exists and report nothing until
 * then. The logger's delegate instead keeps the service it was given at start-up.
 */
#include "app/services/crash_reporting/crash_reporting_setup.h"

#include <exception>

#include "app/services/crash_reporting/crash_reporting_delegate.h"
#include "app/services/crash_reporting/distribution_channel.h"
#include "meridale_config.h"
#include "packages/tamsel/unhandled_error.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/crash_reporting/embedded_crash_reporting.h"

namespace meridale {
namespace {

std::terminate_handler gPreviousTerminate = nullptr;

void reportUnhandled(const UnhandledError& error) {
  auto service = CrashReporting::current();
  if (!service) return;
  service->captureException(
      {.type = error.type,
       .value = error.message,
       .stackTrace = error.stackTrace,
       .handled = error.handled,
       .mechanism = error.source == "PlatformDispatcher" ? "detached_task" : "event_handler"});
}

[[noreturn]] void onTerminate() {
  // Runs once: a failure while reporting must not come back here.
  static bool reporting = false;
  if (!reporting) {
    reporting = true;
    if (auto service = CrashReporting::current()) {
      UnhandledError error = describeUnhandledError("terminate", std::current_exception());
      // std::terminate can be called with no exception in flight; there is no text to take then,
      // so a fixed one is used.
      if (!std::current_exception()) error.message = "std::terminate called";
      service->captureException({.type = error.type,
                                 .value = error.message,
                                 .stackTrace = error.stackTrace,
                                 .handled = false,
                                 .mechanism = "terminate"},
                                {.level = CrashLevel::fatal});
    }
  }
  // The earlier handler still gets its turn after the report; abort() covers the case where there
  // is none or it returns.
  if (gPreviousTerminate) gPreviousTerminate();
  std::abort();
}

}  // namespace

CrashReportingOptions crashReportingOptions(const PackageInfo& package) {
  return {.release = package.packageName + "@" + package.version + "+" + package.buildNumber,
          .distribution = package.buildNumber,
          .environment = distributionChannelName(distributionChannel),
          .tracesSampleRate = 1.0,
          .sendDefaultPii = false,
          .replaySessionSampleRate = 0.0,
          .replayOnErrorSampleRate = 0.0};
}

void installErrorHooks() {
  setUnhandledErrorObserver(reportUnhandled);
  const std::terminate_handler previous = std::set_terminate(onTerminate);
  // On a second call set_terminate() returns onTerminate itself; storing that would make
  // onTerminate call itself without end.
  if (previous != onTerminate) gPreviousTerminate = previous;
}

void startCrashReporting(CrashReportingOptions options, std::shared_ptr<CrashReporting> service) {
  if (!service) service = std::make_shared<EmbeddedCrashReporting>();
  // Started before it is installed, so code that asks for the current service gets one that has
  // been started.
  service->start(std::move(options));
  CrashReporting::install(service);
  VellLogger::setCrashReportingDelegate(std::make_shared<SentryCrashReporting>(service));
}

void setCrashUser(const std::optional<AuthUser>& user) {
  auto service = CrashReporting::current();
  // Without a service the user is dropped, not kept for later, so this has to come after
  // startCrashReporting() to show in reports.
  if (!service) return;
  service->setUser(user ? std::optional<CrashUser>(CrashUser{user->uid}) : std::nullopt);
}

}  // namespace meridale
