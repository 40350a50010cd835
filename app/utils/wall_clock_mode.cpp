/*
 * Does the boundary arithmetic of the clocks: a mode gives a period, truncation finds the last
 * local multiple of it, and the wait is what remains of that period.
 */
#include "app/utils/wall_clock_mode.h"

#include <algorithm>

namespace meridale {

using namespace std::chrono_literals;

QString wallClockModeName(WallClockMode mode) {
  switch (mode) {
    case WallClockMode::millisecond:
      return QStringLiteral("millisecond");
    case WallClockMode::second:
      return QStringLiteral("second");
    case WallClockMode::minute:
      return QStringLiteral("minute");
    case WallClockMode::hour:
      return QStringLiteral("hour");
  }
  return {};
}

QString toString(WallClockMode mode) {
  return QStringLiteral("WallClockMode.") + wallClockModeName(mode);
}

std::chrono::microseconds period(WallClockMode mode) {
  switch (mode) {
    case WallClockMode::millisecond:
      return 1ms;
    case WallClockMode::second:
      return 1s;
    case WallClockMode::minute:
      return 60s;
    case WallClockMode::hour:
      return 3600s;
  }
  return 1ms;
}

QDateTime truncate(WallClockMode mode, const QDateTime& dateTime) {
  // QDateTime holds whole milliseconds, so the millisecond mode has nothing to drop.
  const qint64 unitMs = std::chrono::duration_cast<std::chrono::milliseconds>(period(mode)).count();
  // Shifting to local time matters where offsets are not whole hours: at +05:30, 10:15 local is
  // 04:45 UTC and must truncate to 10:00 local, whereas cutting the UTC hour would give 09:30.
  const qint64 offsetMs = qint64(dateTime.offsetFromUtc()) * 1000;
  const qint64 localMs = dateTime.toMSecsSinceEpoch() + offsetMs;
  // The % operator keeps the sign of a negative left side, so times before 1970 need the second
  // step: -1 ms in second mode gives 999, and truncates to -1000.
  const qint64 remainder = ((localMs % unitMs) + unitMs) % unitMs;
  QDateTime truncated = dateTime;
  truncated.setMSecsSinceEpoch(localMs - remainder - offsetMs);
  return truncated;
}

std::chrono::microseconds untilNextBoundary(WallClockMode mode, const QDateTime& dateTime) {
  // For example, 250 ms past a second leaves 750 ms to wait.
  const std::chrono::microseconds sinceBoundary =
      std::chrono::milliseconds(truncate(mode, dateTime).msecsTo(dateTime));
  return std::clamp(period(mode) - sinceBoundary, std::chrono::microseconds(1), period(mode));
}

}  // namespace meridale
