/*
 * Turns raw solar times and altitudes into one of three kinds of day, and hashes the result so
 * that it can key a cache. Times come in as hours or as durations, which are cut to whole minutes
 * and then take the same checks. Input that is missing or fails a check falls back to the default
 * day instead of raising an error, so callers get a usable day.
 */
#include "app/ui/sky/sky_day.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "app/ui/sky/sky_hours.h"

namespace meridale {

namespace {

bool isHourOfDay(double h) { return std::isfinite(h) && h >= 0.0 && h < 24.0; }

bool finite(const std::optional<double>& x) { return x && std::isfinite(*x); }

std::optional<double> toHours(const std::optional<std::chrono::milliseconds>& d) {
  if (!d) return std::nullopt;
  // Whole minutes only: 6 h 30 min 59 s counts as 390 and gives 6.5.
  return std::chrono::duration_cast<std::chrono::minutes>(*d).count() / 60.0;
}

// 0 and −0 compare equal but differ in their bits, so both must hash as 0.
std::uint64_t bitsOf(double x) { return std::bit_cast<std::uint64_t>(x == 0.0 ? 0.0 : x); }

std::size_t combine(std::size_t seed, std::uint64_t value) {
  // The 64-bit boost-style mix; enough for a cache of 64 entries.
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 12) + (seed >> 4));
}

}  // namespace

SkySolarEvents SkySolarEvents::from(const Hours& hours) {
  if (!hours.noon || !hours.sunrise || !hours.sunset) return defaultDay();
  const double noon = *hours.noon, sunrise = *hours.sunrise;
  double sunset = *hours.sunset;
  if (!isHourOfDay(noon) || !isHourOfDay(sunrise) || !isHourOfDay(sunset)) return defaultDay();
  if (!(sunrise < noon)) return defaultDay();
  if (!(noon < sunset)) {
    // With sunrise 8 and noon 13, a sunset of 0.5 passes as after midnight, while 10 is out of
    // order.
    if (!(sunset < sunrise)) return defaultDay();
    sunset = 23.999999;  // the sun sets after midnight
  }
  return {sunrise, noon, sunset};
}

SkySolarEvents SkySolarEvents::fromDurations(const Durations& d) {
  return from(
      {.noon = toHours(d.noon), .sunrise = toHours(d.sunrise), .sunset = toHours(d.sunset)});
}

// Sunrise 7 and sunset 18 differ by −11, which wraps to 13 hours.
double SkySolarEvents::nightLength() const { return wrap24(sunrise - sunset); }

SkyDay SkyDays::polarNight(std::optional<double> noonHour, std::optional<double> noonAltitude) {
  if (!finite(noonHour) || !finite(noonAltitude)) return SkySolarEvents::defaultDay();
  // An altitude of −9° gives a twilight of 0.5.
  return SkyPolarNight{wrap24(*noonHour), std::clamp((*noonAltitude + 18.0) / 18.0, 0.0, 1.0)};
}

SkyDay SkyDays::polarDay(std::optional<double> midnightHour,
                         std::optional<double> midnightAltitude) {
  if (!finite(midnightHour) || !finite(midnightAltitude)) return SkySolarEvents::defaultDay();
  return SkyPolarDay{wrap24(*midnightHour), std::clamp(*midnightAltitude / 6.0, 0.0, 1.0)};
}

std::size_t SkyDayHash::operator()(const SkyDay& day) const {
  std::size_t seed = day.index();
  std::visit(
      [&seed](const auto& d) {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, SkySolarEvents>) {
          seed =
              combine(combine(combine(seed, bitsOf(d.sunrise)), bitsOf(d.noon)), bitsOf(d.sunset));
        } else if constexpr (std::is_same_v<T, SkyPolarNight>) {
          seed = combine(combine(seed, bitsOf(d.noonHour)), bitsOf(d.twilight));
        } else {
          seed = combine(combine(seed, bitsOf(d.midnightHour)), bitsOf(d.strength));
        }
      },
      day);
  return seed;
}

}  // namespace meridale
