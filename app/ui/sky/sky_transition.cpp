/*
 * Reads the fields shared by the transition alternatives by visiting the variant, and names the
 * overflow choices.
 */
#include "app/ui/sky/sky_transition.h"

namespace meridale {

QString toString(SkySweepOverflow overflow) {
  // Indexed by the enumerator's value, so the order must follow the enum's declaration.
  static const char* const names[] = {"crossfade", "commit", "sweep"};
  return QStringLiteral("SkySweepOverflow.") + QLatin1String(names[static_cast<int>(overflow)]);
}

std::chrono::milliseconds duration(const SkyTransition& transition) {
  return std::visit([](const auto& t) { return t.duration; }, transition);
}

const QEasingCurve& curve(const SkyTransition& transition) {
  // The explicit return type keeps this a reference into `transition`; a deduced one would copy
  // the curve and leave the caller a dangling reference.
  return std::visit([](const auto& t) -> const QEasingCurve& { return t.curve; }, transition);
}

double threshold(const SkyTransition& transition) {
  return std::visit([](const auto& t) { return t.threshold; }, transition);
}

}  // namespace meridale
