#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/services/device_timezone/device_timezone_resolution.h"
#include "packages/core/entity.h"
#include "packages/core/timezone_model.h"
#include "packages/local_timezone/resolved_local_timezone.h"

namespace meridale {

/// Reads the device zone; the default reader is `LocalTimezone::getTimeZone`.
using DeviceTimezoneResolver = std::function<ResolvedLocalTimezonePtr()>;

/// The device zone as a model, or a failure holding what went wrong: the error when reading
/// threw, the raw system value when the zone read fine but cannot be used. Never throws.
DeviceTimezoneResolution resolveDeviceTimezoneWithDiagnostics(
    const DeviceTimezoneResolver& resolver = {});

/// A zone model (without coordinates) of a named device zone whose canonical name the loaded
/// zone database knows; null for a fixed offset or an unknown name.
std::shared_ptr<const TimezoneModel> timezoneModelFromDevice(const ResolvedLocalTimezone& zone);

/// The user entity to show: with the flag on and a device model whose zone name differs from
/// the one the stored location resolves to, a copy located at the device model; otherwise the
/// stored user. A stored location whose zone cannot be resolved differs from any device zone.
Entity effectiveUserForDeviceTimezone(const Entity& storedUser, bool useSystemTimezone,
                                      const std::shared_ptr<const TimezoneModel>& deviceModel);

/// The user entity to save: with the flag on and a stored user, the entity to save with the
/// stored user's location, so the device zone never replaces it; otherwise unchanged.
Entity persistableUserWithManualTimezone(const Entity& userToSave, bool useSystemTimezone,
                                         const std::optional<Entity>& storedUser);

}  // namespace meridale
