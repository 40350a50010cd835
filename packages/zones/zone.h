#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "packages/zones/civil_time.h"

namespace meridale {

/// The period of a zone in force at an instant.
struct ZonePeriod {
  std::chrono::seconds offset{0};  // east of UTC
  bool isDst = false;
  std::string abbreviation;

  friend bool operator==(const ZonePeriod&, const ZonePeriod&) = default;
};

/// What a wall-clock time maps to in a zone. All instants are ms since the epoch.
/// `Unique`: pre == trans == post, the one instant.
/// `Skipped` (inside a gap): pre reads the fields with the offset before the gap (a later
/// instant), post with the offset after it (an earlier instant), trans is the transition.
/// `Repeated` (inside an overlap): pre is the first occurrence, post the second, trans the
/// transition between them.
struct LocalLookup {
  enum class Kind { Unique, Skipped, Repeated };
  Kind kind = Kind::Unique;
  std::int64_t pre = 0;
  std::int64_t trans = 0;
  std::int64_t post = 0;

  friend bool operator==(const LocalLookup&, const LocalLookup&) = default;
};

/// An instant together with its wall-clock fields and period in one zone.
struct ZonedTime {
  std::int64_t instantMs = 0;
  CivilTime fields;
  ZonePeriod period;
};

/// A time zone: a named zone of the tz database or a fixed-offset zone of our own.
/// Zones are immutable and shared through ZonePtr.
class Zone {
 public:
  virtual ~Zone() = default;

  /// The zone's name ("Europe/London", or the fixed zone's own name).
  virtual const std::string& name() const = 0;

  /// The period (offset, daylight flag, abbreviation) in force at the instant.
  virtual ZonePeriod periodAt(std::int64_t instantMs) const = 0;

  /// Every instant that shows the given wall-clock fields in this zone.
  virtual LocalLookup lookup(const CivilTime& fields) const = 0;

  /// The instant, wall-clock fields and period of an instant in this zone.
  /// Throws std::range_error when the local time does not fit in 64 bits of ms.
  ZonedTime at(std::int64_t instantMs) const;

  /// The wall-clock fields of an instant in this zone.
  CivilTime fieldsAt(std::int64_t instantMs) const { return at(instantMs).fields; }

  /// The instant of wall-clock fields in this zone. In a gap the fields are read with the
  /// offset before the gap, so 02:30 in a spring-forward gap of one hour gives 03:30 of the new
  /// period; in an overlap the first occurrence is taken.
  std::int64_t instantOf(const CivilTime& fields) const { return lookup(fields).pre; }

  /// The current instant in this zone, from the system clock.
  ZonedTime now() const;
};

using ZonePtr = std::shared_ptr<const Zone>;

}  // namespace meridale
