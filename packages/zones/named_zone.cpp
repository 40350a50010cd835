#include "packages/zones/named_zone.h"

#include <QDateTime>
#include <algorithm>
#include <limits>

namespace meridale {

namespace {

constexpr std::int64_t kDayMs = 86'400'000;

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t result;
  if (__builtin_add_overflow(a, b, &result)) {
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  }
  return result;
}

QDateTime utcDateTime(std::int64_t instantMs) {
  return QDateTime::fromMSecsSinceEpoch(instantMs, QTimeZone::utc());
}

}  // namespace

NamedZone::NamedZone(std::string name, QTimeZone zone)
    : m_name(std::move(name)), m_zone(std::move(zone)) {}

ZonePeriod NamedZone::periodAt(std::int64_t instantMs) const {
  const QDateTime at = utcDateTime(instantMs);
  const QTimeZone::OffsetData data = m_zone.offsetData(at);
  ZonePeriod period;
  // Qt serves "UTC" from a backend of its own whose offset data is invalid at every instant;
  // its plain queries still answer.
  if (!data.atUtc.isValid()) {
    period.offset = std::chrono::seconds(m_zone.offsetFromUtc(at));
    period.isDst = m_zone.isDaylightTime(at);
    period.abbreviation = m_zone.abbreviation(at).toStdString();
    return period;
  }
  period.offset = std::chrono::seconds(data.offsetFromUtc);
  period.isDst = data.daylightTimeOffset != 0;
  period.abbreviation = data.abbreviation.toStdString();
  return period;
}

std::int64_t NamedZone::offsetSecondsAt(std::int64_t instantMs) const {
  return m_zone.offsetFromUtc(utcDateTime(instantMs));
}

LocalLookup NamedZone::lookup(const CivilTime& fields) const {
  const std::int64_t localMs = fields.toLocalMs();
  // The offsets a day either side bound every offset that can apply to this wall-clock time,
  // as long as transitions are more than a day apart (they are, in the tz database).
  const std::int64_t before = offsetSecondsAt(saturatingAdd(localMs, -kDayMs));
  const std::int64_t after = offsetSecondsAt(saturatingAdd(localMs, kDayMs));
  const std::int64_t withBefore = saturatingAdd(localMs, -before * 1000);
  const std::int64_t withAfter = saturatingAdd(localMs, -after * 1000);

  const bool beforeHolds = offsetSecondsAt(withBefore) == before;
  const bool afterHolds = offsetSecondsAt(withAfter) == after;
  if (before == after || beforeHolds != afterHolds) {
    const std::int64_t instant = (beforeHolds || before == after) ? withBefore : withAfter;
    return {LocalLookup::Kind::Unique, instant, instant, instant};
  }

  const QTimeZone::OffsetData transition =
      m_zone.nextTransition(utcDateTime(std::min(withBefore, withAfter)));
  const std::int64_t trans = transition.atUtc.isValid() ? transition.atUtc.toMSecsSinceEpoch()
                                                        : std::max(withBefore, withAfter);
  const auto kind = beforeHolds ? LocalLookup::Kind::Repeated : LocalLookup::Kind::Skipped;
  return {kind, withBefore, trans, withAfter};
}

}  // namespace meridale
