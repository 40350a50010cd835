#pragma once

#include <QTimeZone>

#include "packages/zones/zone.h"

namespace meridale {

class ZoneDatabase;

/// A zone of the system tz database, answered by QTimeZone. Only ZoneDatabase makes one, and
/// only for a name of its enumerated set.
class NamedZone final : public Zone {
 public:
  const std::string& name() const override { return m_name; }
  ZonePeriod periodAt(std::int64_t instantMs) const override;
  /// Throws std::range_error when the fields do not fit in 64 bits of ms.
  LocalLookup lookup(const CivilTime& fields) const override;

 private:
  friend class ZoneDatabase;
  NamedZone(std::string name, QTimeZone zone);

  std::int64_t offsetSecondsAt(std::int64_t instantMs) const;

  std::string m_name;
  QTimeZone m_zone;
};

}  // namespace meridale
