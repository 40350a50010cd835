#pragma once

#include <functional>

namespace meridale {

/// The kinds of haptic feedback the views ask for.
enum class HapticFeedbackType { click, slide };

/// Plays the haptic pattern of `kind`: "generic" for a click, "alignment" for a slide step.
void feedback(HapticFeedbackType kind);

/// Where patterns go; the default writes them to the debug log (this desktop has no haptics).
/// Returns the previous backend.
using HapticBackend = std::function<void(const char* pattern)>;
HapticBackend setHapticBackend(HapticBackend backend);

/// Whether a haptic device takes the patterns: false with the default backend, so the
/// settings leave out a switch that would change nothing here.
bool hapticsAvailable();

}  // namespace meridale
