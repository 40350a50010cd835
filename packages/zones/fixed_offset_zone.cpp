/*
 * Takes one constant offset away from wall-clock milliseconds, so a lookup has a single answer and
 * needs no gap or overlap handling.
 */
#include "packages/zones/fixed_offset_zone.h"

#include <stdexcept>

namespace meridale {

FixedOffsetZone::FixedOffsetZone(std::string name, ZonePeriod period)
    : m_name(std::move(name)), m_period(std::move(period)) {}

LocalLookup FixedOffsetZone::lookup(const CivilTime& fields) const {
  // The subtraction runs in 128 bits so that it cannot wrap before the range check. At +20 h,
  // 02:00 on 2 January becomes 06:00 on 1 January.
  const __int128 ms = static_cast<__int128>(fields.toLocalMs()) -
                      static_cast<__int128>(m_period.offset.count()) * 1000;
  if (ms > INT64_MAX || ms < INT64_MIN) throw std::range_error("Date-time out of range");
  const auto instant = static_cast<std::int64_t>(ms);
  return {LocalLookup::Kind::Unique, instant, instant, instant};
}

}  // namespace meridale
