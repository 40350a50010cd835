/*
 * Converts between sRGB and hue, chroma and tone. Hct::fromArgb goes from linear light through XYZ
 * to CAM16 and takes the tone from luminance alone. Hct::from goes back: it solves for the
 * lightness J that gives the wanted luminance, and if the colour falls outside sRGB it searches
 * the surface of the colour cube instead. The result is rounded to 8 bits and measured again by
 * fromArgb. Both directions share one set of viewing conditions, and linear RGB and XYZ run from 0
 * to 100 throughout.
 */
#include "app/ui/theme/hct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace meridale {

namespace {

using Vec3 = std::array<double, 3>;
constexpr double kPi = std::numbers::pi;
// The two branches of labF meet at this value: kKappa * kEpsilon is 8, and (8 + 16) / 116 equals
// the cube root of kEpsilon, 6/29.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;
constexpr Vec3 kWhitePointD65{95.047, 100.0, 108.883};

Vec3 mul(const double (&m)[3][3], const Vec3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
          m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// The middle row gives luminance Y. Its weights add up to 1, so white (100, 100, 100) has Y = 100.
// kXyzToSrgb is the inverse and must change along with this matrix.
constexpr double kSrgbToXyz[3][3] = {{0.41233895, 0.35762064, 0.18051042},
                                     {0.2126, 0.7152, 0.0722},
                                     {0.01932141, 0.11916382, 0.95034478}};
constexpr double kXyzToSrgb[3][3] = {
    {3.2413774792388685, -1.5376652402851851, -0.49885366846268053},
    {-0.9691452513005321, 1.8758853451067872, 0.04156585616912061},
    {0.05562093689691305, -0.20395524564742123, 1.0571799111220335}};
constexpr double kXyzToCam16Rgb[3][3] = {{0.401288, 0.650173, -0.051461},
                                         {-0.250268, 1.204414, 0.045854},
                                         {-0.002079, 0.048952, 0.953127}};
constexpr double kCam16RgbToXyz[3][3] = {{1.8620678, -1.0112547, 0.14918678},
                                         {0.38752654, 0.62144744, -0.00897398},
                                         {-0.0158415, -0.03412294, 1.0499644}};

// sRGB channel (0-255) to linear light (0-100) and back.
double linearized(int channel) {
  // Channels 0 to 10 take the straight part of the curve (10 / 255 = 0.0392) and 11 upwards the
  // power part.
  const double n = channel / 255.0;
  return 100.0 * (n <= 0.040449936 ? n / 12.92 : std::pow((n + 0.055) / 1.055, 2.4));
}
int delinearized(double linear) {
  const double n = linear / 100.0;
  // Negative light from an out-of-gamut colour takes the straight branch, so pow never sees a
  // negative base; the clamp then brings it to 0.
  const double d = n <= 0.0031308 ? n * 12.92 : 1.055 * std::pow(n, 1.0 / 2.4) - 0.055;
  return std::clamp(int(std::lround(d * 255.0)), 0, 255);
}

double labF(double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0; }
double labInvF(double ft) {
  const double ft3 = ft * ft * ft;
  return ft3 > kEpsilon ? ft3 : (116.0 * ft - 16.0) / kKappa;
}
// L* 50 gives (66 / 116)³ = 0.184, so Y is about 18.4; lstarFromY turns that back into 50.
double yFromLstar(double lstar) { return 100.0 * labInvF((lstar + 16.0) / 116.0); }
double lstarFromY(double y) { return 116.0 * labF(y / 100.0) - 16.0; }

double sanitizeDegrees(double d) {
  // fmod keeps the sign of its operand, so -30 needs the added turn to become 330, while 725
  // becomes 5 directly.
  d = std::fmod(d, 360.0);
  return d < 0 ? d + 360.0 : d;
}

// The algorithm's default viewing conditions: D65, adapting luminance from L* 50,
// background L* 50, average surround.
struct ViewingConditions {
  // Derived together in make(). camFromXyz and linearRgbFromCam must read the same values, or a
  // colour would not survive the way there and back.
  double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
  Vec3 rgbD;

  static const ViewingConditions& standard() {
    static const ViewingConditions vc = make();
    return vc;
  }
  static ViewingConditions make() {
    ViewingConditions vc{};
    const double adaptingLuminance = 200.0 / kPi * yFromLstar(50.0) / 100.0;
    const double surround = 2.0;
    const Vec3 rgbW = mul(kXyzToCam16Rgb, kWhitePointD65);
    // With surround 2.0, f is 1.0 and the first branch gives c = 0.69.
    const double f = 0.8 + surround / 10.0;
    vc.c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0)
                    : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
    double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
    d = std::clamp(d, 0.0, 1.0);
    vc.nc = f;
    // Scales each cone channel towards a white of 100, to the degree d, here about 0.85; at d = 1
    // white would become exactly 100 in every channel.
    for (int i = 0; i < 3; ++i) vc.rgbD[i] = d * (100.0 / rgbW[i]) + 1.0 - d;
    const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
    const double k4 = k * k * k * k;
    const double k4F = 1.0 - k4;
    vc.fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
    vc.fLRoot = std::pow(vc.fl, 0.25);
    vc.n = yFromLstar(50.0) / kWhitePointD65[1];
    vc.z = 1.48 + std::sqrt(vc.n);
    vc.nbb = 0.725 / std::pow(vc.n, 0.2);
    vc.ncb = vc.nbb;
    Vec3 rgbA;
    for (int i = 0; i < 3; ++i) {
      const double af = std::pow(vc.fl * vc.rgbD[i] * rgbW[i] / 100.0, 0.42);
      rgbA[i] = 400.0 * af / (af + 27.13);
    }
    // The same weighted sum as p2 * nbb in camFromXyz, so the white point gets ac / aw = 1 and
    // therefore J = 100.
    vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
    return vc;
  }
};

struct Cam {
  double hue, chroma, j;
};

Cam camFromXyz(const Vec3& xyz) {
  const auto& vc = ViewingConditions::standard();
  const Vec3 rgbC = mul(kXyzToCam16Rgb, xyz);
  Vec3 rgbA;
  for (int i = 0; i < 3; ++i) {
    const double dd = vc.rgbD[i] * rgbC[i];
    // A cone channel can be negative, and pow of a negative base with this exponent is NaN. The
    // magnitude is compressed and the sign put back on the next line.
    const double af = std::pow(vc.fl * std::abs(dd) / 100.0, 0.42);
    rgbA[i] = (dd < 0 ? -1.0 : 1.0) * 400.0 * af / (af + 27.13);
  }
  const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
  const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
  const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
  const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;
  const double hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / kPi);
  const double ac = p2 * vc.nbb;
  const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
  const double huePrime = hue < 20.14 ? hue + 360.0 : hue;
  const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
  const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
  // The 0.305 keeps the divisor above zero for black, where a, b and u are all 0 and the chroma
  // comes out as 0.
  const double t = p1 * std::hypot(a, b) / (u + 0.305);
  const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  return {hue, alpha * std::sqrt(j / 100.0), j};
}

