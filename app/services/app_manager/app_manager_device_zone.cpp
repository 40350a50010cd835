// The device time-zone option: with it on, the user is shown in the zone the system reports,
// follows its changes, and the hand-picked location stays untouched in the cloud.

#include "app/services/app_manager/app_manager.h"
#include "app/services/device_timezone/device_timezone.h"
#include "app/settings_boxes/settings_box.h"
#include "packages/local_timezone_watcher/local_timezone_watcher.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/action_guard.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;

// Keeps the option's on/off flag, the zone detected on the device and the last detection failure
// in the store. Start-up and setUseSystemTimezone share one sequence when the option is on: set
// the flag, resolve the zone once, then attach the watcher, whose change events go through the
// same resolving method. Switching off detaches the watcher before the detected zone and failure
// are cleared. A failed detection records its cause beside the previous zone instead of replacing
// it.
constexpr const char* kSetAction = "_AppManager.setUseSystemTimezone";

// Stays incomplete here, as it serves only as the logger's type argument in refreshHomeWidgets.
class HomeWidgetService;

}  // namespace

QCoro::Task<> AppManager::_initializeSystemTimezone() {
  // Without a settings store the option counts as off, so nothing is resolved and no watcher is
  // attached.
  const bool useDeviceZone =
      m_settings ? SettingsBox(*m_settings).get(SettingsBox::kUseSystemTimezone, false) : false;
  {
    ActionGuard action("_AppManager._initializeSystemTimezone");
    m_useSystemTimezone = useDeviceZone;
  }
  if (useDeviceZone) {
    _resolveAndApplySystemTimezone(nullptr);
    _attachTimezoneWatcher();
  }
  co_return;
}

void AppManager::_resolveAndApplySystemTimezone(ResolvedLocalTimezonePtr zone) {
  // Stays empty when no zone was given. A zone carried by a change event is wrapped, so both cases
  // share one result and failure path.
  DeviceTimezoneResolver given;
  if (zone) given = [zone] { return zone; };
  DeviceTimezoneResolution resolution = resolveDeviceTimezoneWithDiagnostics(given);
  ActionGuard action("_AppManager._resolveAndApplySystemTimezone");
  if (resolution.model) {
    m_autoDetectedTimezone = std::move(resolution.model);
    m_autoDetectedTimezoneFailure = std::nullopt;
    return;
  }
  // Relies on the resolver's rule that a resolution without a model carries a failure.
  const DeviceTimezoneFailure& failure = *resolution.failure;
  VellLogger::warning<AppManager>(
      "The device timezone is unavailable or unsupported.",
      {.data =
           Json{{"systemValue", failure.systemValue ? Json(*failure.systemValue) : Json()},
                {"error", failure.errorDescription()},
                {"stackTrace", failure.stackTrace ? Json(failure.stackTrace->toString()) : Json()}},
       .method = "_resolveAndApplySystemTimezone"});
  // The last good zone stays in use.
  m_autoDetectedTimezoneFailure = failure;
}

void AppManager::_attachTimezoneWatcher() {
  // The flag keeps registration single: switching the option on twice adds one listener, so one
  // removal is enough to detach.
  if (m_timezoneWatcherAttached) return;
  LocalTimezoneWatcher::addListener(
      LocalTimezoneListener(this, &AppManager::_onSystemTimezoneChanged));
  m_timezoneWatcherAttached = true;
}

void AppManager::_detachTimezoneWatcher() {
  if (!m_timezoneWatcherAttached) return;
  // Removal builds a fresh listener, so it has to name the same object and method that
  // _attachTimezoneWatcher registered.
  LocalTimezoneWatcher::removeListener(
      LocalTimezoneListener(this, &AppManager::_onSystemTimezoneChanged));
  m_timezoneWatcherAttached = false;
}

void AppManager::_onSystemTimezoneChanged(const LocalTimezoneEvent& event) {
  if (const auto* changed = dynamic_cast<const LocalTimezoneChanged*>(&event)) {
    _resolveAndApplySystemTimezone(changed->timezone());
    startDetached(_refreshHomeWidgetsForTimezone());
    return;
  }
  const auto* unavailable = dynamic_cast<const LocalTimezoneUnavailable*>(&event);
  if (!unavailable) return;
  const auto& exception = unavailable->exception();
  const std::string text = exception ? exception->toString() : std::string();
  VellLogger::warning<AppManager>(
      "The device timezone became unavailable.",
      {.data = Json{{"exception", text}}, .method = "_onSystemTimezoneChanged"});
  ActionGuard action("_AppManager._onSystemTimezoneChanged");
  // m_autoDetectedTimezone is left alone: if the zone was Europe/Paris, the store now holds
  // Europe/Paris together with this failure, until the next successful resolution clears the
  // failure.
  m_autoDetectedTimezoneFailure =
      DeviceTimezoneFailure{.error = exception ? std::make_exception_ptr(*exception) : nullptr,
                            .errorText = text,
                            .stackTrace = StackTrace::current()};
}

QCoro::Task<> AppManager::refreshHomeWidgets(std::string label) {
  if (m_refreshHomeWidgets) {
    co_await m_refreshHomeWidgets(std::move(label));
    co_return;
  }
  // This platform has no home widgets.
  VellLogger::debug<HomeWidgetService>(
      "HomeWidgetService.updateHomeWidget called with debugLabel: " + label);
}

QCoro::Task<> AppManager::_refreshHomeWidgetsForTimezone() {
  co_await refreshHomeWidgets("System timezone changed");
}

QCoro::Task<> AppManager::setUseSystemTimezone(bool value) {
  // Saved before the flag changes, so a write that throws leaves the running store as it was.
  if (m_settings) co_await SettingsBox(*m_settings).set(SettingsBox::kUseSystemTimezone, value);
  {
    ActionGuard action(kSetAction);
    m_useSystemTimezone = value;
  }
  if (value) {
    _resolveAndApplySystemTimezone(nullptr);
    _attachTimezoneWatcher();
  } else {
    // Detached before the clearing below, since a later change event would fill the detected zone
    // again while the option is off.
    _detachTimezoneWatcher();
    ActionGuard action(kSetAction);
    m_autoDetectedTimezone = nullptr;
    m_autoDetectedTimezoneFailure = std::nullopt;
  }
  // The option is already saved and applied by now, so a widget failure is logged and does not
  // reach the caller.
  try {
    co_await refreshHomeWidgets("setUseSystemTimezone");
  } catch (const std::exception& error) {
    VellLogger::error<AppManager>("Failed to refresh home widgets after changing Auto Detect.",
                                  {.error = LogError(error), .method = "setUseSystemTimezone"});
  }
}

}  // namespace meridale
