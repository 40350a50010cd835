#pragma once

#include "packages/zones/zone.h"

namespace meridale {

/// A zone with one period and no transitions: any offset, its own name and abbreviation.
class FixedOffsetZone final : public Zone {
 public:
  FixedOffsetZone(std::string name, ZonePeriod period);

  const std::string& name() const override { return m_name; }
  ZonePeriod periodAt(std::int64_t) const override { return m_period; }
  /// Always unique; throws std::range_error when the instant does not fit in 64 bits of ms.
  LocalLookup lookup(const CivilTime& fields) const override;

 private:
  std::string m_name;
  ZonePeriod m_period;
};

}  // namespace meridale
