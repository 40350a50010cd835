#pragma once

#include "packages/local_timezone/resolved_local_timezone.h"

namespace meridale {

/// A platform-specific reader of the device zone.
class Provider {
 public:
  virtual ~Provider() = default;
  /// The device zone now; throws LocalTimezoneUnavailableException when none can be used.
  virtual ResolvedLocalTimezonePtr resolve() const = 0;
};

}  // namespace meridale