// Linear sRGB (0-100 per channel, unclamped) of a CAM16 colour.
Vec3 linearRgbFromCam(double j, double chroma, double hue) {
  const auto& vc = ViewingConditions::standard();
  // J = 0 would divide by zero; alpha 0 leads to black instead.
  const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
  const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
  const double hRad = hue * kPi / 180.0;
  const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
  const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
  const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double p2 = ac / vc.nbb;
  const double hSin = std::sin(hRad), hCos = std::cos(hRad);
  // gamma is the length of the (a, b) vector. The forward step divides by u, which itself depends
  // on a and b, so the equation is solved for that length at the known hue.
  const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
  const double a = gamma * hCos, b = gamma * hSin;
  const Vec3 rgbA{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                  (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                  (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
  Vec3 rgbF;
  for (int i = 0; i < 3; ++i) {
    // Inverts 400 * x / (x + 27.13), which stays below 400. An unreachable request can exceed that
    // and turn the quotient negative; max() then keeps pow from returning NaN.
    const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
    const double c = (rgbA[i] < 0 ? -1.0 : 1.0) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42);
    rgbF[i] = c / vc.rgbD[i];
  }
  return mul(kXyzToSrgb, mul(kCam16RgbToXyz, rgbF));
}

double luminance(const Vec3& linearRgb) { return mul(kSrgbToXyz, linearRgb)[1]; }

// J at which the colour of this chroma and hue has luminance `y` (monotonic in J).
double solveJ(double chroma, double hue, double y) {
  // Sixty halvings shrink the range of 150 to about 1e-16. If even J = 150 is too dark, the result
  // ends up at 150 without any signal, so the caller has to check the colour.
  double lo = 0.0, hi = 150.0;
  for (int i = 0; i < 60; ++i) {
    const double mid = (lo + hi) / 2.0;
    (luminance(linearRgbFromCam(mid, chroma, hue)) < y ? lo : hi) = mid;
  }
  return (lo + hi) / 2.0;
}

bool inGamut(const Vec3& rgb) {
  // Absorbs rounding left by the solver, so that a colour on the cube's edge is not sent to the
  // boundary search. It is far below one 8-bit step, since channel value 1 is already 0.03 in
  // linear light.
  constexpr double kTolerance = 1e-4;
  return std::all_of(rgb.begin(), rgb.end(),
                     [](double c) { return c >= -kTolerance && c <= 100.0 + kTolerance; });
}

double hueDistance(double a, double b) {
  // Takes the shorter way round: 350 and 10 differ by 340 one way, so the distance is 20.
  const double d = std::abs(sanitizeDegrees(a - b));
  return std::min(d, 360.0 - d);
}

// Where the requested chroma is out of reach: the most colourful point on the
// sRGB cube's surface with luminance `y` and this hue. Near white the achromatic
// axis itself leaves the cube, so the point is searched on the faces directly.
Vec3 boundaryAtHue(double hue, double y, const Vec3& fallback) {
  constexpr double kWeights[3] = {kSrgbToXyz[1][0], kSrgbToXyz[1][1], kSrgbToXyz[1][2]};
  auto signedDiff = [hue](const Vec3& rgb) {
    // The difference is brought into -180 to 180, so its sign changes where the hue matches. It
    // also jumps at the opposite hue, which the distance check further down rejects.
    double d = sanitizeDegrees(camFromXyz(mul(kSrgbToXyz, rgb)).hue - hue);
    return d > 180.0 ? d - 360.0 : d;
  };
  Vec3 best = fallback;
  // Below any real chroma, so the first accepted crossing replaces the fallback. With no crossing
  // the fallback is returned, possibly still outside the cube.
  double bestChroma = -1.0;
  for (int fixed = 0; fixed < 3; ++fixed) {
    const int u = (fixed + 1) % 3, v = (fixed + 2) % 3;
    for (double face : {0.0, 100.0}) {
      // On this face, the point with luminance y for a given value of channel u.
      auto pointAt = [&](double uValue, Vec3& out) {
        out[fixed] = face;
        out[u] = uValue;
        // Solves the luminance sum for the third channel. With red fixed at 100, y = 50 and green
        // 40, blue is (50 - 21.26 - 28.61) / 0.0722, about 1.8. A result outside 0 to 100 means
        // the point is off this face.
        out[v] = (y - kWeights[fixed] * face - kWeights[u] * uValue) / kWeights[v];
        return out[v] >= 0.0 && out[v] <= 100.0;
      };
      constexpr int kSteps = 256;
      Vec3 prev{};
      bool prevValid = false;
      double prevU = 0.0;
      for (int i = 0; i <= kSteps; ++i) {
        const double uValue = 100.0 * i / kSteps;
        Vec3 cur;
        const bool valid = pointAt(uValue, cur);
        // A step is searched only when both of its ends lie on the face and the hue difference
        // changes sign between them.
        if (valid && prevValid && (signedDiff(prev) <= 0) != (signedDiff(cur) <= 0)) {
          double lo = prevU, hi = uValue;
          const bool loNegative = signedDiff(prev) <= 0;
          Vec3 mid;
          for (int k = 0; k < 40; ++k) {
            const double m = (lo + hi) / 2.0;
            // The return value can be ignored: channel v is linear in u, so every point between
            // two valid ends is valid too.
            pointAt(m, mid);
            ((signedDiff(mid) <= 0) == loNegative ? lo : hi) = m;
          }
          pointAt((lo + hi) / 2.0, mid);
          const Cam cam = camFromXyz(mul(kSrgbToXyz, mid));
          if (hueDistance(cam.hue, hue) < 1.0 && cam.chroma > bestChroma) {
            bestChroma = cam.chroma;
            best = mid;
          }
        }
        prev = cur;
        prevValid = valid;
        prevU = uValue;
      }
    }
  }
  return best;
}

QRgb argbFromLinear(const Vec3& rgb) {
  return qRgb(delinearized(rgb[0]), delinearized(rgb[1]), delinearized(rgb[2]));
}

}  // namespace

Hct Hct::fromArgb(QRgb argb) {
  const Vec3 linear{linearized(qRed(argb)), linearized(qGreen(argb)), linearized(qBlue(argb))};
  const Vec3 xyz = mul(kSrgbToXyz, linear);
  const Cam cam = camFromXyz(xyz);
  Hct hct;
  hct.m_hue = cam.hue;
  hct.m_chroma = cam.chroma;
  // Tone comes from Y, not from CAM16's J, so it can be used directly for luminance contrast.
  hct.m_tone = lstarFromY(xyz[1]);
  hct.m_argb = argb | 0xff000000;
  return hct;
}

Hct Hct::from(double hue, double chroma, double tone) {
  hue = sanitizeDegrees(hue);
  QRgb argb;
  // Greys and the two ends of the tone range need no solving. Tone 50 gives Y of about 18.4 and
  // grey 119. A tone outside 0 to 100 is clamped to black or white.
  if (chroma < 1e-4 || tone < 1e-4 || tone > 99.9999) {
    const int grey = delinearized(yFromLstar(std::clamp(tone, 0.0, 100.0)));
    argb = qRgb(grey, grey, grey);
  } else {
    const double y = yFromLstar(tone);
    auto attempt = [&](double c) { return linearRgbFromCam(solveJ(c, hue, y), c, hue); };
    Vec3 rgb = attempt(chroma);
    if (!inGamut(rgb)) rgb = boundaryAtHue(hue, y, rgb);
    argb = argbFromLinear(rgb);
  }
  // Measuring the rounded colour makes the stored values describe m_argb, not the request: grey
  // 119 reports a tone of about 50.03 for a requested 50.
  Hct result = fromArgb(argb);
  return result;
}

TonalPalette TonalPalette::fromArgb(QRgb argb) {
  const Hct hct = Hct::fromArgb(argb);
  // The tone of the source colour is dropped. The chroma is kept whole and cut by Hct::from
  // separately for each tone asked for.
  return TonalPalette(hct.hue(), hct.chroma());
}

}  // namespace meridale
