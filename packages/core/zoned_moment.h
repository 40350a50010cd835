#pragma once

#include <QString>
#include <cstdint>

#include "packages/zones/zone.h"

namespace meridale {

/// A picked instant with the zone it was written in. Equal when both the instant and the zone
/// name are.
struct ZonedMoment {
  std::int64_t instantMs = 0;
  ZonePtr zone;

  friend bool operator==(const ZonedMoment& a, const ZonedMoment& b);
  /// "2026-12-15T14:00:00+01:00 (Europe/Paris)".
  QString toString() const;
};

}  // namespace meridale
