/*
 * Turns an instant into wall-clock time by asking the concrete zone for its period and adding that
 * period's offset.
 */
#include "packages/zones/zone.h"

#include <QDateTime>
#include <stdexcept>

namespace meridale {

ZonedTime Zone::at(std::int64_t instantMs) const {
  ZonedTime result;
  result.instantMs = instantMs;
  result.period = periodAt(instantMs);
  // The sum is made in 128 bits because an instant near either 64-bit limit could overflow before
  // the check below.
  const __int128 localMs =
      static_cast<__int128>(instantMs) + static_cast<__int128>(result.period.offset.count()) * 1000;
  if (localMs > INT64_MAX || localMs < INT64_MIN) throw std::range_error("Date-time out of range");
  result.fields = CivilTime::fromLocalMs(static_cast<std::int64_t>(localMs));
  return result;
}

ZonedTime Zone::now() const { return at(QDateTime::currentMSecsSinceEpoch()); }

}  // namespace meridale
