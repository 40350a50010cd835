/*
 * Turns the device's zone into a model or a recorded failure, and decides where that model may
 * appear in a user entity. Resolving goes through timezoneModelFromDevice(). The two entity
 * functions form a pair: the first puts the device zone into the user that is shown, the second
 * keeps it out of the user that is saved.
 */
#include "app/services/device_timezone/device_timezone.h"

#include "packages/local_timezone/local_timezone.h"
#include "packages/zones/zone_database.h"

namespace meridale {

DeviceTimezoneResolution resolveDeviceTimezoneWithDiagnostics(
    const DeviceTimezoneResolver& resolver) {
  ResolvedLocalTimezonePtr zone;
  try {
    zone = resolver ? resolver() : LocalTimezone::getTimeZone();
  } catch (const std::exception& e) {
    return {.failure = DeviceTimezoneFailure{.error = std::current_exception(),
                                             .errorText = e.what(),
                                             .stackTrace = StackTrace::current()}};
  } catch (...) {
    return {.failure = DeviceTimezoneFailure{.error = std::current_exception(),
                                             .errorText = "unknown error",
                                             .stackTrace = StackTrace::current()}};
  }
  if (zone) {
    if (auto model = timezoneModelFromDevice(*zone)) return {.model = std::move(model)};
  }
  // Covers both a zone that cannot be used and a resolver that returned null; the latter leaves no
  // raw value either.
  return {.failure = DeviceTimezoneFailure{
              .systemValue = zone ? std::optional<std::string>(zone->raw()) : std::nullopt}};
}

std::shared_ptr<const TimezoneModel> timezoneModelFromDevice(const ResolvedLocalTimezone& zone) {
  const auto* named = dynamic_cast<const NamedLocalTimezone*>(&zone);
  // The canonical name decides, not the raw one: a device that reports Europe/Kiev with the
  // canonical name Europe/Kyiv needs Europe/Kyiv in the database.
  if (named == nullptr || !ZoneDatabase::current().contains(named->canonicalId())) return nullptr;
  return std::make_shared<TimezoneModel>(named->canonicalId());
}

Entity effectiveUserForDeviceTimezone(const Entity& storedUser, bool useSystemTimezone,
                                      const std::shared_ptr<const TimezoneModel>& deviceModel) {
  if (!useSystemTimezone || !deviceModel || !deviceModel->knowsZone()) return storedUser;
  // With equal zone names the stored user is kept, because its location may be a place with
  // coordinates, which a model from the device lacks.
  if (storedUser.knowsZone() && storedUser.location()->name() == deviceModel->location()->name())
    return storedUser;
  return storedUser.copyWith({.userLocation = deviceModel});
}

Entity persistableUserWithManualTimezone(const Entity& userToSave, bool useSystemTimezone,
                                         const std::optional<Entity>& storedUser) {
  if (!useSystemTimezone || !storedUser) return userToSave;
  return userToSave.copyWith({.userLocation = storedUser->userLocation()});
}

}  // namespace meridale
