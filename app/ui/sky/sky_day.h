#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <variant>

namespace meridale {

/// A day with a sunrise and a sunset, in local hours in [0, 24), sunrise before noon before
/// sunset.
struct SkySolarEvents {
  double sunrise = 7.0;
  double noon = 12.0;
  double sunset = 18.0;

  /// The three hours a day is made from; any may be absent.
  struct Hours {
    std::optional<double> noon{}, sunrise{}, sunset{};
  };
  /// The same as durations since local midnight.
  struct Durations {
    std::optional<std::chrono::milliseconds> noon{}, sunrise{}, sunset{};
  };

  /// The day of the three hours, or the default day when they are absent, not hours of day,
  /// or out of order. A sunset before sunrise (after midnight) is moved to 23.999999.
  static SkySolarEvents from(const Hours& hours);
  /// `from` with each duration read as its whole minutes.
  static SkySolarEvents fromDurations(const Durations& durations);
  /// Sunrise 7, noon 12, sunset 18: the day of every invalid or missing input.
  static SkySolarEvents defaultDay() { return {}; }

  /// The hours from sunset to the next sunrise.
  double nightLength() const;

  friend bool operator==(const SkySolarEvents&, const SkySolarEvents&) = default;
};

/// A day on which the sun does not rise; `twilight` (0 to 1) is how close it comes to the
/// horizon at solar noon.
struct SkyPolarNight {
  double noonHour = 12.0;
  double twilight = 0.0;

  friend bool operator==(const SkyPolarNight&, const SkyPolarNight&) = default;
};

/// A day on which the sun does not set; `strength` (0 to 1) is how high it stays at solar
/// midnight.
struct SkyPolarDay {
  double midnightHour = 0.0;
  double strength = 0.0;

  friend bool operator==(const SkyPolarDay&, const SkyPolarDay&) = default;
};

/// One local day of a place as the sky sees it. Days of different kinds are never equal.
using SkyDay = std::variant<SkySolarEvents, SkyPolarNight, SkyPolarDay>;

namespace SkyDays {
/// A polar night from the solar-noon hour and the sun's altitude then (degrees): twilight 0 at
/// −18° and below, 1 at 0°. The default day when either is absent or not finite.
SkyDay polarNight(std::optional<double> noonHour, std::optional<double> noonAltitude);
/// A polar day from the solar-midnight hour and the sun's altitude then (degrees): strength 0
/// at 0° and below, 1 at 6° and above. The default day when either is absent or not finite.
SkyDay polarDay(std::optional<double> midnightHour, std::optional<double> midnightAltitude);
}  // namespace SkyDays

/// Hashes a day by its kind and the bits of its fields (−0 as 0), matching equality.
struct SkyDayHash {
  std::size_t operator()(const SkyDay& day) const;
};

}  // namespace meridale
