#pragma once

#include <optional>

namespace meridale {

// Local hour reported for a sun transit, sunrise or sunset that does not
// happen on the day (polar day or polar night).
inline constexpr double kNoSunEvent = -99999.0;

// Calendar fields of a moment, read as they stand in whatever zone the
// moment is expressed; no conversion is ever applied to them.
struct SPADateTime {
  int year = 2000;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
  int microsecond = 0;
};

// Inputs of one run of the solar position algorithm. Only the moment, the
// place and the zone offset are inputs; everything else is fixed: no
// difference between terrestrial and universal time, sea level, standard
// atmosphere, a horizontal surface.
class SPAParams {
 public:
  // Builds the inputs; latitude and longitude in degrees (north and east
  // positive), timezone in hours east of UTC. Nothing is validated.
  SPAParams(const SPADateTime& date, double latitude, double longitude, double timezone);

  // The moment, in the civil time given by timezone().
  const SPADateTime& date() const { return m_date; }
  // Seconds of the minute including milliseconds and microseconds.
  double second() const { return m_second; }
  // Offset of the civil time of date() and of the returned sun times, hours east of UTC.
  double timezone() const { return m_timezone; }
  // UT1 - UTC, seconds.
  double deltaUt1() const { return kDeltaUt1; }
  // TT - UT, seconds.
  double deltaT() const { return kDeltaT; }
  // Observer longitude, degrees east positive.
  double longitude() const { return m_longitude; }
  // Observer latitude, degrees north positive.
  double latitude() const { return m_latitude; }
  // Observer elevation, metres.
  double elevation() const { return kElevation; }
  // Mean annual local pressure, millibars.
  double pressure() const { return kPressure; }
  // Mean annual local temperature, degrees Celsius.
  double temperature() const { return kTemperature; }
  // Surface slope from horizontal, degrees.
  double slope() const { return kSlope; }
  // Surface azimuth rotation from south, degrees.
  double azmRotation() const { return kAzmRotation; }
  // Atmospheric refraction at sunrise and sunset, degrees.
  double atmosRefract() const { return kAtmosRefract; }

 private:
  static constexpr double kDeltaUt1 = 0.0;
  static constexpr double kDeltaT = 0.0;
  static constexpr double kElevation = 0.0;
  static constexpr double kPressure = 1013.0;
  static constexpr double kTemperature = 15.0;
  static constexpr double kSlope = 0.0;
  static constexpr double kAzmRotation = 0.0;
  static constexpr double kAtmosRefract = 0.5667;

  SPADateTime m_date;
  double m_second;
  double m_timezone;
  double m_longitude;
  double m_latitude;
};

// Results of one run; each is empty until spaCalculate fills it, so reading
// one early with value() throws std::bad_optional_access.
struct SPAOutput {
  // Topocentric zenith angle with atmospheric refraction, degrees.
  std::optional<double> zenith;
  // Topocentric azimuth measured westward from south, degrees in [0, 360).
  std::optional<double> azimuth;
  // Local hour of solar noon in [0, 24), or kNoSunEvent.
  std::optional<double> sunTransit;
  // Local hour of sunrise in [0, 24), or kNoSunEvent.
  std::optional<double> sunrise;
  // Local hour of sunset in [0, 24), or kNoSunEvent.
  std::optional<double> sunset;
};

// Intermediate quantities of one run, created empty and filled by spaCalculate.
struct SPAIntermediate {
  // Geocentric declination of the sun at the moment, degrees.
  std::optional<double> declination;
  // Equation of time at the moment, minutes.
  std::optional<double> equationOfTime;
};

// Returns the sun's position at the moment and the day's transit, sunrise
// and sunset as local hours, and fills intermediate. Never fails: absurd
// inputs give NaN or meaningless numbers.
SPAOutput spaCalculate(const SPAParams& params, SPAIntermediate& intermediate);

}  // namespace meridale
