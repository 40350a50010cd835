/*
 * Holds the fixed look of each phase: a gradient and a star opacity. The gradients are given by a
 * few key colours and expanded on first use to the nine common stops, so that gradients of
 * different phases can be blended or compared colour by colour. The lookups index their tables
 * with the phase's number, so the order of the tables must match the order of SkyPhase.
 */
#include "app/ui/sky/sky_phase.h"

#include <cmath>
#include <initializer_list>

namespace meridale {

namespace {

struct KeyColor {
  double stop, red, green, blue;
};

// Rounds to 12 decimals, which drops floating-point noise from the last digits of a blend.
double round12(double x) { return std::round(x * 1e12) / 1e12; }

// Each common stop takes the key colour there, or the blend of the key colours around it.
SkyGradient fromKeys(std::initializer_list<KeyColor> keys) {
  SkyGradient::Colors colors;
  for (std::size_t k = 0; k < kSkyGradientStops.size(); ++k) {
    const double stop = kSkyGradientStops[k];
    const KeyColor* below = keys.begin();
    // Needs at least one key, with the keys in ascending order, because the search ends at the
    // first key at or past the stop.
    const KeyColor* above = keys.end() - 1;
    for (const KeyColor& key : keys) {
      if (key.stop <= stop) below = &key;
      if (key.stop >= stop) {
        above = &key;
        break;
      }
    }
    // A key right at the stop, or a stop outside the keys' range, leaves a single key, and the
    // division below would be 0 by 0.
    if (below->stop == stop || below == above) {
      colors[k] = {1.0, below->red, below->green, below->blue};
      continue;
    }
    // For morning at stop 0.490245 the keys lie at 0 and 1, so t is 0.490245 and red is 0.086275 +
    // 0.505882 × 0.490245, about 0.334281.
    const double t = (stop - below->stop) / (above->stop - below->stop);
    auto mix = [t](double a, double b) { return round12(a + (b - a) * t); };
    colors[k] = {1.0, mix(below->red, above->red), mix(below->green, above->green),
                 mix(below->blue, above->blue)};
  }
  return SkyGradient(colors);
}

struct PhaseLook {
  SkyGradient gradient;
  double starOpacity;
};

const PhaseLook& look(SkyPhase phase) {
  static const PhaseLook looks[] = {
      {fromKeys({{0.0, 0.039268, 0.091408, 0.14983},
                 {0.514589, 0.054847, 0.150866, 0.317157},
                 {1.0, 0.070928, 0.238401, 0.437792}}),
       0.6},
      {fromKeys({{0.0, 0.366465, 0.28258, 0.520886},
                 {0.588311, 0.574228, 0.371307, 0.509163},
                 {1.0, 0.718163, 0.467353, 0.533914}}),
       0.28},
      {fromKeys({{0.0, 0.424186, 0.576284, 0.840244},
                 {0.594441, 0.705231, 0.730275, 0.682247},
                 {1.0, 0.958259, 0.834603, 0.486446}}),
       0.25},
      {fromKeys({{0.0, 0.086275, 0.52549, 0.894118}, {1.0, 0.592157, 0.85098, 0.956863}}), 0.125},
      {fromKeys({{0.0, 0.047059, 0.329412, 0.772549}, {1.0, 0.34902, 0.686275, 0.917647}}), 0.15},
      {fromKeys({{0.0, 0.500115, 0.283598, 0.418138},
                 {0.490245, 0.735843, 0.334025, 0.282447},
                 {0.731613, 0.835587, 0.390896, 0.196455},
                 {1.0, 0.924202, 0.594588, 0.200702}}),
       0.3},
      {fromKeys({{0.0, 0.259874, 0.258183, 0.526958},
                 {0.507597, 0.624235, 0.359824, 0.466094},
                 {0.840426, 0.805783, 0.474687, 0.352068},
                 {1.0, 0.831477, 0.481468, 0.281912}}),
       0.33},
  };
  return looks[static_cast<int>(phase)];
}

}  // namespace

// The reference points into a static table, so callers may keep it.
const SkyGradient& gradient(SkyPhase phase) { return look(phase).gradient; }

double starOpacity(SkyPhase phase) { return look(phase).starOpacity; }

QString name(SkyPhase phase) {
  static const char* const names[] = {"night",     "dawn",   "sunrise", "morning",
                                      "afternoon", "sunset", "dusk"};
  return QString::fromLatin1(names[static_cast<int>(phase)]);
}

QString toString(SkyPhase phase) { return QStringLiteral("SkyPhase.") + name(phase); }

}  // namespace meridale
