#pragma once

#include <memory>

#include "meridale_export.h"
#include "packages/local_timezone/provider.h"

namespace meridale {

/// Which IANA zone the device is set to, asked of the platform afresh on every call.
class MERIDALE_EXPORT LocalTimezone {
 public:
  LocalTimezone() = delete;

  /// The device zone; throws LocalTimezoneUnavailableException when no usable zone is set.
  static ResolvedLocalTimezonePtr getTimeZone();

  /// Replaces the platform reader (tests inject a fake); null restores the system's reader.
  static void setProvider(std::shared_ptr<const Provider> provider);
};

}  // namespace meridale
