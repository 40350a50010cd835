#pragma once

#include <cstdint>

namespace meridale {

/// Calendar fields of a wall-clock time (proleptic Gregorian calendar), with no zone attached.
struct CivilTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  friend bool operator==(const CivilTime&, const CivilTime&) = default;

  /// The fields of a count of milliseconds since 1970-01-01T00:00:00 on the same wall clock.
  static CivilTime fromLocalMs(std::int64_t localMs);

  /// Milliseconds since 1970-01-01T00:00:00 on the same wall clock. Fields out of their usual
  /// range carry over (hour 24 is midnight of the next day); throws std::range_error when the
  /// result does not fit in 64 bits.
  std::int64_t toLocalMs() const;
};

}  // namespace meridale
