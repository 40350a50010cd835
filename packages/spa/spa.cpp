/*
 * Computes the Sun's position for a moment and place, and the transit, sunrise and sunset of its
 * date, following the published Solar Position Algorithm. The public `spaCalculate` copies the
 * parameters into plain inputs; the one in `detail` turns the date into a Julian day, lets
 * `calculateGeoSun` fill a `Scratch` record, and corrects for the observer's place and for
 * refraction. Rise and set then interpolate between three days evaluated at 0 h. The steps read
 * earlier fields of the record, so their order matters. Angles are in degrees except inside the
 * trigonometry.
 */
#include "packages/spa/spa.h"

#include "packages/spa/spa_inputs.h"
#include "packages/spa/tables.h"

#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <tuple>
#include <utility>
#include <vector>

namespace meridale {

namespace {

// The Julian day of 2000 January 1, 12 h, from which centuries and millennia are counted.
constexpr double kJ2000 = 2451545.0;
// `julianDay` applies the Gregorian leap year correction only above this day; earlier dates stay
// in the Julian calendar.
constexpr double kGregorianStart = 2299160.0;
// Sun's apparent radius plus refraction at the horizon, degrees below it.
constexpr double kRiseSetAltitude = -0.83337;

double rad(double degrees) { return degrees * std::numbers::pi / 180.0; }
double deg(double radians) { return radians * 180.0 / std::numbers::pi; }

// `floor` rounds towards minus infinity, so negative values wrap upwards too: -30 with range 360
// has the fraction 0.9167 and gives 330.
double limitTo(double value, double range) {
  const double fraction = value / range - std::floor(value / range);
  const double limited = range * fraction;
  return limited < 0.0 ? limited + range : limited;
}

double limitDegrees(double degrees) { return limitTo(degrees, 360.0); }
// Wraps into 0 to 180, not into plus or minus 180: 190 becomes 10. For a signed result use
// `limitDegrees180pm`.
double limitDegrees180(double degrees) { return limitTo(degrees, 180.0); }

double limitZeroToOne(double value) {
  const double fraction = value - std::floor(value);
  return fraction < 0.0 ? fraction + 1.0 : fraction;
}

// Gives the signed angle nearest to zero: 270 becomes -90, while 180 stays 180.
double limitDegrees180pm(double degrees) {
  const double limited = limitDegrees(degrees);
  if (limited < -180.0) return limited + 360.0;
  if (limited > 180.0) return limited - 360.0;
  return limited;
}

// Working values of one geocentric evaluation and the moment's topocentric
// steps, in the order the algorithm produces them.
struct Scratch {
  // `jd` and `jc` leave ΔT out, while `jde`, `jce` and `jme` include it. `jc` and `jce` count
  // centuries of 36525 days, `jme` millennia.
  double jd = 0, jc = 0, jde = 0, jce = 0, jme = 0;
  double l = 0, b = 0, r = 0;
  double theta = 0, beta = 0;
  double delPsi = 0, delEpsilon = 0;
  double epsilon0 = 0, epsilon = 0;
  double delTau = 0, lambda = 0;
  double nu0 = 0, nu = 0;
  double alpha = 0, delta = 0;
  double h = 0, xi = 0, delAlpha = 0, deltaPrime = 0, alphaPrime = 0, hPrime = 0;
  double e0 = 0, delE = 0, e = 0;
  double eot = 0;
  double srha = 0, ssha = 0, sta = 0;
  std::array<double, 5> x{};

