#pragma once

#include <QString>

#include "app/ui/sky/sky_gradient.h"

namespace meridale {

/// The phases of a day's sky, in order.
enum class SkyPhase { night, dawn, sunrise, morning, afternoon, sunset, dusk };

inline constexpr SkyPhase kSkyPhases[] = {SkyPhase::night,   SkyPhase::dawn,      SkyPhase::sunrise,
                                          SkyPhase::morning, SkyPhase::afternoon, SkyPhase::sunset,
                                          SkyPhase::dusk};

/// The phase's gradient, built once from its key colours.
const SkyGradient& gradient(SkyPhase phase);

/// The star opacity of a sky forced to the phase.
double starOpacity(SkyPhase phase);

/// The value's name: "night", "dawn" …
QString name(SkyPhase phase);

/// "SkyPhase." followed by the value's name.
QString toString(SkyPhase phase);

}  // namespace meridale
