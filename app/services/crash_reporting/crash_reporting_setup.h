#pragma once

#include <memory>
#include <optional>

#include "app/services/crash_reporting/package_info.h"
#include "platform/auth/auth_user.h"
#include "platform/crash_reporting/crash_reporting.h"

namespace meridale {

/// The options crash reporting starts with: release "name@version+build", the build number as
/// distribution, the distribution channel's name as environment; no personal information and
/// no session replays.
CrashReportingOptions crashReportingOptions(const PackageInfo& package);

/// Start-up, before crash reporting starts: errors that reach the top of an event handler
/// (`MeridaleApplication`) or a detached task (`startDetached`) are reported once each by
/// the crash service; a terminating program writes a last fatal report.
void installErrorHooks();

/// Start-up, once: starts `service` (by default the embedded one, reports in the app's data
/// folder) with `options`, makes it the process-wide service and installs
/// `SentryCrashReporting` as the logger's delegate.
void startCrashReporting(CrashReportingOptions options,
                         std::shared_ptr<CrashReporting> service = nullptr);

/// The user of later reports, set by the account store on every sign-in and sign-out: only
/// the uid goes into reports, never the e-mail address or the name.
void setCrashUser(const std::optional<AuthUser>& user);

}  // namespace meridale