  void copyTo(SPAIntermediate& intermediate, bool withEquationOfTime) const {
    intermediate.declination = delta;
    // Without the flag the caller's previous equation of time stays untouched.
    if (withEquationOfTime) intermediate.equationOfTime = eot;
  }
};

double termSum(std::span<const EarthTerm> terms, double jme) {
  double sum = 0.0;
  for (const EarthTerm& term : terms) sum += term.a * std::cos(term.b + term.c * jme);
  return sum;
}

// Sums each table of a group and combines them as a polynomial in JME.
double earthValue(std::span<const std::span<const EarthTerm>> groups, double jme) {
  double value = 0.0;
  double power = 1.0;
  for (const auto& terms : groups) {
    value += termSum(terms, jme) * power;
    power *= jme;
  }
  // The tables hold their amplitudes multiplied by 1e8. The sums are radians for longitude and
  // latitude, which the callers convert, and astronomical units for the radius.
  return value / 1.0e8;
}

// cos and sin of how far one Earth term's phase C * JME moves in a day.
struct DayStep {
  double cos;
  double sin;
};

constexpr double kJmePerDay = 1.0 / 365250.0;

template <std::size_t N>
std::array<std::vector<DayStep>, N> dayStepsOf(
    const std::array<std::span<const EarthTerm>, N>& groups) {
  // Entry i of each inner vector belongs to row i of the same table; `termSumOfThreeDays` relies
  // on that pairing.
  std::array<std::vector<DayStep>, N> steps;
  for (std::size_t g = 0; g < N; ++g) {
    for (const EarthTerm& term : groups[g])
      steps[g].push_back({std::cos(term.c * kJmePerDay), std::sin(term.c * kJmePerDay)});
  }
  return steps;
}

// The array sizes must equal the number of tables in each group, or the initialisers do not
// compile.
struct EarthDaySteps {
  std::array<std::vector<DayStep>, 6> longitude = dayStepsOf(kEarthLongitudeTerms);
  std::array<std::vector<DayStep>, 2> latitude = dayStepsOf(kEarthLatitudeTerms);
  std::array<std::vector<DayStep>, 5> radius = dayStepsOf(kEarthRadiusTerms);
};

const EarthDaySteps& earthDaySteps() {
  // Built at the first call and shared afterwards; C++ runs the initialisation of a local static
  // once, even when several threads arrive together.
  static const EarthDaySteps steps;
  return steps;
}

// termSum for the day before, the day and the day after: the three phases
// differ by one day step, so cos(θ ± φ) = cos θ cos φ ∓ sin θ sin φ needs a
// single sine and cosine per row instead of three cosines.
std::array<double, 3> termSumOfThreeDays(std::span<const EarthTerm> terms,
                                         std::span<const DayStep> steps, double jme) {
  std::array<double, 3> sums{};
  for (std::size_t i = 0; i < terms.size(); ++i) {
    const EarthTerm& term = terms[i];
    const double phase = term.b + term.c * jme;
    const double cosPhase = std::cos(phase);
    const double sinPhase = std::sin(phase);
    // Index 0 is the day before, θ − φ, hence the plus sign; index 2 is the day after.
    sums[0] += term.a * (cosPhase * steps[i].cos + sinPhase * steps[i].sin);
    sums[1] += term.a * cosPhase;
    sums[2] += term.a * (cosPhase * steps[i].cos - sinPhase * steps[i].sin);
  }
  return sums;
}

// earthValue for the three days whose JMEs are given.
template <std::size_t N>
std::array<double, 3> earthValueOfThreeDays(const std::array<std::span<const EarthTerm>, N>& groups,
                                            const std::array<std::vector<DayStep>, N>& steps,
                                            const std::array<double, 3>& jme) {
  std::array<double, 3> value{};
  std::array<double, 3> power{1.0, 1.0, 1.0};
  for (std::size_t g = 0; g < N; ++g) {
    // The table sums start from the middle day alone, so the three JMEs must lie exactly one day
    // apart. The powers below still use each day's own JME.
    const std::array<double, 3> sums = termSumOfThreeDays(groups[g], steps[g], jme[1]);
    for (std::size_t k = 0; k < 3; ++k) {
      value[k] += sums[k] * power[k];
      power[k] *= jme[k];
    }
  }
  for (double& v : value) v /= 1.0e8;
  return value;
}

double earthHeliocentricLongitude(double jme) {
  return limitDegrees(deg(earthValue(kEarthLongitudeTerms, jme)));
}

double earthHeliocentricLatitude(double jme) { return deg(earthValue(kEarthLatitudeTerms, jme)); }

double earthRadiusVector(double jme) { return earthValue(kEarthRadiusTerms, jme); }

// This and the next four polynomials give degrees and are not wrapped to 360, since their results
// only go into sines and cosines.
double meanElongationMoonSun(double jce) {
  return 297.85036 + jce * (445267.11148 + jce * (-0.0019142 + jce / 189474.0));
}

double meanAnomalySun(double jce) {
  return 357.52772 + jce * (35999.05034 + jce * (-0.0001603 - jce / 300000.0));
}

double meanAnomalyMoon(double jce) {
  return 134.96298 + jce * (477198.867398 + jce * (0.0086972 + jce / 56250.0));
}

double argumentLatitudeMoon(double jce) {
  return 93.27191 + jce * (483202.017538 + jce * (-0.0036825 + jce / 327270.0));
}

double ascendingLongitudeMoon(double jce) {
  return 125.04452 + jce * (-1934.136261 + jce * (0.0020708 + jce / 450000.0));
}

std::pair<double, double> nutationLongAndObliquity(double jce, const std::array<double, 5>& x) {
  // exp(i * (sum of Yj * Xj)) is the product of the powers exp(i * Xj)^Yj, so
  // five sines and cosines serve all 63 rows. Plain pairs rather than
  // std::complex, whose product carries NaN recovery this does not need.
  struct Turn {
    double cos = 1.0;
    double sin = 0.0;
    Turn operator*(const Turn& o) const {
      return {cos * o.cos - sin * o.sin, sin * o.cos + cos * o.sin};
    }
  };
  // The powers kept per angle. A multiplier in the nutation table outside -2 to 3 would index past
  // the array, so widen these bounds together with the table.
  constexpr int kLowest = -2;
  constexpr int kHighest = 3;
  std::array<std::array<Turn, kHighest - kLowest + 1>, 5> powers;
  for (std::size_t j = 0; j < x.size(); ++j) {
    const Turn z{std::cos(rad(x[j])), std::sin(rad(x[j]))};
    auto& p = powers[j];
    // Builds on the slot for power 0, which the default `Turn` already sets to 1 + 0i.
    for (int k = 1; k <= kHighest; ++k) p[k - kLowest] = p[k - 1 - kLowest] * z;
    // A negative power of a number of length one is its conjugate, so flipping the sine's sign is
    // enough.
    for (int k = -1; k >= kLowest; --k)
      p[k - kLowest] = {p[-k - kLowest].cos, -p[-k - kLowest].sin};
  }
  double sumPsi = 0.0;
  double sumEpsilon = 0.0;
  for (const NutationTerm& term : kNutationTerms) {
    Turn turn;
    // A multiplier of 0 picks the neutral turn and changes nothing; a multiplier of 1 reads slot 1
    // - (-2) = 3.
    for (std::size_t j = 0; j < x.size(); ++j) turn = turn * powers[j][term.y[j] - kLowest];
    sumPsi += (term.a + term.b * jce) * turn.sin;
    sumEpsilon += (term.c + term.d * jce) * turn.cos;
  }
  // The table is in units of 0.0001 arcseconds, and 3600 · 10000 = 36000000 turns those into
  // degrees.
  return {sumPsi / 36000000.0, sumEpsilon / 36000000.0};
}

// The result is in arcseconds, and the caller divides it by 3600. At `jme` 0 it is 84381.448,
// about 23.4393°.
double eclipticMeanObliquity(double jme) {
  const double u = jme / 10.0;
  return 84381.448 +
         u * (-4680.93 +
              u * (-1.55 +
                   u * (1999.25 +
                        u * (-51.38 +
                             u * (-249.67 +
                                  u * (-39.05 +
                                       u * (7.12 + u * (27.87 + u * (5.79 + u * 2.45)))))))));
}

// Takes the day without ΔT, because this angle follows the Earth's actual rotation. At J2000 it is
// about 280.461°, and one day later about 281.446°, as the Earth turns slightly more than 360° a
// day against the stars.
double greenwichMeanSiderealTime(double jd, double jc) {
  return limitDegrees(280.46061837 + 360.98564736629 * (jd - kJ2000) +
                      jc * jc * (0.000387933 - jc / 38710000.0));
}

double greenwichSiderealTime(double nu0, double delPsi, double epsilon) {
  // Not wrapped again, so the sum can pass 360 slightly; the users of `nu` wrap their own results.
  return nu0 + delPsi * std::cos(rad(epsilon));
}

double geocentricRightAscention(double lambda, double epsilon, double beta) {
  const double l = rad(lambda);
  const double e = rad(epsilon);
  // `atan2` takes both parts separately and so keeps the quadrant, which a plain arc tangent of
  // the quotient would lose.
  return limitDegrees(
      deg(std::atan2(std::sin(l) * std::cos(e) - std::tan(rad(beta)) * std::sin(e), std::cos(l))));
}

double geocentricDeclination(double beta, double epsilon, double lambda) {
  const double b = rad(beta);
  const double e = rad(epsilon);
  return deg(
      std::asin(std::sin(b) * std::cos(e) + std::cos(b) * std::sin(e) * std::sin(rad(lambda))));
}

// The parts of step 2 that need no Earth terms: time scales, nutation,
// obliquity and sidereal time.
void calculateTimeAndNutation(Scratch& s, double jd, double deltaT) {
  s.jd = jd;
  s.jc = (jd - kJ2000) / 36525.0;
  s.jde = jd + deltaT / 86400.0;
  s.jce = (s.jde - kJ2000) / 36525.0;
  s.jme = s.jce / 10.0;

  s.x = {meanElongationMoonSun(s.jce), meanAnomalySun(s.jce), meanAnomalyMoon(s.jce),
         argumentLatitudeMoon(s.jce), ascendingLongitudeMoon(s.jce)};
  // Must come before the obliquity and the apparent sidereal time below, which both use the
  // nutation.
  std::tie(s.delPsi, s.delEpsilon) = nutationLongAndObliquity(s.jce, s.x);

  s.epsilon0 = eclipticMeanObliquity(s.jme);
  s.epsilon = s.delEpsilon + s.epsilon0 / 3600.0;

  s.nu0 = greenwichMeanSiderealTime(s.jd, s.jc);
  s.nu = greenwichSiderealTime(s.nu0, s.delPsi, s.epsilon);
}

// The rest of step 2, once L, B and R are in the record.
void calculateSunFromEarth(Scratch& s) {
  // Seen from the Earth, the Sun stands opposite to where the Earth stands seen from the Sun: 200°
  // becomes 380° and then 20°. The latitude changes its sign for the same reason.
  s.theta = s.l + 180.0;
  if (s.theta >= 360.0) s.theta -= 360.0;
  s.beta = -s.b;

  // Aberration, from arcseconds to degrees: at a distance of 1 it is about -0.0057°.
  s.delTau = -20.4898 / (3600.0 * s.r);
  s.lambda = s.theta + s.delPsi + s.delTau;

  s.alpha = geocentricRightAscention(s.lambda, s.epsilon, s.beta);
  s.delta = geocentricDeclination(s.beta, s.epsilon, s.lambda);
}

void calculateGeoSun(Scratch& s, double jd, double deltaT) {
  calculateTimeAndNutation(s, jd, deltaT);
  s.l = earthHeliocentricLongitude(s.jme);
  s.b = earthHeliocentricLatitude(s.jme);
  s.r = earthRadiusVector(s.jme);
  calculateSunFromEarth(s);
}

// Step 2 for jd0 - 1, jd0 and jd0 + 1.
void calculateGeoSunOfThreeDays(std::array<Scratch, 3>& days, double jd0, double deltaT) {
  std::array<double, 3> jme{};
  for (std::size_t k = 0; k < 3; ++k) {
    // k = 0, 1, 2 becomes the day offset -1, 0, +1, so index 1 is the day itself.
    calculateTimeAndNutation(days[k], jd0 + (static_cast<double>(k) - 1.0), deltaT);
    jme[k] = days[k].jme;
  }
  const EarthDaySteps& steps = earthDaySteps();
  const auto l = earthValueOfThreeDays(kEarthLongitudeTerms, steps.longitude, jme);
  const auto b = earthValueOfThreeDays(kEarthLatitudeTerms, steps.latitude, jme);
  const auto r = earthValueOfThreeDays(kEarthRadiusTerms, steps.radius, jme);
  for (std::size_t k = 0; k < 3; ++k) {
    days[k].l = limitDegrees(deg(l[k]));
    days[k].b = deg(b[k]);
    days[k].r = r[k];
    calculateSunFromEarth(days[k]);
  }
}

std::pair<double, double> rightAscentionParallax(double latitude, double elevation, double xi,
                                                 double h, double delta) {
  const double phi = rad(latitude);
  const double xiRad = rad(xi);
  const double hRad = rad(h);
  const double deltaRad = rad(delta);
  // 0.99664719 is the ratio of the Earth's polar to its equatorial radius, and 6378140 is the
  // equatorial radius in metres, so `elevation` is in metres. At latitude 0 and elevation 0, `x`
  // is 1 and `y` is 0.
  const double u = std::atan(0.99664719 * std::tan(phi));
  const double x = std::cos(u) + elevation * std::cos(phi) / 6378140.0;
  const double y = 0.99664719 * std::sin(u) + elevation * std::sin(phi) / 6378140.0;
  const double denominator = std::cos(deltaRad) - x * std::sin(xiRad) * std::cos(hRad);
  const double delAlphaRad = std::atan2(-x * std::sin(xiRad) * std::sin(hRad), denominator);
  const double deltaPrime = deg(
      std::atan2((std::sin(deltaRad) - y * std::sin(xiRad)) * std::cos(delAlphaRad), denominator));
  // The first value is a shift to add to the right ascension; the second is the corrected
  // declination itself, not a shift.
  return {deg(delAlphaRad), deltaPrime};
}

double topocentricElevationAngle(double latitude, double deltaPrime, double hPrime) {
  const double phi = rad(latitude);
  const double d = rad(deltaPrime);
  return deg(
      std::asin(std::sin(phi) * std::sin(d) + std::cos(phi) * std::cos(d) * std::cos(rad(hPrime))));
}

double atmosphericRefractionCorrection(double pressure, double temperature, double e0) {
  // Below the horizon limit no refraction is added. The limit also keeps `e0 + 5.11` well above
  // zero in the formula. At 1010 and 10 degrees both weather factors are 1, and an elevation of 0°
  // is raised by about 0.483°.
  if (e0 < kRiseSetAltitude) return 0.0;
  return (pressure / 1010.0) * (283.0 / (273.0 + temperature)) * 1.02 /
         (60.0 * std::tan(rad(e0 + 10.3 / (e0 + 5.11))));
}

double topocentricAzimuthAngleAstro(double hPrime, double latitude, double deltaPrime) {
  const double h = rad(hPrime);
  const double phi = rad(latitude);
  return limitDegrees(deg(std::atan2(
      std::sin(h), std::cos(h) * std::sin(phi) - std::tan(rad(deltaPrime)) * std::cos(phi))));
}

double sunMeanLongitude(double jme) {
  return limitDegrees(
      280.4664567 +
      jme * (360007.6982779 +
             jme * (0.03032028 +
                    jme * (1.0 / 49931.0 + jme * (-1.0 / 15300.0 + jme * (-1.0 / 2000000.0))))));
}

double eot(double m, double alpha, double delPsi, double epsilon) {
  // Four minutes of time per degree. When only one of the two angles has wrapped past 360 the
  // difference is a whole day off: `m` 1 and `alpha` 359 give about -1432, and adding 1440 leaves
  // about 8 minutes.
  const double e = 4.0 * (m - 0.0057183 - alpha + delPsi * std::cos(rad(epsilon)));
  if (e < -20.0) return e + 1440.0;
  if (e > 20.0) return e - 1440.0;
  return e;
}

double sunHourAngleAtRiseSet(double latitude, double deltaZero, double h0Prime) {
  const double phi = rad(latitude);
  const double d = rad(deltaZero);
  const double argument =
      (std::sin(rad(h0Prime)) - std::sin(phi) * std::sin(d)) / (std::cos(phi) * std::cos(d));
  // Beyond ±1 the Sun stays above or below the limit all day. The caller recognises this by a
  // negative result, so `kNoSunEvent` has to stay negative. At latitude 0 and declination 0 the
  // hour angle is about 90.83°.
  if (std::abs(argument) > 1.0) return kNoSunEvent;
  return limitDegrees180(deg(std::acos(argument)));
}

// Interpolates a value given at 0 h of the day before, the day and the day
// after, at day fraction n; a jump of 2° or more is a wrap past 360°.
double rtsAlphaDeltaPrime(const std::array<double, 3>& w, double n) {
  double a = w[1] - w[0];
  double b = w[2] - w[1];
  // For 359.5, 0.4 and 1.3 the first difference is -359.1, which becomes 0.9 and matches the
  // second; n = 0.5 then gives 0.85.
  if (std::abs(a) >= 2.0) a = limitZeroToOne(a);
  if (std::abs(b) >= 2.0) b = limitZeroToOne(b);
  return w[1] + n * (a + b + (b - a) * n) / 2.0;
}

double sunRiseAndSet(double m, double h, double deltaPrime, double latitude, double hPrime,
                     double h0Prime) {
  // One correction step: the altitude still missing, divided by how fast the altitude changes per
  // day at that hour angle.
  return m + (h - h0Prime) / (360.0 * std::cos(rad(deltaPrime)) * std::cos(rad(latitude)) *
                              std::sin(rad(hPrime)));
}

double dayFrac2LocalHr(double dayFraction, double timezone) {
  // A time past local midnight wraps to the start of the day: 0.95 with timezone 2 gives 0.8 h.
  return 24.0 * limitZeroToOne(dayFraction + timezone / 24.0);
}

void calculateEotAndSunRiseTransitSet(SPAOutput& output, const detail::SpaInputs& in, Scratch& s) {
  // Uses the position at the requested moment, not at 0 h, so it must run after `calculateGeoSun`
  // on `s`.
  s.eot = eot(sunMeanLongitude(s.jme), s.alpha, s.delPsi, s.epsilon);

  // Rise and set belong to the calendar day of the date taken at 0 h UTC.
  const double jd0 =
      detail::julianDay(in.date.year, in.date.month, in.date.day, 0, 0, 0.0, 0.0, 0.0);

  // As in the published algorithm, the three days are taken without ΔT
  // but the sidereal time at 0 h with it; that needs no Earth terms.
  std::array<Scratch, 3> days;
  calculateGeoSunOfThreeDays(days, jd0, 0.0);
  double nu = days[1].nu;
  // With ΔT at zero the middle day already holds the right sidereal time and the second evaluation
  // is spared.
  if (in.deltaT != 0.0) {
    Scratch zeroHour;
    calculateTimeAndNutation(zeroHour, jd0, in.deltaT);
    nu = zeroHour.nu;
  }
  const std::array<double, 3> alpha{days[0].alpha, days[1].alpha, days[2].alpha};
  const std::array<double, 3> delta{days[0].delta, days[1].delta, days[2].delta};

  const double h0Prime = kRiseSetAltitude;
  const double h0 = sunHourAngleAtRiseSet(in.latitude, delta[1], h0Prime);
  // Without a rise and a set the transit is reported as missing too; the equation of time above is
  // already stored.
  if (h0 < 0.0) {
    s.srha = s.ssha = s.sta = kNoSunEvent;
    output.sunTransit = output.sunrise = output.sunset = kNoSunEvent;
    return;
  }

  enum { kTransit, kRise, kSet };
  const double m0 = (alpha[1] - in.longitude - nu) / 360.0;
  // First estimates as fractions of the UTC day: an hour angle of 90° puts rise a quarter of a day
  // before transit and set a quarter after. The order must match the enum above.
  const std::array<double, 3> m{limitZeroToOne(m0), limitZeroToOne(m0 - h0 / 360.0),
                                limitZeroToOne(m0 + h0 / 360.0)};
  std::array<double, 3> deltaPrime{};
  std::array<double, 3> hPrime{};
  std::array<double, 3> h{};
  for (std::size_t i = 0; i < m.size(); ++i) {
    const double nuI = nu + 360.985647 * m[i];
    // ΔT enters only the interpolation of the Sun's position; the sidereal time above advances
    // with the plain day fraction.
    const double n = m[i] + in.deltaT / 86400.0;
    const double alphaPrime = rtsAlphaDeltaPrime(alpha, n);
    deltaPrime[i] = rtsAlphaDeltaPrime(delta, n);
    // The signed range keeps the transit correction small: 359.5° becomes -0.5°, which moves
    // transit about 2 minutes later instead of almost a day earlier.
    hPrime[i] = limitDegrees180pm(nuI + in.longitude - alphaPrime);
    h[i] = topocentricElevationAngle(in.latitude, deltaPrime[i], hPrime[i]);
  }
  s.srha = hPrime[kRise];
  s.ssha = hPrime[kSet];
  s.sta = h[kTransit];

  const double transit = m[kTransit] - hPrime[kTransit] / 360.0;
  const double rise =
      sunRiseAndSet(m[kRise], h[kRise], deltaPrime[kRise], in.latitude, hPrime[kRise], h0Prime);
  const double set =
      sunRiseAndSet(m[kSet], h[kSet], deltaPrime[kSet], in.latitude, hPrime[kSet], h0Prime);
  output.sunTransit = dayFrac2LocalHr(transit, in.timezone);
  output.sunrise = dayFrac2LocalHr(rise, in.timezone);
  output.sunset = dayFrac2LocalHr(set, in.timezone);
}

}  // namespace

namespace detail {

double julianDay(int year, int month, int day, int hour, int minute, double second, double deltaUt1,
                 double timezone) {
  const double dayFraction =
      day + (hour - timezone + (minute + (second + deltaUt1) / 60.0) / 60.0) / 24.0;
  // January and February count as months 13 and 14 of the year before, so a leap day falls at the
  // end of the counted year.
  if (month < 3) {
    month += 12;
    --year;
  }
  double jd = std::floor(365.25 * (year + 4716.0)) + std::floor(30.6001 * (month + 1)) +
              dayFraction - 1524.5;
  // For 2000 January 1, 12 h UTC, the sum above is 2451558; `a` is 19, the correction 2 - 19 + 4 =
  // -13, and the result 2451545.
  if (jd > kGregorianStart) {
    const int a = year / 100;
    jd += 2 - a + a / 4;
  }
  return jd;
}

SPAOutput spaCalculate(const SpaInputs& in, SPAIntermediate& intermediate) {
  SPAOutput output;
  Scratch s;
  const double jd = julianDay(in.date.year, in.date.month, in.date.day, in.date.hour,
                              in.date.minute, in.second, in.deltaUt1, in.timezone);
  calculateGeoSun(s, jd, in.deltaT);

  // Longitude counts positive towards the east, since it is added to the Greenwich sidereal time.
  s.h = limitDegrees(s.nu + in.longitude - s.alpha);
  s.xi = 8.794 / (3600.0 * s.r);
  std::tie(s.delAlpha, s.deltaPrime) =
      rightAscentionParallax(in.latitude, in.elevation, s.xi, s.h, s.delta);
  s.alphaPrime = s.alpha + s.delAlpha;
  s.hPrime = s.h - s.delAlpha;

  s.e0 = topocentricElevationAngle(in.latitude, s.deltaPrime, s.hPrime);
  s.delE = atmosphericRefractionCorrection(in.pressure, in.temperature, s.e0);
  s.e = s.e0 + s.delE;

  output.zenith = 90.0 - s.e;
  // Counted from the south towards the west, as astronomers do: 0 when the Sun stands due south,
  // not north.
  output.azimuth = topocentricAzimuthAngleAstro(s.hPrime, in.latitude, s.deltaPrime);

  calculateEotAndSunRiseTransitSet(output, in, s);
  // Comes last because the equation of time is set in the call above. The declination handed out
  // is the geocentric one, without parallax.
  s.copyTo(intermediate, true);
  return output;
}

}  // namespace detail

SPAParams::SPAParams(const SPADateTime& date, double latitude, double longitude, double timezone)
    : m_date(date),
      m_second(date.second + date.millisecond / 1000.0 + date.microsecond / 1000000.0),
      m_timezone(timezone),
      m_longitude(longitude),
      m_latitude(latitude) {}

SPAOutput spaCalculate(const SPAParams& params, SPAIntermediate& intermediate) {
  const detail::SpaInputs inputs{
      .date = params.date(),
      .second = params.second(),
      .timezone = params.timezone(),
      .deltaUt1 = params.deltaUt1(),
      .deltaT = params.deltaT(),
      .longitude = params.longitude(),
      .latitude = params.latitude(),
      .elevation = params.elevation(),
      .pressure = params.pressure(),
      .temperature = params.temperature(),
  };
  return detail::spaCalculate(inputs, intermediate);
}

}  // namespace meridale
